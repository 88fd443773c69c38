// Extraction of members to temporary files: private folder and files, names the reader makes,
// names it refuses, members that fail their check, and cleanup when the reader goes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/dwf/package/ReaderTestSupport.h"

using readertest::DebugCapture;
using readertest::kPrefix;
using readertest::thrownCode;
using readertest::member;
using readertest::s;
using ziptest::Member;

namespace {

// Extracts members through materializeEntry and checks where the files land, what they are called,
// who may read them and when they disappear. The fixture redirects the temporary folder into the
// test's own, so a listing of that folder shows what an extraction left behind. Tests of refused
// or failed members also ask findMaterialised or list the files, because an exception alone would
// not prove that nothing was written. folderOf cuts a path at its last slash and returns a path
// without one unchanged; applied twice to an extracted file, it gives the folder that holds the
// private one.
std::string folderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

class PackageExtraction : public readertest::PackageTest {
protected:
    // Extracted files go below $TMPDIR: point it at the test's folder, so nothing is missed.
    void SetUp() override { m_redirect.reset(new readertest::TempFolderRedirect(m_dir.path())); }
    // The redirection ends here, while the inherited m_dir it points to still exists.
    void TearDown() override { m_redirect.reset(); }
    // Held by pointer so that it can start in SetUp and end in TearDown and not live as long as
    // the fixture.
    std::unique_ptr<readertest::TempFolderRedirect> m_redirect;
};

TEST_F(PackageExtraction, MembersGoToPrivateFilesInAPrivateFolderAndAreRemovedWithTheReader)
{
    const std::string data = ziptest::sampleBytes(300000, 11);
    for (const char* password : {"", "pw"}) {
        for (int method : {0, 8}) {
            SCOPED_TRACE(testing::Message() << method << " '" << password << "'");
            const std::string path = write({member("manifest.xml", "<m/>", 8, password),
                                            member("a/b/c/d.w2d", data, method, password),
                                            member("fonts/x.ttf", "font", method, password)});
            // Declared outside the inner block because the paths are checked again after the
            // reader is destroyed.
            std::string first, folder;
            {
                DWFReader::DwfReader reader(s(path), s(password));
                first = reader.materializeEntry(s("a/b/c/d.w2d")).toUtf8();
                ASSERT_FALSE(first.empty());
                EXPECT_TRUE(ziptest::readFile(first) == data);
                folder = folderOf(first);
                // The private folder lies directly in the temporary folder, and the file directly
                // in it: the member's own folders a/b/c are not recreated.
                EXPECT_EQ(folderOf(folder), m_dir.path());
                EXPECT_EQ(readertest::modeOf(folder), 0700);
                EXPECT_EQ(readertest::modeOf(first), 0600);
                // The name ends in the member's own last part.
                EXPECT_EQ(first.substr(first.size() - 6), "-d.w2d");

                // A second request under the same name returns the first path and extracts nothing
                // again; the count of two files below confirms it.
                EXPECT_EQ(reader.materializeEntry(s("a/b/c/d.w2d")).toUtf8(), first);
                // Backslashes and capitals still find "fonts/x.ttf".
                const std::string font = reader.materializeEntry(s("\\FONTS\\X.TTF")).toUtf8();
                EXPECT_EQ(folderOf(font), folder);
                EXPECT_EQ(ziptest::readFile(font), "font");
                EXPECT_EQ(readertest::filesIn(folder).size(), 2u);
            }
            // Destroying the reader removes both the files and the folder.
            EXPECT_FALSE(readertest::exists(first));
            EXPECT_FALSE(readertest::exists(folder));
        }
    }
}

// Both spellings find the same member, but the table of extracted files compares the text it was
// given. "a/b.w2d" and "/a/b.w2d" therefore yield two files with equal bytes, and the first stays
// valid.
TEST_F(PackageExtraction, TheTableIsKeyedByTheNameAsGiven)
{
    const std::string path = write({member("a/b.w2d", "bytes")});
    DWFReader::DwfReader reader(s(path), s(""));
    const std::string plain = reader.materializeEntry(s("a/b.w2d")).toUtf8();
    const std::string rooted = reader.materializeEntry(s("/a/b.w2d")).toUtf8();
    EXPECT_NE(plain, rooted);
    EXPECT_EQ(ziptest::readFile(rooted), "bytes");
    EXPECT_EQ(readertest::filesIn(folderOf(plain)).size(), 2u);
}

TEST_F(PackageExtraction, AMissingMemberGivesAnEmptyPathAndNoFolder)
{
    const std::string path = write({member("a.w2d", "x")});
    DWFReader::DwfReader reader(s(path), s(""));
    EXPECT_EQ(std::string(reader.materializeEntry(s("b.w2d")).toUtf8()), "");
    EXPECT_EQ(std::string(reader.materializeEntry(s("")).toUtf8()), "");
    // The one entry is the package itself, so a failed lookup does not even create the private
    // folder.
    EXPECT_EQ(readertest::filesIn(m_dir.path()).size(), 1u);
}

// Names that would reach outside a folder are refused before anything is read or written.
TEST_F(PackageExtraction, UnsafeMemberNamesAreRefused)
{
    // The names climb with either separator, start with two separators or carry a drive letter,
    // also behind a leading slash. "a/.." climbs no higher than its start but is refused too.
    const char* names[] = {"../evil.w2d", "a/../../evil.w2d", "..\\evil.w2d", "/../evil.w2d",  "\\..\\evil.w2d",
                           "//abs.w2d",   "\\\\host\\abs.w2d", "C:evil.w2d", "c:\\evil.w2d", "/c:evil.w2d", "a/.."};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // The second member shows that a refusal leaves the reader usable for other names.
        const std::string path = write({member(name, "evil"), member("ok.w2d", "fine")});
        DWFReader::DwfReader reader(s(path), s(""));
        // The name is in the directory, so the exception below comes from the name check and not
        // from a failed lookup.
        ASSERT_TRUE(reader.hasEntry(s(name)));
        EXPECT_EQ(thrownCode([&] { reader.materializeEntry(s(name)); }), DWF::DwfResult::InvalidArgument);
        // Through a stream that keeps its copy the same name is not written either.
        IStream* stream = reader.openEntryStream(s(name), true);
        // The check guards only the writing of files: the stream still delivers the bytes, even
        // when asked to keep a copy.
        EXPECT_EQ(readertest::drain(stream, 100).bytes, "evil");
        stream->Release();
        DWFUtil::String kept;
        EXPECT_FALSE(reader.findMaterialised(s(name), kept));
        EXPECT_FALSE(reader.materializeEntry(s("ok.w2d")).isEmpty());
    }
    // The parent of the test's folder is where "../evil.w2d" would land if it were simply joined
    // to that folder.
    EXPECT_FALSE(readertest::exists(folderOf(m_dir.path()) + "/evil.w2d"));
    EXPECT_FALSE(readertest::exists("/abs.w2d"));
}

