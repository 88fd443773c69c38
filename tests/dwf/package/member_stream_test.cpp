// Member streams: stored and deflated members, with and without a password, whatever precedes
// the archive; shared inflation, the end of a member, and members that cannot be trusted.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "dwf/package/MemberStream.h"
#include "tests/dwf/package/ReaderTestSupport.h"
#include "tests/support/seeds.h"

using readertest::DebugCapture;
using readertest::drain;
using readertest::Drained;
using readertest::kPrefix;
using readertest::readMember;
using readertest::member;
using readertest::s;
using ziptest::Member;

namespace {

// Packs members into archives on disk, opens them through DwfReader and reads them back through
// IStream. The tests compare the bytes, the result of the reads and the state the reader is left
// in. Failure tests lock the member with a password or edit the finished archive, changing the
// local header and the directory entry alike where a size or CRC is falsified. A test that opens a
// stream itself releases it before its reader leaves scope. The long payload is built once, on
// first use, and shared by reference.
const std::string& memberBytes()
{
    // At 150001 bytes a drain in 65536-byte pieces needs three reads with data: 65536, 65536 and
    // 18929.
    static const std::string bytes = ziptest::sampleBytes(150001, 7);
    return bytes;
}

// One package and one way to read it. An empty password leaves the member unencrypted, and chunk
// is the number of bytes asked for at a time.
struct ReadCase {
    int method;
    const char* password;
    bool offsetsFromStart;
    uint32_t chunk;
};

class MemberStreamRead : public ::testing::TestWithParam<ReadCase> {
protected:
    ziptest::TempDir m_dir;
};

TEST_P(MemberStreamRead, DeliversTheMemberBytes)
{
    const ReadCase c = GetParam();
    const Member m = member("pages/a.w2d", memberBytes(), c.method, c.password);
    // The manifest goes in first, so the member under test starts behind another member and not at
    // the head of the archive.
    const std::string package = ziptest::buildArchive({member("manifest.xml", "<x/>", 8, c.password), m}, kPrefix,
                                                      c.offsetsFromStart);
    const std::string path = m_dir.file("a.dwf");
    ziptest::writeFile(path, package);
    // The chunk size does not change the package, and each case with another chunk repeats a
    // package of a 65536 case, so only those write a seed. Method 8 with "pw" and false offsets
    // gives the name member_8_pw_rel.
    if (c.chunk == 65536)
        tsf_test::write_fuzz_seed("package_reader", std::string("member_") + std::to_string(c.method) +
                                                        (*c.password ? "_pw" : "") + (c.offsetsFromStart ? "" : "_rel"),
                                  package);

    const Drained d = readMember(path, c.password, "pages/a.w2d", c.chunk);
    EXPECT_EQ(d.hr, S_OK);
    // Compared inside EXPECT_TRUE so that a failure prints the size received and not two
    // 150001-byte strings.
    EXPECT_TRUE(d.bytes == memberBytes()) << d.bytes.size();
}

// The last four cases vary the read size: one byte at a time, 7919, which leaves a short last
// piece (18 * 7919 = 142542, then 7459), and 1000000, which is more than the member holds.
INSTANTIATE_TEST_SUITE_P(
    Members, MemberStreamRead,
    ::testing::Values(ReadCase{0, "", true, 65536}, ReadCase{8, "", true, 65536}, ReadCase{0, "pw", true, 65536},
                      ReadCase{8, "pw", true, 65536}, ReadCase{0, "", false, 65536}, ReadCase{8, "pw", false, 65536},
                      ReadCase{8, "", true, 1}, ReadCase{0, "pw", true, 7919}, ReadCase{8, "pw", false, 7919},
                      ReadCase{8, "", true, 1000000}));

class MemberStreamTest : public readertest::PackageTest {};

// The second stream overtakes the first and runs to the end before the first goes on, so each must
// keep its own position over the shared output. The second name also shows that a leading slash
// and letter case do not matter in the lookup.
TEST_F(MemberStreamTest, TwoStreamsShareOneInflation)
{
    const std::string path = write({member("a.w2d", memberBytes())});
    DWFReader::DwfReader reader(s(path.c_str()), s(""));
    IStream* first = reader.openEntryStream(s("a.w2d"), false);
    std::string head(70000, '\0');
    ULONG got = 0;
    ASSERT_EQ(first->Read(&head[0], 70000, &got), S_OK);
    // Asserted because the final comparison joins this head to the rest: 70000 bytes here and
    // 80001 from the later drain.
    ASSERT_EQ(got, 70000u);
    IStream* second = reader.openEntryStream(s("/A.W2D"), false);
    const Drained all = drain(second, 9973);
    const Drained rest = drain(first, 4096);
    EXPECT_EQ(all.hr, S_OK);
    EXPECT_TRUE(all.bytes == memberBytes());
    EXPECT_TRUE(head + rest.bytes == memberBytes());
    first->Release();
    second->Release();
}

// Reads through a shared decompressor take the process-wide lock, so streams over one member
// may be read from several threads at once.
TEST_F(MemberStreamTest, StreamsOverOneMemberReadFromSeveralThreads)
{
    const std::string path = write({member("a.w2d", memberBytes())});
    DWFReader::DwfReader reader(s(path.c_str()), s(""));
    std::vector<IStream*> streams;
    // The streams are opened here on one thread; only the reads run in parallel.
    for (int i = 0; i < 4; ++i)
        streams.push_back(reader.openEntryStream(s("a.w2d"), false));
    // Sized before any thread starts, so each thread writes its own element and the vector never
    // moves under them.
    std::vector<Drained> results(streams.size());
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it while threads run. The chunks are
    // 1000, 1997, 2994 and 3991, so the threads ask for different ranges of the member.
    for (size_t i = 0; i < streams.size(); ++i)
        threads.emplace_back([&, i] { results[i] = drain(streams[i], 1000 + 997 * static_cast<uint32_t>(i)); });
    // The results may be looked at only after every thread is joined.
    for (std::thread& t : threads)
        t.join();
    for (size_t i = 0; i < streams.size(); ++i) {
        EXPECT_EQ(results[i].hr, S_OK);
        EXPECT_TRUE(results[i].bytes == memberBytes()) << i;
        streams[i]->Release();
    }
}

// The end of a member is S_OK with a count of 0, not an error or S_FALSE, so a consumer has to
// look at the count to know when to stop.
TEST_F(MemberStreamTest, ReadingPastTheEndAnswersNothingEveryTime)
{
    for (int method : {0, 8}) {
        const std::string path = write({member("a.w2d", "0123456789", method)});
        DWFReader::DwfReader reader(s(path.c_str()), s(""));
        IStream* stream = reader.openEntryStream(s("a.w2d"), false);
        EXPECT_EQ(drain(stream, 3).bytes, "0123456789");
        char b[8];
        for (int i = 0; i < 3; ++i) {
            // Starts at 99 so that a Read which leaves the count untouched does not pass for one
            // that reports 0.
            ULONG got = 99;
            EXPECT_EQ(stream->Read(b, sizeof b, &got), S_OK);
            EXPECT_EQ(got, 0u);
        }
        stream->Release();
    }
}

TEST_F(MemberStreamTest, AnEmptyMemberEndsAtOnce)
{
    for (int method : {0, 8}) {
        const std::string path = write({member("empty.w2d", "", method)});
        const Drained d = readMember(path, "", "empty.w2d");
        // The result is checked beside the bytes because a read that failed at once would also
        // deliver an empty string.
        EXPECT_EQ(d.hr, S_OK);
        EXPECT_EQ(d.bytes, "");
    }
}

// An empty password is treated apart from a wrong one: the read fails the same way, but the reader
// ends in BadPasswordState, where a wrong password leaves it Complete.
TEST_F(MemberStreamTest, AnEmptyPasswordFailsAnEncryptedMember)
{
    const std::string path = write({member("a.w2d", memberBytes(), 8, "pw")});
    DebugCapture debug;
    DWFReader::DwfReader reader(s(path.c_str()), s(""));
    IStream* stream = reader.openEntryStream(s("a.w2d"), false);
    char b[16];
    ULONG got = 0;
    EXPECT_EQ(stream->Read(b, sizeof b, &got), DWF::DwfResult::WrongPassword);
    EXPECT_EQ(got, 0u);
    stream->Release();
    EXPECT_EQ(debug.text(), "Bad password\n");
    EXPECT_EQ(reader.getState(), DWFReader::DwfReader::BadPasswordState);
}

// A deflated member fails at its first inflate; a stored one reads whole and fails its CRC-32
// with the read that completes it, so no consumer ever holds the whole deciphered text.
TEST_F(MemberStreamTest, AWrongPasswordFailsTheMember)
{
    for (int method : {8, 0}) {
        SCOPED_TRACE(method);
        const std::string path = write({member("a.w2d", memberBytes(), method, "right")});
        DebugCapture debug;
        DWFReader::DwfReader reader(s(path.c_str()), s("wrong"));
        IStream* stream = reader.openEntryStream(s("a.w2d"), false);
        const Drained d = drain(stream, 65536);
        EXPECT_EQ(d.hr, DWF::DwfResult::WrongPassword);
        // In pieces of 65536 a stored member can deliver two reads, 131072 bytes, before the third
        // would complete it and meets the CRC check.
        EXPECT_LT(d.bytes.size(), memberBytes().size());
        char b[4];
        ULONG got = 0;
        // The failure sticks: a further Read fails too and does not resume or report a plain end.
        EXPECT_TRUE(FAILED(stream->Read(b, sizeof b, &got)));
        stream->Release();
        // The message comes once per failed member, although two reads have failed by now.
        EXPECT_EQ(debug.text(), "Bad password\n");
        EXPECT_EQ(reader.getState(), DWFReader::DwfReader::Complete);
    }
}

TEST_F(MemberStreamTest, ACrcMismatchFailsTheReadThatCompletesTheMember)
{
    for (int method : {0, 8}) {
        SCOPED_TRACE(method);
        std::string package = ziptest::buildArchive({member("a.w2d", memberBytes(), method)}, kPrefix);
        const ziptest::Layout l = ziptest::layoutOf(package);
        // Flipping one bit of the true CRC guarantees a value that differs from it.
        const uint32_t wrong = ziptest::crcOf(memberBytes()) ^ 0x10u;
        // The CRC sits at offset 14 of the local header and 16 of the directory entry. Both get
        // the same wrong value, so the headers agree with each other and only the data contradicts
        // them.
        ziptest::setLE(package, l.local + 14, wrong, 4);
        ziptest::setLE(package, l.central + 16, wrong, 4);
        const std::string path = writeBytes(package);

        DWFReader::DwfReader reader(s(path.c_str()), s(""));
        // Asks for a kept copy, so that the last check can show that a failed member leaves none.
        IStream* stream = reader.openEntryStream(s("a.w2d"), true);
        const Drained d = drain(stream, 65536);
        EXPECT_EQ(d.hr, DWF::DwfResult::ZipFailed);
        EXPECT_LT(d.bytes.size(), memberBytes().size());
        // The failed stream is still held, so the new one meets whatever state that failure left
        // for the member.
        IStream* again = reader.openEntryStream(s("a.w2d"), false);
        EXPECT_EQ(drain(again, 100).hr, DWF::DwfResult::ZipFailed); // not even the cached start
        again->Release();
        stream->Release();
        DWFUtil::String kept;
        EXPECT_FALSE(reader.findMaterialised(s("a.w2d"), kept));
    }
}

TEST_F(MemberStreamTest, DataRunningPastTheFileFails)
{
    std::string package = ziptest::buildArchive({member("a.w2d", memberBytes(), 8)}, kPrefix);
    const ziptest::Layout l = ziptest::layoutOf(package);
    // Four times the file's size as the compressed size, so the data would have to run past the
    // end of the file wherever it starts. The uncompressed size and the CRC stay true.
    const uint32_t huge = static_cast<uint32_t>(package.size()) * 4;
    ziptest::setLE(package, l.local + 18, huge, 4);
    ziptest::setLE(package, l.central + 20, huge, 4);
    const std::string path = writeBytes(package);

    DWFReader::DwfReader reader(s(path.c_str()), s(""));
    IStream* stream = reader.openEntryStream(s("a.w2d"), false);
    char b[64];
    ULONG got = 0;
    // Even a 64-byte read fails, with E_FAIL and not ZipFailed, and the reader moves to
    // ShortDataState.
    EXPECT_EQ(stream->Read(b, sizeof b, &got), E_FAIL);
    stream->Release();
    EXPECT_EQ(reader.getState(), DWFReader::DwfReader::ShortDataState);
}

// The directory's sizes are claims: a member that inflates to less, or to more, than it
// says is refused, and its claimed size decides no allocation up front.
TEST_F(MemberStreamTest, SizesThatDisagreeWithTheDataFail)
{
    struct Case {
        int method;
        uint32_t claimed;
    };
    const std::string data = ziptest::sampleBytes(5000, 3);
    // The data is 5000 bytes. 0x7FFFFFF0 claims almost 2 GB, far more than can be delivered, and
    // 4000 claims 1000 too few; each is tried stored and deflated.
    for (const Case c : {Case{8, 0x7FFFFFF0u}, Case{8, 4000}, Case{0, 0x7FFFFFF0u}, Case{0, 4000}}) {
        SCOPED_TRACE(testing::Message() << c.method << " " << c.claimed);
        std::string package = ziptest::buildArchive({member("a.w2d", data, c.method)}, kPrefix);
        const ziptest::Layout l = ziptest::layoutOf(package);
        // Only the uncompressed size changes, at offset 22 of the local header and 24 of the
        // directory entry; the compressed size and the CRC still describe the real data.
        ziptest::setLE(package, l.local + 22, c.claimed, 4);
        ziptest::setLE(package, l.central + 24, c.claimed, 4);
        const std::string path = writeBytes(package);
        const Drained d = readMember(path, "", "a.w2d");
        EXPECT_EQ(d.hr, DWF::DwfResult::ZipFailed);
    }
}

TEST_F(MemberStreamTest, CorruptDeflateDataFails)
{
    std::string package = ziptest::buildArchive({member("a.w2d", memberBytes(), 8)}, kPrefix);
    const ziptest::Layout l = ziptest::layoutOf(package);
    // The fixed local header takes 30 bytes and the name "a.w2d" 5, so the damage starts 2000
    // bytes into the compressed data, behind a good beginning.
    for (size_t i = 0; i < 64; ++i)
        package[l.local + 30 + 5 + 2000 + i] = static_cast<char>(0xFF);
    const std::string path = writeBytes(package);
    // Any failure code will do, since damaged data may stop the inflation or only show in a later
    // check.
    EXPECT_TRUE(FAILED(readMember(path, "", "a.w2d").hr));
}

TEST_F(MemberStreamTest, UnimplementedMethodsChangeNothing)
{
    const std::string path = write({member("a.w2d", "abcdef", 8)});
    DWFReader::DwfReader reader(s(path.c_str()), s(""));
    IStream* stream = reader.openEntryStream(s("a.w2d"), false);
    char b[3];
    ULONG got = 0;
    // Three of the six bytes are read first. The "def" drained after all the refused calls then
    // proves that none of them moved the position.
    ASSERT_EQ(stream->Read(b, 3, &got), S_OK);
    LARGE_INTEGER zero{};
    ULARGE_INTEGER uzero{};
    STATSTG stat{};
    IStream* clone = nullptr;
    EXPECT_EQ(stream->Seek(zero, STREAM_SEEK_SET, nullptr), E_NOTIMPL);
    EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), E_NOTIMPL);
    EXPECT_EQ(stream->Clone(&clone), E_NOTIMPL);
    EXPECT_EQ(stream->Write("x", 1, nullptr), E_NOTIMPL);
    EXPECT_EQ(stream->SetSize(uzero), E_NOTIMPL);
    EXPECT_EQ(stream->Commit(0), E_NOTIMPL);
    EXPECT_EQ(stream->Revert(), E_NOTIMPL);
    EXPECT_EQ(stream->LockRegion(uzero, uzero, 0), E_NOTIMPL);
    EXPECT_EQ(stream->UnlockRegion(uzero, uzero, 0), E_NOTIMPL);
    EXPECT_EQ(stream->CopyTo(nullptr, uzero, nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(drain(stream, 10).bytes, "def");

    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(stream->QueryInterface(IID_ISequentialStream, nullptr), E_POINTER);
    EXPECT_EQ(stream->QueryInterface(IID_IStream, &out), S_OK);
    EXPECT_EQ(out, static_cast<void*>(stream));
    static_cast<IStream*>(out)->Release();
    const IID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    // The variable still holds the stream from the successful query, so the null check below shows
    // that a refused query clears it.
    EXPECT_EQ(stream->QueryInterface(other, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // A count of 0 shows that the references balance: the successful query added one, released
    // above, and the failed queries added none.
    EXPECT_EQ(stream->Release(), 0u);
}

TEST_F(MemberStreamTest, AKeptCopyIsWrittenOnlyForAMemberReadToItsEnd)
{
    const std::string path = write({member("a.w2d", memberBytes()), member("b.w2d", memberBytes())});
    DWFReader::DwfReader reader(s(path.c_str()), s(""));
    IStream* whole = reader.openEntryStream(s("a.w2d"), true);
    EXPECT_EQ(drain(whole, 65536).hr, S_OK);
    whole->Release();
    DWFUtil::String kept;
    ASSERT_TRUE(reader.findMaterialised(s("a.w2d"), kept));
    // The copy must match the whole member, and its mode lets only the owner read or write it.
    EXPECT_TRUE(ziptest::readFile(kept.toUtf8()) == memberBytes());
    EXPECT_EQ(readertest::modeOf(kept.toUtf8()), 0600);

    IStream* part = reader.openEntryStream(s("b.w2d"), true);
    char b[100];
    ULONG got = 0;
    // Takes 100 of 150001 bytes and lets go. Abandoning a stream is no error, but it must not
    // leave a partial file that a later lookup takes for the member.
    EXPECT_EQ(part->Read(b, sizeof b, &got), S_OK);
    part->Release();
    // The string still holds the path of the first copy, so only the returned value counts here.
    EXPECT_FALSE(reader.findMaterialised(s("b.w2d"), kept));
}

// Opening a stream for an unknown name throws and does not return null, so callers need no null
// check.
TEST_F(MemberStreamTest, AMissingMemberHasNoStream)
{
    const std::string path = write({member("a.w2d", "abc")});
    DWFReader::DwfReader reader(s(path.c_str()), s(""));
    EXPECT_EQ(readertest::thrownCode([&] { reader.openEntryStream(s("b.w2d"), false); }), DWF::DwfResult::NotFound);
}

} // namespace
