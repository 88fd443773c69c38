/*
 * Runs the zip reader over archives that test helpers build in memory, change byte by byte where
 * needed and write to a temporary directory. Most tests take the same path: build the bytes, put
 * them in a file, open a reader, move to an entry, drain it, and compare data and result codes.
 * The parameterized suites keep their inputs and expected codes in tables, so a new case is
 * usually a new row. Some tables also store their archives as fuzz seeds. The rest covers name
 * lookup, reuse of a known index, file stamps, text encodings, comments, extra fields, passwords
 * and dates.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dwf/foundation/zip/ZipIndex.h"
#include "dwf/foundation/zip/ZipReader.h"
#include "platform/win32/debug_output.h"
#include "tests/dwf/foundation/zip/ZipTestSupport.h"
#include "tests/dwf/foundation/zip/ZipWriterSupport.h"
#include "tests/support/seeds.h"

namespace {

using ziptest::Layout;
using ziptest::Member;
using ziptest::Outcome;

// Twelve bytes in front of the first local header. An archive with this prefix can record that
// header at offset 12, counted from the file's start, or at 0, counted from behind the prefix.
const std::string kPrefix = "(DWF V06.00)";

// Gives each test its own directory, since gtest builds a new fixture object for every test and
// every parameter.
class ZipReaderFile : public ::testing::Test {
protected:
    // Returns the path so that the call can be nested inside an open. Two calls with the same name
    // in one test write to the same path, so tests that need several archives at once must pass
    // different names.
    std::string put(const std::string& bytes, const std::string& name = "a.dwf")
    {
        const std::string path = m_dir.file(name);
        ziptest::writeFile(path, bytes);
        return path;
    }
    ziptest::TempDir m_dir;
};

// ---------------------------------------------------------------------------------------------
// Whole archives read back, behind a prefix whose offsets count from the file's start or from
// behind the prefix, at several read sizes (block edges of the 16 KiB raw buffer included).

struct ReadCase {
    // Shown as the parameter's text when a case fails, through the stream operator below.
    const char* what;
    int method;
    const char* password;
    // True when the offsets recorded in the archive are file positions, false when they leave out
    // the prefix. The reader has to work out which it is, as nothing in the call tells it.
    bool offsetsFromStart;
    // The number of bytes asked for in each read. Sizes such as 1, 7 or 4093 do not divide the 16
    // KiB block, so reads end at shifting places within it.
    uint32_t chunk;
};

// gtest prints a parameter through this operator. Without it a failing case would be shown as raw
// bytes.
std::ostream& operator<<(std::ostream& out, const ReadCase& c) { return out << c.what; }

class ZipReaderReadBack : public ZipReaderFile, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ZipReaderReadBack, EveryMemberComesBackWhole)
{
    const ReadCase& c = GetParam();
    std::vector<Member> members;
    // An empty member, a single byte, exactly one 16 KiB block, and two sizes that end inside a
    // later block. 70001 is also above the largest chunk, 65536, so even that case needs more than
    // one read for the last member.
    const size_t sizes[] = {0, 1, 16384, 40000, 70001};
    for (size_t i = 0; i < sizeof sizes / sizeof sizes[0]; ++i) {
        Member m;
        m.name = "section/part" + std::to_string(i) + ".bin";
        // Seeding with the index gives each member its own content, so members returned in the
        // wrong order would not pass for each other.
        m.data = ziptest::sampleBytes(sizes[i], static_cast<uint32_t>(i));
        m.method = c.method;
        m.password = c.password;
        members.push_back(m);
    }
    const std::string archive = ziptest::buildArchive(members, kPrefix, c.offsetsFromStart);
    std::vector<ziptest::Entry> entries;
    // Fatal on purpose, as is the count check after it: the loop below indexes entries by the
    // members' positions and would run past the end if one were missing.
    ASSERT_TRUE(ziptest::readArchive(put(archive), c.password, entries, c.chunk));
    ASSERT_EQ(entries.size(), members.size());
    for (size_t i = 0; i < members.size(); ++i) {
        // Each stage is compared by itself, so a failure shows whether opening, reading or the
        // check at closing went wrong. The name can be looked up right before the data only
        // because these members have no local extra field.
        const ziptest::Entry& e = entries[i];
        EXPECT_EQ(e.name, members[i].name);
        EXPECT_EQ(e.outcome.openEntry, 0);
        EXPECT_EQ(e.outcome.read, 0);
        EXPECT_EQ(e.outcome.close, 0);
        EXPECT_TRUE(e.outcome.data == members[i].data) << e.name;
        // The data offset is a file position: the local header's name and extra field lie
        // right before it, whatever the prefix.
        const size_t nameAt = e.info.dataOffset - members[i].name.size();
        EXPECT_EQ(archive.substr(nameAt, members[i].name.size()), members[i].name);
    }
}

// Chunk 16385 is one byte more than a 16 KiB block, so each full read has to cross a block edge.
// An empty password here means that the member is not encrypted.
INSTANTIATE_TEST_SUITE_P(Archives, ZipReaderReadBack, ::testing::Values(
    ReadCase{"deflated, offsets from the file start", 8, "", true, 65536},
    ReadCase{"deflated, offsets behind the prefix", 8, "", false, 65536},
    ReadCase{"deflated, one byte per read", 8, "", false, 1},
    ReadCase{"deflated, a block and a byte per read", 8, "", true, 16385},
    ReadCase{"stored, offsets behind the prefix", 0, "", false, 7},
    ReadCase{"stored, one byte per read", 0, "", true, 1},
    ReadCase{"encrypted deflated", 8, "pw", false, 4093},
    ReadCase{"encrypted stored", 0, "secret", true, 16385}));

// ---------------------------------------------------------------------------------------------
// Malformed archives, each beside the intact one it was made from.

enum class Base { Deflated, Stored, SealedDeflated, SealedStored };

// Builds the one-member archive that each malformed case starts from. The member has no extra
// fields and the archive no comment, and some mutations count on that when they work out
// positions.
std::string baseArchive(Base base)
{
    Member m;
    m.name = "page.w2d";
    // Size and seed are repeated where GivesItsCode compares the data read, so both places must
    // change together.
    m.data = ziptest::sampleBytes(3000, 7);
    // Methods as the zip format numbers them: 0 is stored, 8 is deflated.
    m.method = (base == Base::Stored || base == Base::SealedStored) ? 0 : 8;
    if (base == Base::SealedDeflated || base == Base::SealedStored)
        m.password = "pw";
    return ziptest::buildArchive({m}, kPrefix);
}

using Mutation = std::function<void(std::string&, const Layout&)>;

// Writes one value into the central and the local header. A change to just one of them is already
// refused at opening with -103, as the case "local sizes differ" shows, so a mutation meant to
// fail later must keep both in step. For the fields used here the central offset is 2 above the
// local one, such as 20 and 18 for the compressed size.
void bothHeaders(std::string& a, const Layout& l, size_t centralField, size_t localField, uint32_t value)
{
    ziptest::setLE(a, l.central + centralField, value, 4);
    ziptest::setLE(a, l.local + localField, value, 4);
}

// One row: how to damage the base archive, how to read it, and what each stage must answer. The
// expectations form a chain. If opens is false, the codes after it are not looked at, and if
// openEntry is not 0, then read, close and intact are not looked at either. Such rows just carry
// zeros and false there.
struct BadCase {
    const char* what;
    Base base;
    Mutation mutate;
    // Null opens the entry without any password, which is also allowed on an encrypted entry and
    // then fails while reading.
    const char* password;
    uint32_t chunk;
    bool opens;
    int openEntry;
    int read;
    int close;
    bool intact; // the bytes read are the member's own
};

// Lets the intact archives run through the same steps as the broken ones, which shows that a
// failure comes from the mutation and not from the base.
void none(std::string&, const Layout&) {}

std::ostream& operator<<(std::ostream& out, const BadCase& c) { return out << c.what; }

class ZipReaderBadInput : public ZipReaderFile, public ::testing::WithParamInterface<BadCase> {};

TEST_P(ZipReaderBadInput, GivesItsCode)
{
    const BadCase& c = GetParam();
    std::string archive = baseArchive(c.base);
    // Taken before the mutation, because the positions are those of the intact archive and a
    // mutation may cut the file or break the signatures that mark them.
    const Layout layout = ziptest::layoutOf(archive);
    c.mutate(archive, layout);
    // The case text becomes a name of letters, digits and underscores: "cut in half" gives
    // "cut_in_half". Two texts that differ only in punctuation would end up with the same seed
    // name.
    std::string seedName = c.what;
    for (char& ch : seedName)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    tsf_test::write_fuzz_seed("zip_reader", seedName, archive);

    ZipReader* reader = ZipReaderOpen(put(archive).c_str());
    // Fatal, so that a reader which opened against expectation is not used further. When both
    // sides agree on a null reader, the case is complete and returns.
    ASSERT_EQ(reader != nullptr, c.opens);
    if (!reader)
        return;
    // The check that opens nothing answers as opening without a password does, and leaves
    // the same keys on show.
    EXPECT_EQ(ZipReaderCheckEntry(reader), c.openEntry);
    // Read before drainCurrent opens the entry, so that these are the keys left by the check
    // alone. Zeroed first, since the call's result is not tested here and a broken central header
    // could leave the structure unfilled.
    ZipEntryInfo checked{};
    ZipReaderGetEntryInfo(reader, &checked, nullptr, 0, nullptr, 0, nullptr, 0);
    const Outcome o = ziptest::drainCurrent(reader, c.password, c.chunk);
    EXPECT_EQ(o.openEntry, c.openEntry);
    // The check takes no password, so its keys can only be compared with those of an opening that
    // had none either.
    if (o.openEntry == 0 && !c.password) {
        ZipEntryInfo opened{};
        ZipReaderGetEntryInfo(reader, &opened, nullptr, 0, nullptr, 0, nullptr, 0);
        EXPECT_EQ(std::vector<uint32_t>(checked.keys, checked.keys + 3),
                  std::vector<uint32_t>(opened.keys, opened.keys + 3));
    }
    // The expected read and close codes only have a meaning once the entry is open. The data is
    // compared even after a failed read, because some cases must deliver all real bytes before
    // they report the error.
    if (o.openEntry == 0) {
        EXPECT_EQ(o.read, c.read);
        EXPECT_EQ(o.close, c.close);
        EXPECT_EQ(o.data == ziptest::sampleBytes(3000, 7), c.intact);
    }
    EXPECT_EQ(ZipReaderClose(reader), 0);
}

// Loses the end record, which stands last in the file, so there is nothing to open.
const Mutation kCutInHalf = [](std::string& a, const Layout&) { a.resize(a.size() / 2); };
// The end record is 22 bytes without a comment. With its last byte gone it is incomplete, though
// its signature is still there.
const Mutation kCutOneByte = [](std::string& a, const Layout&) { a.pop_back(); };
const Mutation kOnlyPrefix = [](std::string& a, const Layout&) { a = kPrefix; };
// Just the end record's signature, with none of the fields that should follow it.
const Mutation kFourBytes = [](std::string& a, const Layout&) { a = "PK\x05\x06"; };
// Offset 16 of the end record holds the directory's position, offset 12 its size.
const Mutation kDirectoryPastEnd = [](std::string& a, const Layout& l) { ziptest::setLE(a, l.end + 16, 0x7FFFFFF0, 4); };
const Mutation kDirectorySizePastEnd = [](std::string& a, const Layout& l) { ziptest::setLE(a, l.end + 12, 0xFFFFFFFF, 4); };
// Offset 8 holds the number of entries on this disk, offset 10 the total. The archive has one
// entry, so the two now say 2 and 1.
const Mutation kCountsDisagree = [](std::string& a, const Layout& l) { ziptest::setLE(a, l.end + 8, 2, 2); };
const Mutation kOtherDisk = [](std::string& a, const Layout& l) { ziptest::setLE(a, l.end + 4, 1, 2); };
// Breaks the last of the four signature bytes. The archive still opens, and the damage shows as
// -102 when the entry is opened, while a broken local signature gives -103.
const Mutation kCentralSignature = [](std::string& a, const Layout& l) { a[l.central + 3] = 9; };
const Mutation kLocalSignature = [](std::string& a, const Layout& l) { a[l.local + 3] = 9; };
// Offset 42 of a central header is where the entry's local header is said to start.
const Mutation kLocalOffsetPastEnd = [](std::string& a, const Layout& l) { ziptest::setLE(a, l.central + 42, 0x7FFFFFF0, 4); };
const Mutation kLocalMethodDiffers = [](std::string& a, const Layout& l) { ziptest::setLE(a, l.local + 8, 0, 2); };
// Both headers agree on method 12, so the refusal is due to the method itself and not to a
// difference between the headers, as it is in the mutation above.
const Mutation kUnknownMethod = [](std::string& a, const Layout& l) {
    ziptest::setLE(a, l.local + 8, 12, 2);
    ziptest::setLE(a, l.central + 10, 12, 2);
};
// The real name, "page.w2d", has 8 bytes. Saying 3 makes the local header disagree with the
// central one.
const Mutation kLocalNameLength = [](std::string& a, const Layout& l) { ziptest::setLE(a, l.local + 26, 3, 2); };
const Mutation kLocalSizesZero = [](std::string& a, const Layout& l) { ziptest::setLE(a, l.local + 18, 0, 4); };
// Bit 3 of the flags says that CRC and sizes follow the data, so zeros in the local header are
// allowed and the values of the central header count. The same zero compressed size without that
// bit is refused, as the mutation above shows.
const Mutation kLocalSizesZeroBit3 = [](std::string& a, const Layout& l) {
    ziptest::setLE(a, l.local + 6, 8, 2);
    ziptest::setLE(a, l.local + 14, 0, 4);
    ziptest::setLE(a, l.local + 18, 0, 4);
    ziptest::setLE(a, l.local + 22, 0, 4);
};
// Halves the compressed size in both headers, so the entry opens but the deflate stream runs out
// of input before its end. The read then gives -5.
const Mutation kCompressedShort = [](std::string& a, const Layout& l) {
    bothHeaders(a, l, 20, 18, ziptest::getLE(a, l.central + 20, 4) / 2);
};
// The member really has 3000 bytes. Claiming 3500 makes the reader hand out all 3000 and then fail
// with -103, so the data still counts as intact. Claiming 2000 stops the reading early without an
// error, and the CRC-32 of those 2000 bytes then fails the check at closing with -105.
const Mutation kUncompressedLong = [](std::string& a, const Layout& l) { bothHeaders(a, l, 24, 22, 3500); };
const Mutation kUncompressedShort = [](std::string& a, const Layout& l) { bothHeaders(a, l, 24, 22, 2000); };
const Mutation kHugeSizes = [](std::string& a, const Layout& l) {
    bothHeaders(a, l, 20, 18, 0x7FFFFFFF);
    bothHeaders(a, l, 24, 22, 0x7FFFFFFF);
};
const Mutation kWrongCrc = [](std::string& a, const Layout& l) { bothHeaders(a, l, 16, 14, 0x12345678); };
// The classic zip encryption puts a 12-byte header in front of the data, so 5 bytes cannot even
// hold that, and opening already fails.
const Mutation kSealedTooShort = [](std::string& a, const Layout& l) { bothHeaders(a, l, 20, 18, 5); };
// The data starts behind the 30 fixed bytes of the local header and the name. No extra field is
// added, as the base has none. In 0xFF the first three bits announce a last block of type 3, which
// deflate reserves, so decoding fails at once with -3.
const Mutation kGarbageData = [](std::string& a, const Layout& l) {
    const size_t data = l.local + 30 + ziptest::getLE(a, l.local + 26, 2);
    for (size_t i = 0; i < 64; ++i)
        a[data + i] = static_cast<char>(0xFF);
};

// A wrong password does not stop an entry from opening. For deflated data it shows as -106 while
// reading. Stored data has no structure that could break, so the wrong bytes come back without an
// error and only the CRC at closing tells, with -105. Intact is true for a wrong CRC, since there
// the data is right and just the recorded value is not.
INSTANTIATE_TEST_SUITE_P(Archives, ZipReaderBadInput, ::testing::Values(
    BadCase{"deflated intact", Base::Deflated, none, nullptr, 65536, true, 0, 0, 0, true},
    BadCase{"deflated intact one byte per read", Base::Deflated, none, nullptr, 1, true, 0, 0, 0, true},
    BadCase{"stored intact", Base::Stored, none, nullptr, 7, true, 0, 0, 0, true},
    BadCase{"sealed deflated intact", Base::SealedDeflated, none, "pw", 65536, true, 0, 0, 0, true},
    BadCase{"sealed stored intact", Base::SealedStored, none, "pw", 13, true, 0, 0, 0, true},
    BadCase{"cut in half", Base::Deflated, kCutInHalf, nullptr, 65536, false, 0, 0, 0, false},
    BadCase{"cut by one byte", Base::Deflated, kCutOneByte, nullptr, 65536, false, 0, 0, 0, false},
    BadCase{"only the prefix", Base::Deflated, kOnlyPrefix, nullptr, 65536, false, 0, 0, 0, false},
    BadCase{"a bare end signature", Base::Deflated, kFourBytes, nullptr, 65536, false, 0, 0, 0, false},
    BadCase{"directory offset past the end", Base::Deflated, kDirectoryPastEnd, nullptr, 65536, false, 0, 0, 0, false},
    BadCase{"directory size past the end", Base::Deflated, kDirectorySizePastEnd, nullptr, 65536, false, 0, 0, 0, false},
    BadCase{"entry counts disagree", Base::Deflated, kCountsDisagree, nullptr, 65536, false, 0, 0, 0, false},
    BadCase{"split over disks", Base::Deflated, kOtherDisk, nullptr, 65536, false, 0, 0, 0, false},
    BadCase{"central signature broken", Base::Deflated, kCentralSignature, nullptr, 65536, true, -102, 0, 0, false},
    BadCase{"local signature broken", Base::Deflated, kLocalSignature, nullptr, 65536, true, -103, 0, 0, false},
    BadCase{"local header past the end", Base::Deflated, kLocalOffsetPastEnd, nullptr, 65536, true, -103, 0, 0, false},
    BadCase{"local method differs", Base::Deflated, kLocalMethodDiffers, nullptr, 65536, true, -103, 0, 0, false},
    BadCase{"unknown method", Base::Deflated, kUnknownMethod, nullptr, 65536, true, -103, 0, 0, false},
    BadCase{"local name length differs", Base::Deflated, kLocalNameLength, nullptr, 65536, true, -103, 0, 0, false},
    BadCase{"local sizes differ", Base::Deflated, kLocalSizesZero, nullptr, 65536, true, -103, 0, 0, false},
    BadCase{"local sizes zero behind bit 3", Base::Deflated, kLocalSizesZeroBit3, nullptr, 65536, true, 0, 0, 0, true},
    BadCase{"compressed size short", Base::Deflated, kCompressedShort, nullptr, 65536, true, 0, -5, 0, false},
    BadCase{"uncompressed size too long", Base::Deflated, kUncompressedLong, nullptr, 65536, true, 0, -103, 0, true},
    BadCase{"uncompressed size too long in small reads", Base::Deflated, kUncompressedLong, nullptr, 100, true, 0, -103, 0, true},
    BadCase{"uncompressed size too short", Base::Deflated, kUncompressedShort, nullptr, 65536, true, 0, 0, -105, false},
    BadCase{"stored sizes past the end", Base::Stored, kHugeSizes, nullptr, 65536, true, 0, -1, 0, false},
    BadCase{"stored uncompressed beyond its data", Base::Stored, kUncompressedLong, nullptr, 65536, true, 0, -103, 0, true},
    BadCase{"wrong crc", Base::Deflated, kWrongCrc, nullptr, 65536, true, 0, 0, -105, true},
    BadCase{"stored wrong crc", Base::Stored, kWrongCrc, nullptr, 1, true, 0, 0, -105, true},
    BadCase{"sealed shorter than its header", Base::SealedDeflated, kSealedTooShort, "pw", 65536, true, -103, 0, 0, false},
    BadCase{"garbage deflate data", Base::Deflated, kGarbageData, nullptr, 65536, true, 0, -3, 0, false},
    BadCase{"sealed deflated wrong password", Base::SealedDeflated, none, "wrong", 65536, true, 0, -106, 0, false},
    BadCase{"sealed deflated no password", Base::SealedDeflated, none, nullptr, 65536, true, 0, -106, 0, false},
    BadCase{"sealed stored wrong password", Base::SealedStored, none, "wrong", 65536, true, 0, 0, -105, false}));

// The wrong CRC would give -105 at closing if all 3000 bytes had been read, as the case "wrong
// crc" shows. After 1000 bytes there is no complete sum to compare, so closing must answer 0. It
// also ends the entry for good: reading, position, end test and a second close then answer -102.
TEST_F(ZipReaderFile, ClosingBeforeTheEndSkipsTheCrcCheck)
{
    std::string archive = baseArchive(Base::Deflated);
    kWrongCrc(archive, ziptest::layoutOf(archive));
    ZipReader* reader = ZipReaderOpen(put(archive).c_str());
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(ZipReaderOpenEntry(reader, nullptr), 0);
    char buffer[1000];
    EXPECT_EQ(ZipReaderReadEntry(reader, buffer, sizeof buffer), 1000);
    EXPECT_EQ(ZipReaderTell(reader), 1000);
    EXPECT_EQ(ZipReaderAtEntryEnd(reader), 0);
    EXPECT_EQ(ZipReaderCloseEntry(reader), 0);
    // Nothing open now.
    EXPECT_EQ(ZipReaderReadEntry(reader, buffer, sizeof buffer), -102);
    EXPECT_EQ(ZipReaderTell(reader), -102);
    EXPECT_EQ(ZipReaderAtEntryEnd(reader), -102);
    EXPECT_EQ(ZipReaderCloseEntry(reader), -102);
    ZipReaderClose(reader);
}

TEST_F(ZipReaderFile, MovingAboutWhileAnEntryIsOpenLeavesItsReadingAlone)
{
    // The values are name, data, method, password, local extra field and central extra field, in
    // that order.
    const Member sealed{"sealed", ziptest::sampleBytes(50000, 5), 8, "pw", "", ""};
    const Member other{"other", "other bytes", 0, "", "", ""};
    ZipReader* reader = ZipReaderOpen(put(ziptest::buildArchive({sealed, other}, kPrefix)).c_str());
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(ZipReaderOpenEntry(reader, "pw"), 0);
    std::string data(50000, '\0');
    // Stops in the middle of the entry, so that the reader has to hold on to its decompression and
    // decryption state during the moves that follow.
    ASSERT_EQ(ZipReaderReadEntry(reader, &data[0], 20000), 20000);
    ZipEntryInfo info;
    ASSERT_EQ(ZipReaderGetEntryInfo(reader, &info, nullptr, 0, nullptr, 0, nullptr, 0), 0);
    EXPECT_NE(info.keys[0] | info.keys[1] | info.keys[2], 0u); // the open entry's keys, advanced
    // Moves the current entry only. The open one is separate state, which is why the next read
    // goes on with the remaining 30000 bytes of "sealed" and not with "other".
    ASSERT_EQ(ZipReaderNextEntry(reader), 0);
    ASSERT_EQ(ZipReaderGetEntryInfo(reader, &info, nullptr, 0, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(info.keys[0] | info.keys[1] | info.keys[2], 0u); // another entry has none
    ASSERT_EQ(ZipReaderReadEntry(reader, &data[20000], 30000), 30000);
    // All 50000 bytes were read, so the 0 also means that the CRC matched across the move.
    EXPECT_EQ(ZipReaderCloseEntry(reader), 0);
    EXPECT_TRUE(data == sealed.data);
    ZipReaderClose(reader);
}

// The calls that return a code answer a null reader with -102, and those that return a pointer
// answer with null. Other tests rely on this when they close a reader that may be null.
TEST(ZipReaderHandle, NullIsRefused)
{
    char b[4];
    ZipGlobalInfo g;
    EXPECT_EQ(ZipReaderOpen(nullptr), nullptr);
    EXPECT_EQ(ZipReaderOpen("/nonexistent/dir/a.dwf"), nullptr);
    EXPECT_EQ(ZipReaderClose(nullptr), -102);
    EXPECT_EQ(ZipReaderGetGlobalInfo(nullptr, &g), -102);
    EXPECT_EQ(ZipReaderFirstEntry(nullptr), -102);
    EXPECT_EQ(ZipReaderNextEntry(nullptr), -102);
    EXPECT_EQ(ZipReaderLocateEntry(nullptr, "a", 0), -102);
    EXPECT_EQ(ZipReaderGetEntryInfo(nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0), -102);
    EXPECT_EQ(ZipReaderOpenEntry(nullptr, nullptr), -102);
    EXPECT_EQ(ZipReaderReadEntry(nullptr, b, 4), -102);
    EXPECT_EQ(ZipReaderCloseEntry(nullptr), -102);
    EXPECT_EQ(ZipReaderGetFile(nullptr), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Finding members by name.

struct LocateCase {
    const char* searched;
    // As the rows show, 0 and 2 ignore the case of ASCII letters and 1 respects it. Slash and
    // backslash count as equal in every mode.
    int caseMode;
    int expected;
    const char* found; // the current entry afterwards
};

std::ostream& operator<<(std::ostream& out, const LocateCase& c) { return out << "\"" << c.searched << "\" mode " << c.caseMode; }

class ZipReaderLocate : public ZipReaderFile, public ::testing::WithParamInterface<LocateCase> {};

// A search that fails must not move the reader. Each case therefore starts on the second member,
// so that staying there can be told apart from a jump to the first.
TEST_P(ZipReaderLocate, FindsTheMemberOrKeepsTheCurrentOne)
{
    const LocateCase& c = GetParam();
    std::vector<Member> members;
    for (const char* name : {"manifest.xml", "section\\page.w2d", "Folder/Inner/Name.TXT", "last"})
        members.push_back(Member{name, std::string("data of ") + name, 0, "", "", ""});
    ZipReader* reader = ZipReaderOpen(put(ziptest::buildArchive(members, kPrefix)).c_str());
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(ZipReaderNextEntry(reader), 0); // "section\page.w2d" is current before the search
    EXPECT_EQ(ZipReaderLocateEntry(reader, c.searched, c.caseMode), c.expected);
    // A name that does not fit is returned without a terminator, so this buffer must stay larger
    // than the longest name used.
    char name[300];
    ASSERT_EQ(ZipReaderGetEntryInfo(reader, nullptr, name, sizeof name, nullptr, 0, nullptr, 0), 0);
    EXPECT_STREQ(name, c.found);
    ZipReaderClose(reader);
}

// The cases hold plain pointers, so these strings must outlive them and cannot be temporaries. 255
// bytes is the longest name that is searched for, giving -100 when absent. One byte more is
// refused with -102.
const std::string kLongName(256, 'n');
const std::string kLongestName(255, 'n');

// Leading separators of the searched name are skipped, even several in a row, as in
// "\/MANIFEST.XML". A part of a name is no match in either direction: "las" and "lastx" both miss
// "last".
INSTANTIATE_TEST_SUITE_P(Names, ZipReaderLocate, ::testing::Values(
    LocateCase{"manifest.xml", 0, 0, "manifest.xml"},
    LocateCase{"/manifest.xml", 0, 0, "manifest.xml"},
    LocateCase{"\\/MANIFEST.XML", 0, 0, "manifest.xml"},
    LocateCase{"MANIFEST.XML", 2, 0, "manifest.xml"},
    LocateCase{"MANIFEST.XML", 1, -100, "section\\page.w2d"},
    LocateCase{"section/page.w2d", 0, 0, "section\\page.w2d"},
    LocateCase{"folder\\inner\\name.txt", 0, 0, "Folder/Inner/Name.TXT"},
    LocateCase{"Folder/Inner/Name.TXT", 1, 0, "Folder/Inner/Name.TXT"},
    LocateCase{"last", 0, 0, "last"},
    LocateCase{"las", 0, -100, "section\\page.w2d"},
    LocateCase{"lastx", 0, -100, "section\\page.w2d"},
    LocateCase{"", 0, -100, "section\\page.w2d"},
    LocateCase{kLongestName.c_str(), 0, -100, "section\\page.w2d"},
    LocateCase{kLongName.c_str(), 0, -102, "section\\page.w2d"}));

// Gives "?" instead of stopping the test, so a comparison that follows fails with readable text.
// Names used with it must be shorter than 300 bytes, or the buffer would have no terminator.
std::string currentName(ZipReader* reader)
{
    char name[300];
    if (ZipReaderGetEntryInfo(reader, nullptr, name, sizeof name, nullptr, 0, nullptr, 0) != 0)
        return "?";
    return name;
}

// Without regard to case, "A/x", "a\X" and "a/x" are all equal to "/a/x", and the first in
// directory order wins. With case only "a/x" fits. The next step after that gives "c", so a search
// moves the same position that the walk uses.
TEST_F(ZipReaderFile, EqualNamesFindTheFirstAndTheWalkGoesOnFromTheFound)
{
    std::vector<Member> members;
    for (const char* name : {"b", "A/x", "a\\X", "a/x", "c"})
        members.push_back(Member{name, name, 0, "", "", ""});
    ZipReader* reader = ZipReaderOpen(put(ziptest::buildArchive(members, kPrefix)).c_str());
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(ZipReaderLocateEntry(reader, "/a/x", 0), 0);
    EXPECT_EQ(currentName(reader), "A/x");
    EXPECT_EQ(ZipReaderLocateEntry(reader, "a/x", 1), 0);
    EXPECT_EQ(currentName(reader), "a/x");
    ASSERT_EQ(ZipReaderNextEntry(reader), 0);
    EXPECT_EQ(currentName(reader), "c");
    EXPECT_EQ(ZipReaderNextEntry(reader), -100);
    ZipReaderClose(reader);
}

// Names of 1 to 24 bytes put each letter and separator at every place of the eight-byte steps
// names are hashed in and of the tail behind them; each is found under either letter case and
// either separator, and only itself.
TEST_F(ZipReaderFile, NamesOfEveryLengthAreFoundUnderEitherCaseAndSeparator)
{
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyz/\\";
    std::vector<Member> members;
    // The name of length n starts at letter n of the alphabet, counted from 0: "b", "cd", "def",
    // up to one that starts with "y". So all names differ, and none begins with a separator, which
    // a search would skip. Separators first appear at length 14, in "opqrstuvwxyz/\".
    for (size_t n = 1; n <= 24; ++n) {
        std::string name;
        for (size_t i = 0; i < n; ++i)
            name += alphabet[(i + n) % alphabet.size()];
        members.push_back(Member{name, name, 0, "", "", ""});
    }
    ZipReader* reader = ZipReaderOpen(put(ziptest::buildArchive(members, kPrefix)).c_str());
    ASSERT_NE(reader, nullptr);
    for (const Member& m : members) {
        std::string swapped = m.name;
        std::string upper = m.name;
        // swapped changes only the separators, upper changes separators and letters. From "yz/\a"
        // they make "yz\/a" and "YZ\/A".
        for (size_t i = 0; i < m.name.size(); ++i) {
            const char c = m.name[i];
            swapped[i] = c == '/' ? '\\' : c == '\\' ? '/' : c;
            upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : swapped[i];
        }
        EXPECT_EQ(ZipReaderLocateEntry(reader, upper.c_str(), 0), 0) << upper;
        EXPECT_EQ(currentName(reader), m.name);
        EXPECT_EQ(ZipReaderLocateEntry(reader, swapped.c_str(), 1), 0) << swapped;
        EXPECT_EQ(currentName(reader), m.name);
        // Each name starts with a letter, so the upper form always differs from it in case and
        // must miss when case counts.
        EXPECT_EQ(ZipReaderLocateEntry(reader, upper.c_str(), 1), -100) << upper;
    }
    ZipReaderClose(reader);
}

// A later open takes the index of an earlier one only for the same directory bytes: members
// that swapped places, even in a directory of the same size at the same offset, are found
// where they now are.
TEST_F(ZipReaderFile, AKnownIndexIsTakenOnlyForTheSameDirectory)
{
    // The data goes by position and not by name: whatever stands first holds "one". That is how
    // the rows can tell which of the two places "a" was found in.
    const auto archive = [](const char* first, const char* second) {
        return ziptest::buildArchive({Member{first, "one", 0, "", "", ""}, Member{second, "two", 0, "", "", ""}},
                                     kPrefix);
    };
    const std::string path = put(archive("a", "b"));
    ZipReader* earlier = ZipReaderOpen(path.c_str());
    ASSERT_NE(earlier, nullptr);
    // The index is shared, so it stays valid after the reader it came from is closed.
    const std::shared_ptr<const ZipIndex> known = ZipReaderIndex(earlier);
    ASSERT_NE(known, nullptr);
    ZipReaderClose(earlier);

    // Names are one byte and data three bytes in every row, so the archives have equal sizes and
    // offsets. Only the directory's content can show that the index no longer fits. With the old
    // index "swapped" would look for "a" in the first place and read "one" instead of "two".
    struct Row {
        const char* what;
        std::string bytes;
        bool taken;
        const char* dataOfA;
    } rows[] = {
        {"same", archive("a", "b"), true, "one"},
        {"swapped", archive("b", "a"), false, "two"},
        {"renamed", archive("a", "c"), false, "one"},
    };
    for (const Row& r : rows) {
        ziptest::writeFile(path, r.bytes);
        // Starts at a value other than 0, so that the check below proves the call has written it.
        int result = -1;
        ZipReader* reader = ZipReaderOpenChecked(path.c_str(), &result, known);
        ASSERT_NE(reader, nullptr) << r.what;
        EXPECT_EQ(result, 0);
        // Compares the pointers: the reader must either share the very same index or have built
        // its own.
        EXPECT_EQ(ZipReaderIndex(reader) == known, r.taken) << r.what;
        ASSERT_EQ(ZipReaderLocateEntry(reader, "a", 0), 0) << r.what;
        EXPECT_EQ(ziptest::drainCurrent(reader, nullptr, 100).data, r.dataOfA) << r.what;
        EXPECT_EQ(ZipReaderLocateEntry(reader, "c", 0), r.bytes == archive("a", "c") ? 0 : -100) << r.what;
        ZipReaderClose(reader);
    }
}

// A later open may take a known index without reading the directory only when the file's
// stamp is the one noted and its times lay more than a step before that look: a write after
// the look then shows in the times. Any field that differs, or times too close to the look or
// ahead of it, leave it to reading the directory.
TEST_F(ZipReaderFile, AStampTellsTheSameFileOnlyOnceItsTimesHaveSettled)
{
    const std::string path = put(ziptest::buildArchive({Member{"a", "one", 0, "", "", ""}}, kPrefix));
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    ZipFileStamp looked;
    ASSERT_TRUE(ZipFileStamp::take(file, looked));
    std::fclose(file);
    EXPECT_GT(looked.inode, 0u);
    EXPECT_GE(looked.lookedAt, looked.changed);
    // The file was written a moment ago, so a further write could still get the same times. Such a
    // stamp must not count as proof that nothing changed.
    EXPECT_FALSE(looked.settled()) << "just written";

    constexpr int64_t kSecond = 1000000000;
    // Keeps the real device, inode, size and end record, but sets the times by hand in
    // nanoseconds, so the rows do not depend on the clock or the file system.
    ZipFileStamp at = looked;
    at.modified = at.changed = 1700000000 * kSecond;
    at.lookedAt = at.changed + 3 * kSecond;
    // settled looks at how far the times lie before the look, while sameAs compares the file's own
    // fields and leaves lookedAt out. One second is not enough to settle and three are, so
    // kTimeStep lies in between or at one second exactly. A change time one nanosecond later still
    // settles, as almost three seconds remain, but it is no longer the same file.
    struct Row {
        const char* what;
        // A plain function pointer, so the lambdas cannot capture anything. They can still use
        // kSecond because it is constexpr and only its value is read.
        void (*change)(ZipFileStamp&);
        bool settled;
        bool same;
    } rows[] = {
        {"three seconds after both times", [](ZipFileStamp&) {}, true, true},
        {"one step after them", [](ZipFileStamp& s) { s.lookedAt = s.changed + ZipFileStamp::kTimeStep; }, false, true},
        {"a second after them", [](ZipFileStamp& s) { s.lookedAt = s.changed + kSecond; }, false, true},
        {"before them", [](ZipFileStamp& s) { s.lookedAt = s.changed - kSecond; }, false, true},
        {"modified ahead of the look", [](ZipFileStamp& s) { s.modified = s.lookedAt + kSecond; }, false, false},
        {"changed a nanosecond later", [](ZipFileStamp& s) { s.changed += 1; }, true, false},
        {"another inode", [](ZipFileStamp& s) { s.inode += 1; }, true, false},
        {"another device", [](ZipFileStamp& s) { s.device += 1; }, true, false},
        {"another size", [](ZipFileStamp& s) { s.size += 1; }, true, false},
        {"end record elsewhere", [](ZipFileStamp& s) { s.endPosition += 1; }, true, false},
        {"another end record", [](ZipFileStamp& s) { s.endRecord[21] = 1; }, true, false},
    };
    for (const Row& r : rows) {
        // Each row changes a fresh copy, so the changes do not add up from row to row.
        ZipFileStamp changed = at;
        r.change(changed);
        EXPECT_EQ(changed.settled(), r.settled) << r.what;
        EXPECT_EQ(changed.sameAs(at), r.same) << r.what;
    }
}

// Archives beyond what the reader reads are refused with their own code and a line saying why.
struct RefusedCase {
    const char* what;
    // Builds the archive only when the case runs, so that the large ones are not all held in
    // memory from registration on.
    std::function<std::string()> build;
    const char* line;
};

std::ostream& operator<<(std::ostream& out, const RefusedCase& c) { return out << c.what; }

class ZipReaderRefused : public ZipReaderFile, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(ZipReaderRefused, WithItsCodeAndCause)
{
    std::string said;
    // The sink refers to the local string said, so the old sink must be back before this function
    // ends. It is restored right after the open, before any check.
    const win32::DebugOutputSink old = win32::SetDebugOutputSink([&](const char* text) { said += text; });
    int result = 0;
    const std::string bytes = GetParam().build();
    // The fuzz runs take inputs up to 1 MB; larger ones would only be cut.
    if (bytes.size() < (1u << 20))
        tsf_test::write_fuzz_seed("zip_reader", std::string("refused-") + GetParam().what, bytes);
    ZipReader* reader = ZipReaderOpenChecked(put(bytes).c_str(), &result);
    win32::SetDebugOutputSink(old);
    EXPECT_EQ(reader, nullptr);
    EXPECT_EQ(result, ZipUnsupported);
    EXPECT_NE(said.find(GetParam().line), std::string::npos) << said;
    ZipReaderClose(reader);
}

// The end record counts entries in 16 bits, so 65535 is the highest it can hold. 70000 taken
// modulo 65536 is 4464, a count that looks harmless by itself, and 65536 is the first number that
// no longer fits.
INSTANTIATE_TEST_SUITE_P(Archives, ZipReaderRefused, ::testing::Values(
    RefusedCase{"zip64", [] { return ziptest::withZip64Records(kPrefix); }, "zip64"},
    RefusedCase{"wrapped_count", [] { return ziptest::withEntries(70000, false); }, "65535"},
    RefusedCase{"saturated_count", [] { return ziptest::withEntries(65536, true); }, "65535"}));

// 65535 entries is the highest count that is still read, one below the refused case. The names
// count from 0, so the last is m65534, and a further step gives -100.
TEST_F(ZipReaderFile, TheLastOfTheMostEntriesIsFound)
{
    ZipReader* reader = ZipReaderOpen(put(ziptest::withEntries(65535, false)).c_str());
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(ZipReaderLocateEntry(reader, "M65534", 0), 0);
    EXPECT_EQ(currentName(reader), "m65534");
    EXPECT_EQ(ZipReaderNextEntry(reader), -100);
    ZipReaderClose(reader);
}

TEST(ZipReaderNames, CompareFoldsOnlyAsciiLetters)
{
    // sign is the expected direction: below 0, 0 or above 0.
    struct Row {
        const char* a;
        const char* b;
        int mode;
        int sign;
    } rows[] = {
        {"abc", "ABC", 0, 0}, {"abc", "ABC", 2, 0}, {"abc", "ABC", 1, 1},
        {"ab", "abc", 0, -1}, {"abc", "ab", 0, 1}, {"[", "a", 0, 1}, // '[' sorts after 'A'
        {"\xE9", "\xC9", 0, 1}, // bytes above 0x7F are not folded and order as signed values
        {"\xE9", "a", 0, -1},
    };
    for (const Row& r : rows) {
        // Reduces the result to -1, 0 or 1, so the test asks only for the order and not for a
        // certain distance. As signed chars 0xE9 is -23 and 0xC9 is -55, so the first is greater,
        // yet it still sorts below any ASCII letter.
        const int got = ZipReaderCompareNames(r.a, r.b, r.mode);
        EXPECT_EQ((got > 0) - (got < 0), r.sign) << r.a << " vs " << r.b << " mode " << r.mode;
    }
}

TEST_F(ZipReaderFile, OddNamesComeBackAsTheyAreStored)
{
    // The last literal ends at its 0 byte when it is turned into a string, so it arrives as just
    // "a". The three-byte name is put in its place below. The fourth has an explicit length.
    const std::string odd[] = {"../../etc/passwd", "/abs/path", "C:\\x\\y", std::string("\x01\x7F\xFF\xE9t\xE9", 6),
                               "a\x00" "b"};
    std::vector<Member> members;
    for (const std::string& name : odd)
        members.push_back(Member{name, "payload", 0, "", "", ""});
    // The hand builder takes names as bytes, so the fourth entry holds a 0 byte inside.
    members[4].name = std::string("a\0b", 3);
    ZipReader* reader = ZipReaderOpen(put(ziptest::buildArchive(members)).c_str());
    ASSERT_NE(reader, nullptr);
    size_t i = 0;
    // The entry is opened and drained inside the walk, so this also shows that reading an entry
    // does not disturb the step to the next one.
    for (int err = ZipReaderFirstEntry(reader); err == 0; err = ZipReaderNextEntry(reader), ++i) {
        ZipEntryInfo info;
        char name[64];
        ASSERT_EQ(ZipReaderGetEntryInfo(reader, &info, name, sizeof name, nullptr, 0, nullptr, 0), 0);
        // Built from nameLength and not from the terminator, since a name may hold a 0 byte
        // itself.
        EXPECT_EQ(std::string(name, info.nameLength), members[i].name);
        char cut[3];
        ASSERT_EQ(ZipReaderGetEntryInfo(reader, nullptr, cut, sizeof cut, nullptr, 0, nullptr, 0), 0);
        EXPECT_EQ(std::string(cut, 3), members[i].name.substr(0, 3)); // no terminator when it does not fit
        const Outcome o = ziptest::drainCurrent(reader, nullptr, 100);
        EXPECT_EQ(o.data, "payload");
    }
    EXPECT_EQ(i, members.size());
    // "a" must not find the entry whose name only begins with it before a 0 byte.
    EXPECT_EQ(ZipReaderLocateEntry(reader, "a", 0), -100);
    // Only leading separators are skipped, not "..": the stored name has to be given in full,
    // though case and separators may differ.
    EXPECT_EQ(ZipReaderLocateEntry(reader, "etc/passwd", 0), -100);
    EXPECT_EQ(ZipReaderLocateEntry(reader, "..\\..\\ETC\\passwd", 0), 0);
    ZipReaderClose(reader);
}

// Without the flag, bytes that form valid UTF-8 are kept and all others are read as code page 437,
// where 0x82 is é. With the flag 0x800 the bytes are kept even when they are not valid UTF-8. The
// decision is made for the whole name, as the invalid sequences below show by having each of their
// bytes converted.
TEST(ZipReaderNames, StoredNamesAreTakenAsUtf8OrCodePage437)
{
    struct Row {
        uint32_t flag;
        const char* stored;
        const char* utf8;
    } rows[] = {
        {0, "plain\\name.w2d", "plain\\name.w2d"},
        {0, "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"}, // UTF-8 of earlier writers
        {0, "caf\x82", "caf\xC3\xA9"},                  // code page 437
        {0x800, "caf\x82", "caf\x82"},                   // the flag says UTF-8: as stored
        {0, "\xC0\xAF", "\xE2\x94\x94\xC2\xBB"},         // an overlong form is no UTF-8
        {0, "\xED\xA0\x80", "\xCF\x86\xC3\xA1\xC3\x87"}, // nor is a surrogate
        {0, "\xE2\x82", "\xCE\x93\xC3\xA9"},              // nor a cut sequence
    };
    for (const Row& r : rows) {
        char out[64];
        const size_t n = ZipReaderNameToUtf8(r.flag, r.stored, std::strlen(r.stored), out, sizeof out);
        EXPECT_EQ(std::string(out, n), r.utf8) << r.stored;
        EXPECT_EQ(out[n], 0);
    }
    // Each é takes two bytes. One of them and the terminator fill three of the four bytes, and a
    // second would need five, so the result stops after the first instead of cutting a character.
    // With no room at all the call returns 0.
    char small[4];
    EXPECT_EQ(ZipReaderNameToUtf8(0, "\x82\x82\x82", 3, small, sizeof small), 2u) << "whole characters only";
    EXPECT_STREQ(small, "\xC3\xA9");
    EXPECT_EQ(ZipReaderNameToUtf8(0, "abc", 3, small, 0), 0u);
}

// The whole upper half of code page 437 against Python's own codec.
TEST(ZipReaderNames, CodePage437MatchesAnIndependentCodec)
{
    ZIPTEST_REQUIRE_PEER("python3");
    std::string upper;
    for (int b = 0x80; b < 0x100; ++b)
        upper += static_cast<char>(b);
    // Each of the 128 characters takes at most three bytes in UTF-8, so 384 and a terminator are
    // enough.
    char out[512];
    // The input starts with 0x80, which cannot begin a UTF-8 sequence, so the unflagged name is
    // taken as code page 437.
    const size_t n = ZipReaderNameToUtf8(0, upper.data(), upper.size(), out, sizeof out);
    std::string expected;
    ASSERT_EQ(ziptest::run(testing::TempDir(),
                           "python3 -c \"import sys; sys.stdout.buffer.write(bytes(range(128, 256)).decode('cp437')"
                           ".encode('utf-8'))\"",
                           &expected),
              0);
    EXPECT_EQ(std::string(out, n), expected);
}

// Located by their UTF-8 text: names flagged UTF-8, unflagged UTF-8 and code page 437 names.
TEST_F(ZipReaderFile, NamesAreLocatedByTheirText)
{
    std::vector<Member> members = {Member{"dir\\caf\x82.w2d", "437", 0, "", "", ""},
                                   Member{"\xE6\x97\xA5\\a.xml", "flagged", 0, "", "", ""},
                                   Member{"\xE2\x82\xAC.txt", "unflagged", 0, "", "", ""},
                                   Member{"x\x82", "flagged, not UTF-8", 0, "", "", ""},
                                   Member{"\\lead\x82", "437 rooted", 0, "", "", ""}};
    std::string archive = ziptest::buildArchive(members, kPrefix);
    // Set bit 11 on the second and fourth central headers.
    size_t central = ziptest::getLE(archive, archive.size() - 22 + 16, 4);
    for (size_t i = 0; i < members.size(); ++i) {
        if (i % 2 == 1)
            ziptest::setLE(archive, central + 8, ziptest::getLE(archive, central + 8, 2) | 0x800, 2);
        // A central header is 46 bytes and the name. Extra fields would have to be added here if
        // these members had any.
        central += 46 + members[i].name.size();
    }
    tsf_test::write_fuzz_seed("zip_reader", "names_flagged_and_code_page", archive);
    ZipReader* reader = ZipReaderOpen(put(archive).c_str());
    ASSERT_NE(reader, nullptr);
    // "x\x82" is flagged as UTF-8 and so kept as stored, which is why the é form misses it and the
    // raw bytes find it. "lead" is found although the stored name begins with a backslash, so
    // leading separators are skipped on the stored side too.
    struct Row {
        const char* wanted;
        int result;
        const char* data;
    } rows[] = {
        {"/dir/CAF\xC3\xA9.w2d", 0, "437"},
        {"\xE6\x97\xA5/a.xml", 0, "flagged"},
        {"\xE2\x82\xAC.txt", 0, "unflagged"},
        {"x\xC3\xA9", -100, ""},
        {"x\x82", 0, "flagged, not UTF-8"},
        {"lead\xC3\xA9", 0, "437 rooted"},
    };
    for (const Row& r : rows) {
        ASSERT_EQ(ZipReaderLocateEntry(reader, r.wanted, 0), r.result) << r.wanted;
        if (r.result == 0) {
            EXPECT_EQ(ziptest::drainCurrent(reader, nullptr, 100).data, r.data) << r.wanted;
        }
    }
    ZipReaderClose(reader);
}

// ---------------------------------------------------------------------------------------------
// Comments, extra fields, the encryption probe, dates.

struct CommentCase {
    size_t length;
    bool opens;
};

std::ostream& operator<<(std::ostream& out, const CommentCase& c) { return out << c.length << " comment bytes"; }

class ZipReaderComment : public ZipReaderFile, public ::testing::WithParamInterface<CommentCase> {};

TEST_P(ZipReaderComment, EndRecordIsFoundBehindTheComment)
{
    const CommentCase& c = GetParam();
    const std::string comment(c.length, 'c');
    const std::string archive = ziptest::buildArchive({Member{"m", "mm", 0, "", "", ""}}, kPrefix, true, comment);
    ZipReader* reader = ZipReaderOpen(put(archive).c_str());
    ASSERT_EQ(reader != nullptr, c.opens);
    if (!reader)
        return;
    ZipGlobalInfo g;
    ASSERT_EQ(ZipReaderGetGlobalInfo(reader, &g), 0);
    EXPECT_EQ(g.entryCount, 1u);
    EXPECT_EQ(g.commentLength, c.length);
    // One byte longer than the comment and filled with 'x', so the string comparison below holds
    // only if the call writes the terminator itself.
    std::vector<char> buffer(c.length + 1, 'x');
    EXPECT_EQ(ZipReaderGetComment(reader, buffer.data(), static_cast<uint32_t>(buffer.size())), static_cast<int>(c.length));
    EXPECT_EQ(std::string(buffer.data()), comment);
    EXPECT_EQ(ziptest::drainCurrent(reader, nullptr, 10).data, "mm");
    ZipReaderClose(reader);
}

// The end record and its comment must fit in the last 65535 bytes: 65513 + 22 is exactly that, and
// one byte more is no longer found, so the archive does not open.
INSTANTIATE_TEST_SUITE_P(Lengths, ZipReaderComment, ::testing::Values(
    CommentCase{0, true}, CommentCase{1, true}, CommentCase{1020, true}, CommentCase{1030, true},
    CommentCase{65513, true}, CommentCase{65514, false}));

TEST_F(ZipReaderFile, CommentIsCutToTheBuffer)
{
    ZipReader* reader = ZipReaderOpen(put(ziptest::buildArchive({Member{"m", "", 0, "", "", ""}}, "", true, "hello")).c_str());
    ASSERT_NE(reader, nullptr);
    char small[3] = {'x', 'x', 'x'};
    // Returns the number of bytes copied, not the comment's full length. There is no room for a
    // terminator, so the buffer must be read by length.
    EXPECT_EQ(ZipReaderGetComment(reader, small, 3), 3);
    EXPECT_EQ(std::string(small, 3), "hel");
    ZipReaderClose(reader);
}

// The local header gets 17 bytes of extra field and the central one 2, so a mix-up shows in both
// length and content. The entry information gives the central field, and ZipReaderGetLocalExtra
// gives the local one.
TEST_F(ZipReaderFile, LocalAndCentralExtraFieldsAreKeptApart)
{
    Member m{"with-extra", ziptest::sampleBytes(5000, 3), 8, "pw", "LOCAL-EXTRA-FIELD", "CX"};
    const std::string archive = ziptest::buildArchive({m}, kPrefix, false);
    ZipReader* reader = ZipReaderOpen(put(archive).c_str());
    ASSERT_NE(reader, nullptr);
    ZipEntryInfo info;
    char extra[8] = {};
    ASSERT_EQ(ZipReaderGetEntryInfo(reader, &info, nullptr, 0, extra, sizeof extra, nullptr, 0), 0);
    EXPECT_EQ(std::string(extra, 2), "CX");
    EXPECT_EQ(info.extraLength, 2u);
    // The data offset follows the local extra field, in file positions.
    EXPECT_EQ(archive.substr(info.dataOffset - 17, 17), "LOCAL-EXTRA-FIELD");

    ASSERT_EQ(ZipReaderOpenEntry(reader, "pw"), 0);
    // A null buffer asks for the length without moving on. Later calls continue where the last one
    // stopped: 6, 10 and 1 make up the 17 bytes, and then 0 is returned.
    EXPECT_EQ(ZipReaderGetLocalExtra(reader, nullptr, 0), 17);
    char part[10];
    EXPECT_EQ(ZipReaderGetLocalExtra(reader, part, 6), 6);
    EXPECT_EQ(std::string(part, 6), "LOCAL-");
    EXPECT_EQ(ZipReaderGetLocalExtra(reader, part, sizeof part), 10);
    EXPECT_EQ(ZipReaderGetLocalExtra(reader, part, sizeof part), 1);
    EXPECT_EQ(ZipReaderGetLocalExtra(reader, part, sizeof part), 0);
    std::string data(6000, '\0');
    // Asking for more than is left gives the 5000 bytes there are and sets the end mark. A further
    // read gives 0 and no error.
    EXPECT_EQ(ZipReaderReadEntry(reader, &data[0], 6000), 5000);
    EXPECT_EQ(ZipReaderAtEntryEnd(reader), 1);
    EXPECT_EQ(ZipReaderReadEntry(reader, &data[0], 6000), 0);
    data.resize(5000);
    EXPECT_TRUE(data == m.data);
    EXPECT_EQ(ZipReaderCloseEntry(reader), 0);
    ZipReaderClose(reader);
}

// Only the first entry decides, so an encrypted second one still gives 0. An archive without
// entries gives -100, and a file that cannot be opened gives -102.
TEST_F(ZipReaderFile, FirstEntryEncryptionIsProbed)
{
    Member plain{"a", "aaaa", 8, "", "", ""};
    Member sealed{"b", "bbbb", 8, "pw", "", ""};
    EXPECT_EQ(ZipIsFirstEntryEncrypted(put(ziptest::buildArchive({sealed, plain}), "s.zip").c_str()), 1);
    EXPECT_EQ(ZipIsFirstEntryEncrypted(put(ziptest::buildArchive({plain, sealed}), "p.zip").c_str()), 0);
    EXPECT_EQ(ZipIsFirstEntryEncrypted(put(ziptest::buildArchive({}), "e.zip").c_str()), -100);
    EXPECT_EQ(ZipIsFirstEntryEncrypted(m_dir.file("missing.zip").c_str()), -102);
}

// The check byte: the CRC-32's high byte in an entry whose sizes come first (as built here),
// the DOS time's in one whose sizes follow the data (as the writer makes them).
TEST_F(ZipReaderFile, TheCheckByteTellsTheRightPasswordFromAlmostEveryWrongOne)
{
    Member plain{"plain", "aaaa", 8, "", "", ""};
    Member sealed{"sealed", ziptest::sampleBytes(3000, 7), 8, "pw", "", ""};
    const std::string built = put(ziptest::buildArchive({sealed, plain}, kPrefix), "built.dwf");
    const std::string written = m_dir.file("written.dwf");
    // Made by the real writer, to cover entries whose sizes follow the data and whose check byte
    // therefore comes from the time.
    ASSERT_EQ(ziptest::writeWithWriter(written, {sealed}), 0);
    for (const std::string& path : {built, written}) {
        ZipReader* reader = ZipReaderOpen(path.c_str());
        ASSERT_NE(reader, nullptr) << path;
        ASSERT_EQ(ZipReaderLocateEntry(reader, "sealed", 1), 0);
        EXPECT_EQ(ZipReaderCheckPassword(reader, "pw"), 0) << path;
        int passed = 0;
        // One byte is compared, so a wrong password passes about once in 256 tries, and 2560 / 256
        // gives the 10 expected. The limit of 40 leaves wide room for chance but would still catch
        // a check that lets everything through.
        for (int i = 0; i < 2560; ++i)
            passed += ZipReaderCheckPassword(reader, ("wrong" + std::to_string(i)).c_str()) == 0;
        EXPECT_LT(passed, 40) << path; // about 10 pass by chance
        // Nothing is left open, and the entry still reads whole.
        EXPECT_EQ(ZipReaderReadEntry(reader, nullptr, 1), -102);
        const Outcome o = ziptest::drainCurrent(reader, "pw", 4096);
        EXPECT_TRUE(o.data == sealed.data) << path;
        // Only the built archive has the second member. Checking a password on an entry that is
        // not encrypted is answered with -102 and not with a match.
        if (path == built) {
            ASSERT_EQ(ZipReaderLocateEntry(reader, "plain", 1), 0);
            EXPECT_EQ(ZipReaderCheckPassword(reader, "pw"), -102);
        }
        ZipReaderClose(reader);
    }
}

// Moving and searching report -100, as at the end of a list, while opening reports -102 because
// there is no current entry to open.
TEST_F(ZipReaderFile, EmptyArchiveHasNoCurrentEntry)
{
    ZipReader* reader = ZipReaderOpen(put(ziptest::buildArchive({}, kPrefix)).c_str());
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(ZipReaderFirstEntry(reader), -100);
    EXPECT_EQ(ZipReaderNextEntry(reader), -100);
    EXPECT_EQ(ZipReaderLocateEntry(reader, "x", 0), -100);
    EXPECT_EQ(ZipReaderOpenEntry(reader, nullptr), -102);
    ZipReaderClose(reader);
}

// From the top bit down a DOS value holds years since 1980, month, day, hours, minutes and half
// seconds. ZipDateTime counts months from 0. In the last row 127 gives 2107, month 6 becomes 5,
// and 15 half seconds become 30, so odd seconds cannot occur.
TEST(ZipReaderDates, DosValuesAreSplit)
{
    struct Row {
        uint32_t dos;
        ZipDateTime expected;
    } rows[] = {
        {(0u << 25) | (1u << 21) | (1u << 16), {0, 0, 0, 1, 0, 1980}},
        {(46u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u, {58, 59, 23, 31, 11, 2026}},
        {(127u << 25) | (6u << 21) | (15u << 16) | (12u << 11) | (30u << 5) | 15u, {30, 30, 12, 15, 5, 2107}},
    };
    for (const Row& r : rows) {
        ZipDateTime d;
        ZipReaderDosDateToTm(r.dos, &d);
        EXPECT_EQ(d.seconds, r.expected.seconds);
        EXPECT_EQ(d.minutes, r.expected.minutes);
        EXPECT_EQ(d.hours, r.expected.hours);
        EXPECT_EQ(d.day, r.expected.day);
        EXPECT_EQ(d.month, r.expected.month);
        EXPECT_EQ(d.year, r.expected.year);
    }
}

} // namespace