// One leading separator is how some writers root a name: the member extracts as its
// stream reads it, by either name, into the private folder under its cleaned last part.
TEST_F(PackageExtraction, ARootedStoredNameExtractsInsideThePrivateFolder)
{
    // The asked name may differ from the stored one in its leading separator, its slashes and its
    // case. The ending follows the stored name: asking for "IMG.PNG" still gives "-img.png". The
    // space in "page 1.w2d" becomes an underscore.
    const struct {
        const char* stored;
        const char* asked;
        const char* ending;
    } rows[] = {{"/abs.w2d", "/abs.w2d", "-abs.w2d"},
                {"\\abs.w2d", "abs.w2d", "-abs.w2d"},
                {"/dir/sub/page 1.w2d", "dir\\sub\\page 1.w2d", "-page_1.w2d"},
                {"\\dir\\img.png", "\\DIR\\IMG.PNG", "-img.png"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stored);
        const std::string path = write({member(row.stored, "rooted")});
        DWFReader::DwfReader reader(s(path), s(""));
        IStream* stream = reader.openEntryStream(s(row.asked), false);
        EXPECT_EQ(readertest::drain(stream, 100).bytes, "rooted");
        stream->Release();
        const std::string extracted = reader.materializeEntry(s(row.asked)).toUtf8();
        ASSERT_FALSE(extracted.empty());
        EXPECT_EQ(ziptest::readFile(extracted), "rooted");
        // Two levels up is the temporary folder, so "dir/sub" in the name adds no folders here
        // either.
        EXPECT_EQ(folderOf(folderOf(extracted)), m_dir.path());
        EXPECT_EQ(extracted.substr(extracted.size() - std::strlen(row.ending)), row.ending);
    }
    EXPECT_FALSE(readertest::exists("/abs.w2d"));
}

TEST_F(PackageExtraction, ANameWithAZeroByteIsNeverWritten)
{
    // The explicit length of 8 keeps the zero byte and the ".x" behind it; without it the string
    // would end after "a.w2d".
    const std::string name("a.w2d\0.x", 8);
    const std::string path = write({member(name, "evil")});
    DWFReader::DwfReader reader(s(path), s(""));
    // The name spells "a.w2d" only up to its 0; it is neither found nor extracted.
    EXPECT_EQ(std::string(reader.materializeEntry(s("a.w2d")).toUtf8()), "");
    EXPECT_FALSE(DWFReader::IsSafeMemberName(name.data(), static_cast<uint32_t>(name.size())));
    // Two dots count only when they are a whole part of the name. "b..c" and "..d" are ordinary
    // parts, while "/" fails because nothing is left to name a file.
    EXPECT_TRUE(DWFReader::IsSafeMemberName("a/b..c/..d", 10));
    EXPECT_FALSE(DWFReader::IsSafeMemberName("/", 1));
}

