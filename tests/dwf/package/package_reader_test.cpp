// The package reader: stream-type sniffing, the archive's members and their records.
#include <gtest/gtest.h>

#include <string>

#include "tests/dwf/package/ReaderTestSupport.h"

using readertest::kPrefix;
using readertest::thrownCode;
using readertest::member;
using readertest::s;
using ziptest::Member;

namespace {

// One row of the sniffing table. The detector gets a bare pointer and no length, so each literal
// has to supply at least the twelve bytes it looks at, which is why the short forms are padded
// with a space or x.
struct SniffCase {
    const char* bytes;
    int32_t type;
    unsigned version; // 12345 when it must stay unwritten
};

// The version is the four digits with the point dropped, so V06.00 gives 600 and V12.34 gives
// 1234. Type and version are judged apart: "(W2D V00.55)" is an unknown stream yet still yields
// 55, while a missing digit, a wrong bracket or lower-case letters leave the version alone.
TEST(DwfStreamType, SniffsTheFirstTwelveBytes)
{
    const SniffCase cases[] = {
        {"(DWF V06.00)", DWFReader::DwfPackageStream, 600}, {"(DWF V05.50)", DWFReader::ClassicDwfStream, 550},
        {"(W2D V06.00)", DWFReader::W2dStream, 600},       {"(W2D V00.55)", DWFReader::UnknownStream, 55},
        {"(DWF V6.00) ", DWFReader::UnknownStream, 12345}, {"(DWF V06.00]", DWFReader::UnknownStream, 12345},
        {"(DWF V12.34)", DWFReader::DwfPackageStream, 1234}, {"PK\x03\x04xxxxxxxx", DWFReader::BareZipStream, 12345},
        {"PK\x05\x06xxxxxxxx", DWFReader::UnknownStream, 12345}, {"(dwf V06.00)", DWFReader::UnknownStream, 12345},
    };
    for (const SniffCase& c : cases) {
        // Set afresh for each row, so a value left over from the row before cannot pass for one
        // written now.
        unsigned version = 12345;
        EXPECT_EQ(DWFReader::DetectDwfStreamType(reinterpret_cast<const unsigned char*>(c.bytes), version), c.type)
            << c.bytes;
        EXPECT_EQ(version, c.version) << c.bytes;
    }
}

// Gives these tests a suite name of their own; the temporary directory m_dir and writeBytes come
// from the base.
class PackageReaderTest : public readertest::PackageTest {};

TEST_F(PackageReaderTest, ReportsTheTypeAndTheTypeInformationName)
{
    // The type information name is the member's name without its extension, here ePlot; the
    // member's body is empty and plays no part.
    const std::string path =
        writeBytes(ziptest::buildArchive({member("manifest.xml", "<m/>"), member("ePlot.TYPEINFO", "")}, kPrefix));
    DWFReader::DwfReader reader(s(path), s(""));
    unsigned version = 0;
    DWFUtil::String info;
    EXPECT_EQ(reader.getDwfType(version, info), DWFReader::DwfPackageStream);
    EXPECT_EQ(version, 600u);
    EXPECT_TRUE(info == "ePlot");
    // Answered again from what was recorded.
    version = 0;
    EXPECT_EQ(reader.getDwfType(version, info), DWFReader::DwfPackageStream);
    EXPECT_EQ(version, 600u);
    EXPECT_TRUE(reader.hasEntry(s("manifest.xml")));
}

TEST_F(PackageReaderTest, OtherPrefixesAreReportedAsTheyAre)
{
    struct Case {
        std::string prefix;
        int32_t type;
    };
    // An empty prefix makes the file begin with the zip's own first header, hence the bare zip
    // type. The archive opens behind all three prefixes, since the constructor does not throw
    // whatever the type turns out to be.
    for (const Case& c : {Case{"", DWFReader::BareZipStream}, Case{"(DWF V05.50)", DWFReader::ClassicDwfStream},
                          Case{"(DWF V6.0)..", DWFReader::UnknownStream}}) {
        const std::string path = writeBytes(ziptest::buildArchive({member("manifest.xml", "<m/>")}, c.prefix));
        DWFReader::DwfReader reader(s(path), s(""));
        unsigned version = 0;
        DWFUtil::String info;
        EXPECT_EQ(reader.getDwfType(version, info), c.type) << c.prefix;
        EXPECT_TRUE(info.isEmpty());
    }
}

TEST_F(PackageReaderTest, NamesMatchWithoutRegardToCaseSeparatorsOrALeadingSeparator)
{
    const std::string path = writeBytes(ziptest::buildArchive({member("a/b.w2d", "ab")}, kPrefix));
    DWFReader::DwfReader reader(s(path), s(""));
    for (const char* name : {"a/b.w2d", "A/B.W2D", "a\\b.w2d", "/a/b.w2d", "\\A\\b.w2d"})
        EXPECT_TRUE(reader.hasEntry(s(name))) << name;
    EXPECT_FALSE(reader.hasEntry(s("")));
    // A name that is just the beginning of a member's name is no match.
    EXPECT_FALSE(reader.hasEntry(s("a/b.w2")));
    // Zeroed first, so the size of 2 checked below can only come from the reader.
    ZipEntryInfo info{};
    EXPECT_EQ(reader.getEntryInfo(s("A\\B.w2d"), info).code(), DWF::DwfResult::Ok);
    EXPECT_EQ(info.uncompressedSize, 2u);
    EXPECT_EQ(reader.getEntryInfo(s("c.w2d"), info).code(), DWF::DwfResult::NotFound);
}

TEST_F(PackageReaderTest, AFileThatIsNoArchiveCannotBeOpened)
{
    // The twelve bytes are a proper package prefix, but no zip directory follows, so the prefix
    // alone does not get a file opened.
    const std::string path = writeBytes("(DWF V06.00) and nothing else");
    // The constructor opens the archive, so the code is thrown there and not at the first
    // question. A missing file gives the same code as a file that is no archive.
    EXPECT_EQ(thrownCode([&] { DWFReader::DwfReader reader(s(path), s("")); }), DWF::DwfResult::FileOpenFailed);
    EXPECT_EQ(thrownCode([&] { DWFReader::DwfReader reader(s(m_dir.file("none.dwf")), s("")); }),
              DWF::DwfResult::FileOpenFailed);
}

// An empty path is accepted by the constructor. Questions about the type are then answered with
// unknown or empty, whereas asking for a member throws WrongState.
TEST_F(PackageReaderTest, AReaderWithoutFileHasNoArchive)
{
    DWFReader::DwfReader reader(s(""), s(""));
    unsigned version = 7;
    DWFUtil::String info;
    EXPECT_EQ(reader.getDwfType(version, info), DWFReader::UnknownStream);
    EXPECT_EQ(thrownCode([&] { reader.hasEntry(s("a")); }), DWF::DwfResult::WrongState);
    EXPECT_TRUE(reader.getTypeInfoName().isEmpty());
}

} // namespace
