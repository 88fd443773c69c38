/*
 * Tests the ZIP writer by writing archives into a temporary directory and then examining them as
 * raw bytes, through the project's own reader, and with python3 and unzip. A typical test opens a
 * writer, opens an entry, writes data and closes the writer. The finished file is examined after
 * that close, because the central directory and end record are in place only then. The raw checks
 * compute field positions from the fixed ZIP record sizes: 30 bytes for a local header, 46 for a
 * central header and 22 for the end record, plus a 12-byte prefix where one was requested. The
 * parameterized tests share the fixture that supplies the temporary directory.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dwf/foundation/zip/ZipReader.h"
#include "dwf/foundation/zip/ZipWriter.h"
#include "tests/dwf/foundation/zip/ZipTestSupport.h"
#include "tests/dwf/foundation/zip/ZipWriterSupport.h"
#include "tests/support/seeds.h"

namespace {

using ziptest::getLE;
using ziptest::Member;

// GoogleTest builds a new fixture object for each test, so each test starts with its own directory
// object and can reuse the default file name.
class ZipWriterFile : public ::testing::Test {
protected:
    std::string path(const std::string& name = "out.dwf") const { return m_dir.file(name); }
    ziptest::TempDir m_dir;
};

TEST_F(ZipWriterFile, PackageBeginsWithThePrefixAndCountsOffsetsFromTheFileStart)
{
    // Both names and the first size feed the offset arithmetic below: "first.w2d" has 9
    // characters, and its data is 3000 bytes.
    const std::vector<Member> members = {Member{"first.w2d", ziptest::sampleBytes(3000, 1), 8, "", "", ""},
                                         Member{"second.xml", "<x/>", 8, "", "", ""}};
    ASSERT_EQ(ziptest::writeWithWriter(path(), members), 0);
    const std::string a = ziptest::readFile(path());
    tsf_test::write_fuzz_seed("zip_reader", "written_plain", a);
    ASSERT_GT(a.size(), 12u);
    EXPECT_EQ(a.substr(0, 12), "(DWF V06.00)");
    EXPECT_EQ(getLE(a, 12, 4), 0x04034B50u);

    // The end record is 22 bytes long when the archive has no comment, so it starts exactly that
    // far from the end. A comment would move it forward by its own length.
    const size_t end = a.size() - 22;
    EXPECT_EQ(getLE(a, end, 4), 0x06054B50u);
    EXPECT_EQ(getLE(a, end + 8, 2), 2u);
    EXPECT_EQ(getLE(a, end + 10, 2), 2u);
    const uint32_t centralSize = getLE(a, end + 12, 4);
    const uint32_t central = getLE(a, end + 16, 4);
    EXPECT_EQ(central + centralSize, end); // nothing before the archive but what its offsets count
    EXPECT_EQ(getLE(a, central, 4), 0x02014B50u);
    // This field holds the local header's offset. It is 12 and not 0 because the prefix counts
    // towards it.
    EXPECT_EQ(getLE(a, central + 42, 4), 12u);

    // Unencrypted, default level: flag 0, versions 2.0, archive attribute, no data descriptor.
    EXPECT_EQ(getLE(a, central + 4, 2), 20u);
    EXPECT_EQ(getLE(a, central + 6, 2), 20u);
    EXPECT_EQ(getLE(a, central + 8, 2), 0u);
    EXPECT_EQ(getLE(a, central + 10, 2), 8u);
    EXPECT_EQ(getLE(a, central + 38, 4), 0x20u);
    EXPECT_EQ(getLE(a, 12 + 6, 2), 0u);
    const uint32_t compressed = getLE(a, central + 20, 4);
    // The second local header follows the first entry directly: 12 prefix bytes, 30 fixed header
    // bytes, 9 name bytes, then the compressed data. The sum holds only without a local extra
    // field and without a data descriptor.
    const size_t next = 12 + 30 + 9 + compressed;
    EXPECT_EQ(getLE(a, next, 4), 0x04034B50u);
    // Central headers also lie back to back: 46 fixed bytes plus the 9-byte name, with no extra
    // field or comment in between.
    const size_t secondCentral = central + 46 + 9;
    EXPECT_EQ(getLE(a, secondCentral + 42, 4), next);
    // The local header carries the real CRC and sizes, written back at the entry's end.
    EXPECT_EQ(getLE(a, 12 + 14, 4), ziptest::crcOf(members[0].data));
    EXPECT_EQ(getLE(a, 12 + 18, 4), compressed);
    EXPECT_EQ(getLE(a, 12 + 22, 4), 3000u);
}

TEST_F(ZipWriterFile, EncryptedEntryHasFlagNineAndADataDescriptor)
{
    const std::string data = ziptest::sampleBytes(40000, 2);
    ASSERT_EQ(ziptest::writeWithWriter(path(), {Member{"page.w2d", data, 8, "pw", "", ""}}, 777), 0);
    const std::string a = ziptest::readFile(path());
    tsf_test::write_fuzz_seed("zip_reader", "written_sealed", a);
    const size_t central = getLE(a, a.size() - 22 + 16, 4);
    const uint32_t crc = getLE(a, central + 16, 4);
    const uint32_t compressed = getLE(a, central + 20, 4);
    const uint32_t size = getLE(a, central + 24, 4);
    // Flag 9 is bit 0, encrypted, together with bit 3, data descriptor present (1 + 8).
    EXPECT_EQ(getLE(a, central + 8, 2), 9u);
    EXPECT_EQ(getLE(a, 12 + 6, 2), 9u);
    EXPECT_EQ(crc, ziptest::crcOf(data));
    EXPECT_EQ(size, 40000u);
    // The 12-byte encryption header counts as compressed data. The cipher itself works byte for
    // byte and adds no length, so the rest equals the plain deflate size.
    EXPECT_EQ(compressed, ziptest::rawDeflate(data).size() + 12);
    // The name "page.w2d" takes 8 bytes, so the data starts at 12 + 30 + 8 = 50 and the descriptor
    // comes right after it. It consists of four 4-byte values: signature, CRC, compressed size and
    // uncompressed size.
    const size_t descriptor = 12 + 30 + 8 + compressed;
    EXPECT_EQ(getLE(a, descriptor, 4), 0x08074B50u);
    EXPECT_EQ(getLE(a, descriptor + 4, 4), crc);
    EXPECT_EQ(getLE(a, descriptor + 8, 4), compressed);
    EXPECT_EQ(getLE(a, descriptor + 12, 4), size);
    // The local header carries the final values too, even though bit 3 already announces them in
    // the descriptor. A reader that ignores the descriptor still finds usable sizes.
    EXPECT_EQ(getLE(a, 12 + 14, 4), crc);
    EXPECT_EQ(getLE(a, 12 + 18, 4), compressed);
    EXPECT_EQ(getLE(a, 12 + 22, 4), size);
    // The 16 descriptor bytes are the last of the only entry, so the central directory must begin
    // there.
    EXPECT_EQ(descriptor + 16, central);

    // The header's last byte, deciphered, is the high byte of the entry's DOS time.
    uint32_t keys[3];
    // The cipher's state depends on every byte before it, so decryption has to start with fresh
    // keys at the first byte of the encryption header and run through all 12.
    ZipCryptInitKeys("pw", keys);
    std::string header = a.substr(12 + 30 + 8, 12);
    ZipCryptDecryptBuffer(&header[0], 12, keys);
    // The four bytes at central + 12 are the DOS time in the low half and the DOS date in the high
    // half. Shifting by 8 therefore gives the time's high byte, and the header's byte 10 is
    // compared with its low byte.
    EXPECT_EQ(static_cast<uint8_t>(header[11]), (getLE(a, central + 12, 4) >> 8) & 0xFF);
    EXPECT_EQ(static_cast<uint8_t>(header[10]), getLE(a, central + 12, 4) & 0xFF);
}

// One row of the round-trip table. The password is empty for plain entries, size is the length of
// the first of three members, and piece is handed to the writing helper along with them.
struct RoundTrip {
    const char* what;
    int method;
    const char* password;
    size_t size;
    size_t piece;
};

// GoogleTest uses this operator to print a parameter in failure messages. It must stay in the
// namespace of RoundTrip, where argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& out, const RoundTrip& c) { return out << c.what; }

class ZipWriterRoundTrip : public ZipWriterFile, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(ZipWriterRoundTrip, ReaderGetsTheBytesBack)
{
    const RoundTrip& c = GetParam();
    std::vector<Member> members;
    // The members differ in both length and seed. A row of size 0 yields 0, 1 and 2 bytes, so the
    // smallest non-empty inputs are covered as well.
    for (uint32_t i = 0; i < 3; ++i)
        members.push_back(Member{"m" + std::to_string(i), ziptest::sampleBytes(c.size + i, i), c.method, c.password, "", ""});
    ASSERT_EQ(ziptest::writeWithWriter(path(), members, c.piece), 0);
    std::vector<ziptest::Entry> entries;
    ASSERT_TRUE(ziptest::readArchive(path(), c.password, entries));
    ASSERT_EQ(entries.size(), members.size());
    for (size_t i = 0; i < members.size(); ++i) {
        EXPECT_EQ(entries[i].name, members[i].name);
        EXPECT_EQ(entries[i].outcome.read, 0);
        EXPECT_EQ(entries[i].outcome.close, 0);
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing up to 200000 bytes; only the
        // entry's name is shown.
        EXPECT_TRUE(entries[i].outcome.data == members[i].data) << entries[i].name;
        EXPECT_EQ(entries[i].info.compressionMethod, static_cast<uint32_t>(c.method));
    }
}

// The rows cross both methods with and without a password and vary size and piece independently.
// For example, 50000 bytes in pieces of 16384 make three full pieces and a rest of 848, while a
// piece of 1 gives the smallest possible writes.
INSTANTIATE_TEST_SUITE_P(Entries, ZipWriterRoundTrip, ::testing::Values(
    RoundTrip{"empty deflated", 8, "", 0, 1},
    RoundTrip{"empty encrypted", 8, "pw", 0, 1},
    RoundTrip{"stored across buffers", 0, "", 50000, 16384},
    RoundTrip{"stored encrypted", 0, "pw", 50000, 999},
    RoundTrip{"deflated byte by byte", 8, "", 3000, 1},
    RoundTrip{"deflated large", 8, "", 200000, 65536},
    RoundTrip{"deflated encrypted large", 8, "pass word", 200000, 4097}));

TEST(ZipWriterLevels, FlagCarriesTheLevelBits)
{
    // For deflate, bits 1 and 2 of the flag describe the level: both for level 1 (6), bit 2 for
    // level 2 (4), bit 1 for levels 8 and 9 (2), and neither for the other levels listed.
    struct Row {
        int level;
        uint32_t flag;
    } rows[] = {{-1, 0}, {0, 0}, {1, 6}, {2, 4}, {5, 0}, {8, 2}, {9, 2}};
    ziptest::TempDir dir;
    for (const Row& r : rows) {
        for (const char* password : {"", "pw"}) {
            // Each pass reuses the same file name. The second argument 0 starts the file over, so
            // the header found at offset 12 belongs to this pass; with 1 it would be an older one.
            ZipWriter* w = ZipWriterOpen(dir.file("l.zip").c_str(), 0, 600);
            ASSERT_NE(w, nullptr);
            ASSERT_EQ(ZipWriterOpenEntry(w, "x", nullptr, nullptr, 0, nullptr, 0, nullptr, 8, r.level, password), 0);
            ASSERT_EQ(ZipWriterWrite(w, "xyz", 3), 0);
            ASSERT_EQ(ZipWriterClose(w, nullptr), 0);
            const std::string a = ziptest::readFile(dir.file("l.zip"));
            // The level bits and the encryption bits do not overlap, so they combine by OR: level
            // 1 with a password gives 6 | 9 = 15.
            const uint32_t expected = r.flag | (*password ? 9u : 0u);
            EXPECT_EQ(getLE(a, 12 + 6, 2), expected) << "level " << r.level;
            // The inner read takes the central directory's offset from the end record. The flag
            // lies 8 bytes into the central header, against 6 in the local one.
            EXPECT_EQ(getLE(a, getLE(a, a.size() - 22 + 16, 4) + 8, 2), expected) << "level " << r.level;
        }
    }
}

TEST(ZipWriterDates, DosDateFromCalendarDate)
{
    // The stored year is a 7-bit count from 1980, so 2107 gives the maximum, 127. The rows 80 and
    // 126 count from 1900 and become 0 and 46, while 0 and 5 pass through as they are.
    struct Row {
        uint32_t year;
        uint32_t storedYear;
    } rows[] = {{1980, 0}, {1981, 1}, {2026, 46}, {2107, 127}, {80, 0}, {126, 46}, {0, 0}, {5, 5}};
    for (const Row& r : rows) {
        // The fields run seconds, minutes, hours, day, month, year. Months count from 0, so 11 is
        // stored as 12, and seconds are stored in steps of two, so 58 becomes 29.
        const uint32_t dos = ZipWriterDosDate(ZipDateTime{58, 59, 23, 31, 11, r.year});
        EXPECT_EQ(dos >> 25, r.storedYear) << r.year;
        EXPECT_EQ((dos >> 21) & 0x0F, 12u) << r.year;
        EXPECT_EQ((dos >> 16) & 0x1F, 31u) << r.year;
        EXPECT_EQ(dos & 0xFFFF, (23u << 11) | (59u << 5) | 29u) << r.year;
    }
}

TEST_F(ZipWriterFile, FileInformationIsUsedWhenGiven)
{
    ZipWriter* w = ZipWriterOpen(path().c_str(), 0, 600);
    ASSERT_NE(w, nullptr);
    // The 0 after the calendar date is the packed DOS date. Being zero, it leaves the calendar
    // fields in charge; the two values after it are the internal and external attributes.
    ZipWriterFileInfo packed{{10, 20, 8, 1, 0, 1980}, 0, 1, 0x81A4};
    // A non-zero packed date is stored unchanged, and the calendar fields, all zero here, are not
    // consulted.
    ZipWriterFileInfo raw{{0, 0, 0, 0, 0, 0}, 0x5A2F6C25u, 0, 0};
    ASSERT_EQ(ZipWriterOpenEntry(w, "packed", &packed, nullptr, 0, nullptr, 0, nullptr, 8, -1, nullptr), 0);
    ASSERT_EQ(ZipWriterOpenEntry(w, "raw", &raw, nullptr, 0, nullptr, 0, nullptr, 8, -1, nullptr), 0);
    ASSERT_EQ(ZipWriterOpenEntry(w, "now", nullptr, nullptr, 0, nullptr, 0, nullptr, 8, -1, nullptr), 0);
    ASSERT_EQ(ZipWriterClose(w, nullptr), 0);

    std::vector<ziptest::Entry> entries;
    ASSERT_TRUE(ziptest::readArchive(path(), nullptr, entries));
    ASSERT_EQ(entries.size(), 3u);
    const ZipEntryInfo& p = entries[0].info;
    EXPECT_EQ(p.date.year, 1980u);
    // The reader also counts months from 0, so January comes back as it was given.
    EXPECT_EQ(p.date.month, 0u);
    EXPECT_EQ(p.date.day, 1u);
    EXPECT_EQ(p.date.hours, 8u);
    EXPECT_EQ(p.date.minutes, 20u);
    EXPECT_EQ(p.date.seconds, 10u);
    EXPECT_EQ(p.internalAttributes, 1u);
    EXPECT_EQ(p.externalAttributes, 0x81A4u);
    EXPECT_EQ(entries[1].info.dosDate, 0x5A2F6C25u);
    // An explicit 0 is kept. The archive attribute 0x20 is the default only when no information is
    // passed at all, as the third entry shows.
    EXPECT_EQ(entries[1].info.externalAttributes, 0u);
    // Without information the entry is dated now.
    const time_t now = time(nullptr);
    struct tm local;
    // The year is compared in local time, and tm_year counts from 1900.
    localtime_r(&now, &local);
    EXPECT_EQ(entries[2].info.date.year, static_cast<uint32_t>(local.tm_year + 1900));
    EXPECT_EQ(entries[2].info.externalAttributes, 0x20u);
}

TEST_F(ZipWriterFile, NamesCommentsAndExtraFieldsLandInTheirPlaces)
{
    ZipWriter* w = ZipWriterOpen(path().c_str(), 0, 0); // below 600: no prefix
    ASSERT_NE(w, nullptr);
    // A null name is stored as "-". The local and central extra fields are separate arguments, and
    // their different contents show below that neither ends up in the other's header.
    ASSERT_EQ(ZipWriterOpenEntry(w, nullptr, nullptr, "LX", 2, "CEN", 3, "a comment", 0, 0, nullptr), 0);
    ASSERT_EQ(ZipWriterWrite(w, "first", 5), 0);
    // Opening the next entry closes the first one.
    ASSERT_EQ(ZipWriterOpenEntry(w, "second", nullptr, nullptr, 0, nullptr, 0, nullptr, 8, 9, nullptr), 0);
    ASSERT_EQ(ZipWriterWrite(w, "second data", 11), 0);
    ASSERT_EQ(ZipWriterClose(w, "archive note"), 0);

    const std::string a = ziptest::readFile(path());
    EXPECT_EQ(getLE(a, 0, 4), 0x04034B50u);
    // The 12-character archive note follows the end record, so the record starts at size - 22 -
    // 12. Its field at offset 16 gives the central directory.
    const size_t central = getLE(a, a.size() - 22 - 12 + 16, 4);
    // Behind the 46 fixed bytes come name, central extra field and entry comment, here 1 + 3 + 9
    // bytes without separators.
    EXPECT_EQ(a.substr(central + 46, 1 + 3 + 9), "-CENa comment");
    EXPECT_EQ(a.substr(30, 3), "-LX");
    EXPECT_EQ(a.substr(a.size() - 12), "archive note");

    ZipReader* r = ZipReaderOpen(path().c_str());
    ASSERT_NE(r, nullptr);
    char comment[32];
    EXPECT_EQ(ZipReaderGetComment(r, comment, sizeof comment), 12);
    EXPECT_STREQ(comment, "archive note");
    char name[8], extra[8], entryComment[16];
    ZipEntryInfo info;
    ASSERT_EQ(ZipReaderGetEntryInfo(r, &info, name, sizeof name, extra, sizeof extra, entryComment, sizeof entryComment), 0);
    EXPECT_STREQ(name, "-");
    // An extra field is binary data, so its three bytes are compared by length and not as a
    // terminated string.
    EXPECT_EQ(std::string(extra, 3), "CEN");
    EXPECT_STREQ(entryComment, "a comment");
    // A newly opened reader already stands on the first entry, so ZipReaderNextEntry is first
    // needed to reach the second.
    EXPECT_EQ(ziptest::drainCurrent(r, nullptr, 64).data, "first");
    ASSERT_EQ(ZipReaderNextEntry(r), 0);
    const ziptest::Outcome second = ziptest::drainCurrent(r, nullptr, 64);
    EXPECT_EQ(second.data, "second data");
    EXPECT_EQ(second.close, 0);
    ZipReaderClose(r);
}

TEST_F(ZipWriterFile, AppendingPlacesTheNewArchiveBehindTheOldBytes)
{
    ASSERT_EQ(ziptest::writeWithWriter(path(), {Member{"old", "old bytes", 8, "", "", ""}}), 0);
    const std::string before = ziptest::readFile(path());
    // The second argument 1 keeps the existing file and continues behind its last byte, where a
    // second prefix is written.
    ZipWriter* w = ZipWriterOpen(path().c_str(), 1, 600);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(ZipWriterOpenEntry(w, "new", nullptr, nullptr, 0, nullptr, 0, nullptr, 8, -1, "pw"), 0);
    ASSERT_EQ(ZipWriterWrite(w, "new bytes", 9), 0);
    ASSERT_EQ(ZipWriterClose(w, nullptr), 0);

    const std::string after = ziptest::readFile(path());
    EXPECT_EQ(after.substr(0, before.size()), before);
    EXPECT_EQ(after.substr(before.size(), 12), "(DWF V06.00)");
    std::vector<ziptest::Entry> entries;
    ASSERT_TRUE(ziptest::readArchive(path(), "pw", entries));
    // The reader works from the end record at the end of the file, whose directory lists only the
    // new entry. The old member's bytes remain in the file but are not listed.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].outcome.data, "new bytes");
    EXPECT_EQ(entries[0].outcome.close, 0);
    // The offset includes the old bytes and the new prefix, so it still counts from the start of
    // the file and not from the start of the appended archive.
    EXPECT_EQ(entries[0].info.localHeaderOffset, before.size() + 12);
}

TEST_F(ZipWriterFile, PositionsAndSizesOfTheEntryInHandAreKept)
{
    ZipWriter* w = ZipWriterOpen(path().c_str(), 0, 600);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(ZipWriterOpenEntry(w, "named.xml", nullptr, nullptr, 0, nullptr, 0, nullptr, 8, -1, "pw"), 0);
    // Both positions are known once the entry is open. The data position, 12 + 30 + 9 = 51, is
    // where the encryption header begins, before any content.
    EXPECT_EQ(w->entry.localHeaderPosition, 12);
    EXPECT_EQ(w->entry.dataPosition, 12 + 30 + 9);
    const std::string data = ziptest::sampleBytes(20000, 4);
    ASSERT_EQ(ZipWriterWrite(w, data.data(), static_cast<uint32_t>(data.size())), 0);
    ASSERT_EQ(ZipWriterCloseEntry(w), 0);
    // The entry's fields stay readable after it is closed, and the compressed size again includes
    // the 12 encryption bytes.
    EXPECT_EQ(w->entry.uncompressedSize, 20000u);
    EXPECT_EQ(w->entry.compressedSize, ziptest::rawDeflate(data).size() + 12);
    ASSERT_NE(w->entry.storedCentralHeader, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(w->entry.storedCentralHeader) + 46, 9), "named.xml");

    // Blanking the name in both headers keeps the member's place and size.
    EXPECT_EQ(ZipWriterReserveSpace(w->file, w->entry.localHeaderPosition + 30, 9), 0);
    EXPECT_EQ(ZipWriterFillBlanks(w->entry.storedCentralHeader + 46, 9), 0);
    // The next entry has to continue at the end of the archive, although the blanking has just
    // written to an earlier position in the file.
    ASSERT_EQ(ZipWriterOpenEntry(w, "after", nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 0, nullptr), 0);
    ASSERT_EQ(ZipWriterWrite(w, "tail", 4), 0);
    ASSERT_EQ(ZipWriterClose(w, nullptr), 0);

    std::vector<ziptest::Entry> entries;
    ASSERT_TRUE(ziptest::readArchive(path(), "pw", entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, std::string(9, ' '));
    EXPECT_TRUE(entries[0].outcome.data == data);
    EXPECT_EQ(entries[0].outcome.close, 0);
    EXPECT_EQ(entries[1].outcome.data, "tail");
    EXPECT_EQ(ZipWriterReserveSpace(nullptr, 0, 1), -1);
}

TEST_F(ZipWriterFile, CentralDirectoryBeyondOneBlockStaysWhole)
{
    // Names long enough that headers do not fit a block's rest: each must stay in one piece.
    std::vector<Member> members;
    // Names grow from 201 to 943 bytes. With 46 fixed bytes each, the 40 headers come to 24730
    // bytes. The letter repeats after 26 names, but the length and the number keep every name
    // distinct.
    for (int i = 0; i < 40; ++i)
        members.push_back(Member{std::string(200 + i * 19, static_cast<char>('a' + i % 26)) + std::to_string(i),
                                 std::to_string(i), 8, "", "", ""});
    ZipWriter* w = ZipWriterOpen(path().c_str(), 0, 600);
    ASSERT_NE(w, nullptr);
    for (const Member& m : members) {
        ASSERT_EQ(ZipWriterOpenEntry(w, m.name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, 8, -1, nullptr), 0);
        ASSERT_EQ(ZipWriterWrite(w, m.data.data(), static_cast<uint32_t>(m.data.size())), 0);
        ASSERT_EQ(ZipWriterCloseEntry(w), 0);
        // The header is read as one contiguous run of memory, so a name split between two blocks
        // would not match. The check comes before the next entry is opened, while w->entry still
        // describes this one.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(w->entry.storedCentralHeader) + 46, m.name.size()), m.name);
    }
    ASSERT_EQ(ZipWriterClose(w, nullptr), 0);
    std::vector<ziptest::Entry> entries;
    ASSERT_TRUE(ziptest::readArchive(path(), nullptr, entries));
    ASSERT_EQ(entries.size(), members.size());
    for (size_t i = 0; i < members.size(); ++i) {
        EXPECT_EQ(entries[i].name, members[i].name);
        EXPECT_EQ(entries[i].outcome.data, members[i].data);
    }
}

TEST_F(ZipWriterFile, MisuseIsRefused)
{
    EXPECT_EQ(ZipWriterOpen(nullptr, 0, 600), nullptr);
    EXPECT_EQ(ZipWriterOpen(m_dir.file("no/such/dir/x.zip").c_str(), 0, 600), nullptr);
    EXPECT_EQ(ZipWriterOpenEntry(nullptr, "x", nullptr, nullptr, 0, nullptr, 0, nullptr, 8, -1, nullptr), -102);
    EXPECT_EQ(ZipWriterWrite(nullptr, "x", 1), -102);
    EXPECT_EQ(ZipWriterCloseEntry(nullptr), -102);
    EXPECT_EQ(ZipWriterClose(nullptr, nullptr), -102);
    ZipWriter* w = ZipWriterOpen(path().c_str(), 0, 600);
    ASSERT_NE(w, nullptr);
    // Method 12 is refused; the entries written elsewhere in these tests use 0, stored, or 8,
    // deflated.
    EXPECT_EQ(ZipWriterOpenEntry(w, "x", nullptr, nullptr, 0, nullptr, 0, nullptr, 12, -1, nullptr), -102);
    // A refused opening leaves no current entry, so writing and closing fail with the same code as
    // for a null writer.
    EXPECT_EQ(ZipWriterWrite(w, "x", 1), -102);
    EXPECT_EQ(ZipWriterCloseEntry(w), -102);
    // ZIP stores the name length in 16 bits, so 65535 is the most it can express and 70000 cannot
    // be recorded.
    const std::string tooLong(70000, 'n');
    EXPECT_EQ(ZipWriterOpenEntry(w, tooLong.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, 8, -1, nullptr), -102);
    // The writer remains usable after the refusals. Nothing is written to this entry, so it
    // becomes an empty member, and the single entry read back shows that the refused ones left no
    // record.
    EXPECT_EQ(ZipWriterOpenEntry(w, "ok", nullptr, nullptr, 0, nullptr, 0, nullptr, 8, -1, nullptr), 0);
    EXPECT_EQ(ZipWriterClose(w, nullptr), 0);
    std::vector<ziptest::Entry> entries;
    ASSERT_TRUE(ziptest::readArchive(path(), nullptr, entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "ok");
}

} // namespace

namespace {

// Runs a Python script over the archive with zipfile; its output, or "failed: ..." .
std::string pythonZip(const ziptest::TempDir& dir, const std::string& script, const std::string& archive)
{
    // The script goes into a file, so its quotes and backslashes never pass through the shell. The
    // archive name is given relative to the same directory.
    ziptest::writeFile(dir.file("check.py"), script);
    std::string out;
    const int rc = ziptest::run(dir.path(), "python3 check.py '" + archive + "'", &out);
    // The prefix keeps a failed run from matching the expected text, while the script's output
    // stays visible in the test's message.
    return rc == 0 ? out : "failed: " + out;
}

} // namespace

TEST_F(ZipWriterFile, NamesOutsideAsciiAreFlaggedUtf8)
{
    ZIPTEST_REQUIRE_PEER("python3");
    ZIPTEST_REQUIRE_PEER("unzip");
    struct Case {
        const char* name;
        uint32_t utf8Flag;
    };
    // 0x800 is bit 11, which marks a name as UTF-8. It is expected only for names with bytes above
    // 0x7F; backslashes, quotes and ampersands are plain ASCII and leave it clear.
    const Case cases[] = {
        {"plain\\page.w2d", 0},
        {"caf\xC3\xA9.w2d", 0x800},
        {"\xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC\\x.xml", 0x800},
        {"a&<>\"'.txt", 0},
    };
    std::vector<Member> members;
    for (const Case& c : cases)
        members.push_back(Member{c.name, std::string("data of ") + c.name, 8, "", "", ""});
    // One flagged name is encrypted as well, so its full flag is 0x800 | 9 = 0x809, which shows
    // that the bits are combined and not replaced.
    members[1].password = "pw";
    ASSERT_EQ(ziptest::writeWithWriter(path(), members), 0);

    const std::string a = ziptest::readFile(path());
    std::vector<ziptest::Entry> entries;
    ASSERT_TRUE(ziptest::readArchive(path(), "pw", entries));
    ASSERT_EQ(entries.size(), members.size());
    for (size_t i = 0; i < members.size(); ++i) {
        EXPECT_EQ(entries[i].name, members[i].name) << "stored byte for byte";
        EXPECT_EQ(entries[i].info.flag & 0x800, cases[i].utf8Flag) << cases[i].name;
        EXPECT_EQ(getLE(a, entries[i].info.localHeaderOffset + 6, 2) & 0x800, cases[i].utf8Flag) << cases[i].name;
        // Host NTFS for flagged names, so that unzip honours the flag; MS-DOS as ever for
        // the others. The attributes mean the same under both.
        EXPECT_EQ(entries[i].info.versionMadeBy, cases[i].utf8Flag ? 0x0B14u : 20u) << cases[i].name;
        EXPECT_EQ(entries[i].info.externalAttributes, 0x20u) << cases[i].name;
    }
    EXPECT_EQ(entries[1].info.flag & ~0x800u, 9u) << "the other bits as before";

    // zipfile decodes a name by the flag; each must be found under its own text.
    std::string script = "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\nz.setpassword(b'pw')\n";
    for (const Member& m : members) {
        std::string escaped;
        // Backslashes and double quotes are escaped for a Python string literal. Unescaped, the
        // "\x.xml" part of the third name would be a malformed hex escape and the script would not
        // compile. UTF-8 bytes pass through, as Python 3 reads source as UTF-8.
        for (char ch : m.name)
            escaped += ch == '\\' ? "\\\\" : ch == '"' ? "\\\"" : std::string(1, ch);
        script += "print(z.read(\"" + escaped + "\").decode('utf-8'))\n";
    }
    std::string expected;
    for (const Member& m : members)
        expected += m.data + "\n";
    EXPECT_EQ(pythonZip(m_dir, script, "out.dwf"), expected);
    // unzip in a UTF-8 locale lists and tests every member under its own text.
    for (const char* command : {"LC_ALL=C.UTF-8 unzip -l out.dwf", "LC_ALL=C.UTF-8 unzip -t -P pw out.dwf"}) {
        std::string out;
        EXPECT_EQ(ziptest::run(m_dir.path(), command, &out), 0) << out;
        EXPECT_EQ(out.find("warning"), std::string::npos) << out;
        for (const Member& m : members) {
            EXPECT_NE(out.find(m.name), std::string::npos) << command << ": " << m.name << "\n" << out;
        }
    }
}

// An entry taken out leaves the archive as if it had never been started.
TEST_F(ZipWriterFile, DiscardedEntryLeavesNoTrace)
{
    ZIPTEST_REQUIRE_PEER("unzip");
    const std::string big = ziptest::sampleBytes(50000, 7);
    // The four combinations cover discarding an entry that is still being written and one already
    // finished, each plain and encrypted.
    for (bool closeFirst : {false, true}) {
        for (const char* password : {"", "pw"}) {
            SCOPED_TRACE(std::string(closeFirst ? "closed" : "open") + " entry, password '" + password + "'");
            // The first file is the reference, written without the middle entry; the second gets
            // that entry and then loses it.
            const std::string kept = path("kept.zip"), cut = path("cut.zip");
            ASSERT_EQ(ziptest::writeWithWriter(kept, {Member{"a", "first", 8, password, "", ""},
                                                      Member{"c", "last", 8, password, "", ""}}),
                      0);
            ZipWriter* w = ZipWriterOpen(cut.c_str(), 0, 600);
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(ZipWriterDiscardEntry(w), -102) << "nothing started yet";
            ASSERT_EQ(ZipWriterOpenEntry(w, "a", nullptr, nullptr, 0, nullptr, 0, nullptr, 8, -1, password), 0);
            ASSERT_EQ(ZipWriterWrite(w, "first", 5), 0);
            // Opening b closes a, so the later discard has to remove b alone and leave the
            // finished a in place.
            ASSERT_EQ(ZipWriterOpenEntry(w, "b", nullptr, nullptr, 0, nullptr, 0, nullptr, 8, -1, password), 0);
            // This is far more data than the entry that takes its place, so remains of b would
            // show in the size comparison below.
            ASSERT_EQ(ZipWriterWrite(w, big.data(), static_cast<uint32_t>(big.size())), 0);
            if (closeFirst) {
                ASSERT_EQ(ZipWriterCloseEntry(w), 0);
            }
            EXPECT_EQ(ZipWriterDiscardEntry(w), 0);
            // A second discard must fail and not go on to remove a, which is then the last entry
            // left.
            EXPECT_EQ(ZipWriterDiscardEntry(w), -102) << "only once";
            EXPECT_EQ(ZipWriterCloseEntry(w), -102);
            ASSERT_EQ(ZipWriterOpenEntry(w, "c", nullptr, nullptr, 0, nullptr, 0, nullptr, 8, -1, password), 0);
            ASSERT_EQ(ZipWriterWrite(w, "last", 4), 0);
            ASSERT_EQ(ZipWriterClose(w, nullptr), 0);

            // Only the sizes are compared. The entries are dated when they are written, so the
            // bytes of the two files may differ.
            EXPECT_EQ(ziptest::readFile(cut).size(), ziptest::readFile(kept).size());
            std::vector<ziptest::Entry> entries;
            ASSERT_TRUE(ziptest::readArchive(cut, password, entries));
            ASSERT_EQ(entries.size(), 2u);
            EXPECT_EQ(entries[0].outcome.data, "first");
            EXPECT_EQ(entries[1].name, "c");
            EXPECT_EQ(entries[1].outcome.data, "last");
            EXPECT_EQ(entries[1].outcome.close, 0);
            std::string out;
            // The password is passed in the plain passes too, where unzip has no use for it.
            EXPECT_EQ(ziptest::run(m_dir.path(), "unzip -t -P pw cut.zip", &out), 0) << out;
        }
    }
}