TEST_F(PackageExtraction, AWrongPasswordLeavesNoFile)
{
    for (int method : {8, 0}) {
        SCOPED_TRACE(method);
        const std::string path = write({member("a.w2d", ziptest::sampleBytes(9000, 2), method, "right")});
        // For extraction a wrong and an empty password come to the same error and the same single
        // message.
        for (const char* password : {"wrong", ""}) {
            DebugCapture debug;
            DWFReader::DwfReader reader(s(path), s(password));
            EXPECT_EQ(thrownCode([&] { reader.materializeEntry(s("a.w2d")); }), DWF::DwfResult::WrongPassword)
                << password;
            EXPECT_EQ(debug.text(), "Bad password\n");
            for (const std::string& f : readertest::filesIn(m_dir.path())) {
                // Entries without ".dwf" in their name are private folders. One may remain while
                // the reader lives, but it must hold no file.
                if (f.find(".dwf") == std::string::npos) {
                    EXPECT_TRUE(readertest::filesIn(m_dir.file(f)).empty()) << f;
                }
            }
        }
    }
}

TEST_F(PackageExtraction, ACorruptMemberIsReportedNotDelivered)
{
    const std::string data = ziptest::sampleBytes(9000, 5);
    for (int method : {0, 8}) {
        std::string package = ziptest::buildArchive({member("a.w2d", data, method)}, kPrefix);
        // The byte changed next lies in the middle of the data: past the 30-byte header and the
        // 5-byte name, then half the compressed size stored at offset 18. For the stored member
        // that is 9000 / 2 = 4500 bytes in.
        const ziptest::Layout l = ziptest::layoutOf(package);
        package[l.local + 30 + 5 + ziptest::getLE(package, l.local + 18, 4) / 2] ^= 0x01;
        const std::string path = writeBytes(package);
        DWFReader::DwfReader reader(s(path), s(""));
        // One flipped bit is enough, and both methods report the same code, whichever step notices
        // it.
        EXPECT_EQ(thrownCode([&] { reader.materializeEntry(s("a.w2d")); }), DWF::DwfResult::ZipFailed) << method;
        DWFUtil::String kept;
        EXPECT_FALSE(reader.findMaterialised(s("a.w2d"), kept));
    }
}

// After a member stream failed, the reader works from the records it made so far.
TEST_F(PackageExtraction, AfterAStreamFailureOnlyKnownMembersExtract)
{
    const std::string data = ziptest::sampleBytes(70000, 9);
    // The order matters: "a.w2d" comes behind the locked member and before "b.w2d", so looking it
    // up makes the reader know it while "b.w2d" stays unknown.
    const std::string path = write({member("locked.w2d", "x", 8, "pw"), member("a.w2d", data), member("b.w2d", "b")});
    DWFReader::DwfReader reader(s(path), s(""));
    // Opening the stream is enough to make the record; no byte of the member is read before the
    // failure.
    IStream* known = reader.openEntryStream(s("a.w2d"), false);
    known->Release();
    IStream* locked = reader.openEntryStream(s("locked.w2d"), false);
    EXPECT_EQ(readertest::drain(locked, 10).hr, DWF::DwfResult::WrongPassword);
    locked->Release();
    ASSERT_EQ(reader.getState(), DWFReader::DwfReader::BadPasswordState);

    EXPECT_TRUE(reader.hasEntry(s("/a.w2d")));
    EXPECT_FALSE(reader.hasEntry(s("b.w2d")));
    unsigned version = 0;
    DWFUtil::String info;
    EXPECT_EQ(thrownCode([&] { reader.getDwfType(version, info); }), DWF::DwfResult::ReaderIncomplete);
    // A reader in this state throws NotFound for a name it has no record of, where a healthy one
    // returns an empty path.
    EXPECT_EQ(thrownCode([&] { reader.materializeEntry(s("b.w2d")); }), DWF::DwfResult::NotFound);
    const std::string extracted = reader.materializeEntry(s("a.w2d")).toUtf8();
    EXPECT_TRUE(ziptest::readFile(extracted) == data);
    ZipEntryInfo entry{};
    // The known member keeps its full record, size and CRC included, and is still found by another
    // spelling.
    EXPECT_EQ(reader.getEntryInfo(s("\\a.w2d"), entry).code(), DWF::DwfResult::Ok);
    EXPECT_EQ(entry.uncompressedSize, data.size());
    EXPECT_EQ(entry.crc, ziptest::crcOf(data));
}

TEST_F(PackageExtraction, WhatCannotBeDeletedIsReported)
{
    const std::string path = write({member("a.w2d", "x")});
    std::string folder;
    // Declared before the reader's block because the message is written while the reader is
    // destroyed.
    DebugCapture debug;
    {
        DWFReader::DwfReader reader(s(path), s(""));
        folder = folderOf(reader.materializeEntry(s("a.w2d")).toUtf8());
        // A file the reader did not make keeps the folder from being empty, so the folder cannot
        // be removed.
        ziptest::writeFile(folder + "/stranger", "not ours");
    }
    EXPECT_EQ(debug.text(), "Unable to delete file \"" + folder + "\"\n");
    // The reader's own file is gone and the stranger is untouched: cleanup deletes only what the
    // reader extracted.
    EXPECT_EQ(readertest::filesIn(folder), std::vector<std::string>{"stranger"});
    // The test clears up itself, file first, because rmdir takes only an empty folder.
    std::remove((folder + "/stranger").c_str());
    rmdir(folder.c_str());
}

} // namespace
