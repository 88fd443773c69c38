// Archives exchanged with independent zip programs: what we write they accept, what they write
// we read.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "dwf/foundation/zip/ZipReader.h"
#include "tests/dwf/foundation/zip/ZipTestSupport.h"
#include "tests/dwf/foundation/zip/ZipWriterSupport.h"
#include "tests/support/seeds.h"

namespace {

using ziptest::Member;

// Twelve bytes, so in a prefixed archive whose offsets were not adjusted, each stored offset is 12
// less than the real file position.
const std::string kPrefix = "(DWF V06.00)";

// The fallback name is returned unchecked. The caller passes it to ZIPTEST_REQUIRE_PEER, which
// decides whether to go on.
std::string sevenZip()
{
    return ziptest::havePeer("7zz") ? "7zz" : "7z";
}

// A folder tree of sample files, keyed by their '/' path.
std::map<std::string, std::string> makeTree(const ziptest::TempDir& dir, const std::string& root)
{
    // The set covers an empty file, names in upper and lower case, nested folders and a file of
    // 70000 bytes, which takes 18 reads with the 4096-byte chunks of expectTree.
    const std::map<std::string, std::string> files = {
        {"readme.txt", "plain text\n"},
        {"empty.dat", ""},
        {"UPPER/CASE.BIN", ziptest::sampleBytes(70000, 11)},
        {"nested/deeper/leaf.w2d", ziptest::sampleBytes(20000, 12)},
        {"nested/noise.raw", ziptest::sampleBytes(3000, 13)},
    };
    for (const auto& f : files) {
        std::string path = dir.file(root);
        // This runs for each file, and the failure for a folder that already exists is ignored.
        mkdir(path.c_str(), 0755);
        size_t at = 0;
        // Creates each parent folder from the top down. For "nested/deeper/leaf.w2d" that is
        // "nested", then "nested/deeper". Stepping past the slash is what lets the search reach
        // the next one and end.
        while ((at = f.first.find('/', at)) != std::string::npos) {
            mkdir((path + "/" + f.first.substr(0, at)).c_str(), 0755);
            ++at;
        }
        ziptest::writeFile(path + "/" + f.first, f.second);
    }
    return files;
}

// Every file member of the archive is one of the originals, byte for byte, and every original
// is there. Folder members (names ending in '/') are empty.
void expectTree(const std::string& archive, const char* password, const std::map<std::string, std::string>& files)
{
    std::vector<ziptest::Entry> entries;
    // A failed ASSERT leaves just this function, so the calling test carries on with its next
    // archive.
    ASSERT_TRUE(ziptest::readArchive(archive, password, entries, 4096)) << archive;
    const std::string bytes = ziptest::readFile(archive);
    size_t found = 0;
    for (const ziptest::Entry& e : entries) {
        // Opening, reading and closing are checked separately, so a failure shows which step went
        // wrong for which member.
        EXPECT_EQ(e.outcome.openEntry, 0) << e.name;
        EXPECT_EQ(e.outcome.read, 0) << e.name;
        EXPECT_EQ(e.outcome.close, 0) << e.name;
        if (!e.name.empty() && e.name.back() == '/') {
            EXPECT_TRUE(e.outcome.data.empty()) << e.name;
            continue;
        }
        const auto it = files.find(e.name);
        // This has to be fatal, because the iterator is dereferenced next.
        ASSERT_NE(it, files.end()) << "unexpected member " << e.name;
        // Comparing inside EXPECT_TRUE keeps thousands of binary bytes out of the failure message.
        EXPECT_TRUE(e.outcome.data == it->second) << e.name;
        // The data offset is where the member's bytes lie in the file, whatever extra field
        // the local header has and whatever precedes the archive.
        if (e.info.compressionMethod == 0 && !(e.info.flag & 1)) {
            // The plain bytes stand in the file just for stored members without encryption, whose
            // flag has bit 0 clear.
            EXPECT_TRUE(bytes.substr(e.info.dataOffset, it->second.size()) == it->second) << e.name;
        }
        ++found;
    }
    // Each counted name was found in the map, so with no name occurring twice an equal count means
    // that no original is missing.
    EXPECT_EQ(found, files.size());
}

std::string prefixed(const std::string& bytes)
{
    return kPrefix + bytes;
}

// ---------------------------------------------------------------------------------------------
// What we write, the peers accept.

struct WrittenCase {
    const char* what;
    // 8 is deflate and 0 is stored, the zip format's own method numbers.
    int method;
    // Empty, never null, for an unencrypted case, since the tests dereference it and append it to
    // strings.
    const char* password;
};

// GoogleTest prints the parameter with this, so a failing case is reported by its description.
std::ostream& operator<<(std::ostream& out, const WrittenCase& c) { return out << c.what; }

class ZipPeerAcceptsOurs : public ::testing::TestWithParam<WrittenCase> {
protected:
    ziptest::TempDir m_dir;
};

TEST_P(ZipPeerAcceptsOurs, UnzipTestsIt)
{
    ZIPTEST_REQUIRE_PEER("unzip");
    const WrittenCase& c = GetParam();
    std::vector<Member> members;
    // With the default pieces of 10000 bytes, these sizes mean no write call at all, one short
    // one, 10000 + 6384, and ten full ones.
    const size_t sizes[] = {0, 5, 16384, 100000};
    for (size_t i = 0; i < 4; ++i)
        members.push_back(Member{"sec/m" + std::to_string(i) + ".bin", ziptest::sampleBytes(sizes[i], 40 + static_cast<uint32_t>(i)),
                                 c.method, c.password, "", ""});
    ASSERT_EQ(ziptest::writeWithWriter(m_dir.file("a.dwf"), members), 0);
    std::string out;
    const std::string pw = *c.password ? std::string(" -P ") + c.password : "";
    EXPECT_EQ(ziptest::run(m_dir.path(), "unzip -t" + pw + " a.dwf", &out), 0) << out;
    // The messages are searched as well as the exit status, because unzip reports "extra bytes"
    // when the stored offsets do not fit the file.
    EXPECT_EQ(out.find("extra bytes"), std::string::npos) << out;
    EXPECT_EQ(out.find("warning"), std::string::npos) << out;
    if (*c.password) {
        // A wrong password must be refused, which shows that the members really were encrypted.
        EXPECT_NE(ziptest::run(m_dir.path(), "unzip -t -P wrong a.dwf", &out), 0) << out;
    }
}

TEST_P(ZipPeerAcceptsOurs, PythonReadsEveryMemberWithItsCrc)
{
    ZIPTEST_REQUIRE_PEER("python3");
    const WrittenCase& c = GetParam();
    std::vector<Member> members;
    for (uint32_t i = 0; i < 5; ++i)
        members.push_back(Member{"Folder/Item" + std::to_string(i) + ".xml", ziptest::sampleBytes(1000 + 30000 * i, i), c.method,
                                 c.password, "", ""});
    // The members hold 1000 to 121000 bytes and are written in pieces of 4000, so most of them
    // need many calls and end in a full or partial piece.
    ASSERT_EQ(ziptest::writeWithWriter(m_dir.file("a.dwf"), members, 4000), 0);
    for (const Member& m : members) {
        // The folder must exist before the first member is written into it. Later rounds find it
        // there, and that failure is ignored.
        mkdir(m_dir.file("Folder").c_str(), 0755);
        ziptest::writeFile(m_dir.file(m.name), m.data);
    }
    // The script opens each original by its member name, relative to the folder it runs in, which
    // is why the loop above stores them under the same names. It compares both the CRC and the
    // bytes.
    ziptest::writeFile(m_dir.file("check.py"),
                       "import sys, zipfile, zlib\n"
                       "pwd = sys.argv[2].encode() if len(sys.argv) > 2 else None\n"
                       "with zipfile.ZipFile(sys.argv[1]) as z:\n"
                       "    if pwd:\n"
                       "        z.setpassword(pwd)\n"
                       "    for info in z.infolist():\n"
                       "        data = z.read(info, pwd=pwd)\n"
                       "        assert zlib.crc32(data) == info.CRC, info.filename\n"
                       "        assert data == open(info.filename, 'rb').read(), info.filename\n"
                       "        print('ok', info.filename, info.flag_bits, info.compress_type)\n"
                       "    assert z.testzip() is None\n");
    std::string out;
    // With an empty password the command ends in a blank, the shell passes no second argument and
    // the script sets pwd to None.
    EXPECT_EQ(ziptest::run(m_dir.path(), std::string("python3 check.py a.dwf ") + c.password, &out), 0) << out;
    size_t oks = 0;
    // Exit status 0 alone would also come from an archive without members, so the "ok" lines are
    // counted too.
    for (size_t at = 0; (at = out.find("ok ", at)) != std::string::npos; ++at)
        ++oks;
    EXPECT_EQ(oks, members.size()) << out;
}

INSTANTIATE_TEST_SUITE_P(Written, ZipPeerAcceptsOurs, ::testing::Values(
    WrittenCase{"deflated", 8, ""},
    WrittenCase{"deflated encrypted", 8, "pw"},
    WrittenCase{"stored", 0, ""},
    WrittenCase{"stored encrypted", 0, "pw"}),
    [](const ::testing::TestParamInfo<WrittenCase>& i) {
        // Test names may hold just letters, digits and underscores, so the blanks of the
        // description are replaced.
        std::string n = i.param.what;
        for (char& ch : n)
            if (ch == ' ')
                ch = '_';
        return n;
    });

// ---------------------------------------------------------------------------------------------
// What the peers write, we read.

struct InfoZipCase {
    const char* what;
    // Pasted into the zip command line as it stands, so several options may be given, separated by
    // blanks.
    const char* options;
    const char* password; // for our reader
    bool adjust;          // prefix prepended, then offsets adjusted with -A
};

std::ostream& operator<<(std::ostream& out, const InfoZipCase& c) { return out << c.what; }

class ZipReadsInfoZip : public ::testing::TestWithParam<InfoZipCase> {
protected:
    ziptest::TempDir m_dir;
};

TEST_P(ZipReadsInfoZip, MembersAreTheOriginals)
{
    ZIPTEST_REQUIRE_PEER("zip");
    const InfoZipCase& c = GetParam();
    const auto files = makeTree(m_dir, "tree");
    std::string out;
    // zip runs inside the tree, so the member names match the keys of the map, and it writes
    // outside it, so the archive does not pack itself.
    ASSERT_EQ(ziptest::run(m_dir.file("tree"), std::string("zip -q -r ") + c.options + " ../plain.zip .", &out), 0) << out;
    const std::string plain = ziptest::readFile(m_dir.file("plain.zip"));
    // The seed name depends on the password and on -X alone, so cases that differ in other ways
    // share one.
    tsf_test::write_fuzz_seed("zip_reader", std::string("infozip_") + (*c.password ? "sealed" : "plain") +
                                                (std::string(c.options).find("-X") != std::string::npos ? "_x" : ""),
                              plain);
    // The prefix goes in front without touching the archive, so its first local header is still
    // recorded at 0 although it now lies at 12.
    ziptest::writeFile(m_dir.file("a.dwf"), prefixed(plain));
    if (c.adjust) {
        // Rewrites the stored offsets to count from the start of the file, so that 0 becomes 12.
        // Without this step the reader has to work out the shift itself.
        ASSERT_EQ(ziptest::run(m_dir.path(), "zip -q -A a.dwf", &out), 0) << out;
    }
    expectTree(m_dir.file("plain.zip"), c.password, files);
    expectTree(m_dir.file("a.dwf"), c.password, files);
}

// The cases cross encryption, extra fields and both ways of counting offsets. Extra fields matter
// because they lie between a member's name and its data.
INSTANTIATE_TEST_SUITE_P(Archives, ZipReadsInfoZip, ::testing::Values(
    InfoZipCase{"encrypted", "-P pw", "pw", true},
    InfoZipCase{"encrypted without extra fields", "-X -P pw", "pw", true},
    InfoZipCase{"encrypted, offsets behind the prefix", "-P pw", "pw", false},
    InfoZipCase{"plain", "", "", true},
    InfoZipCase{"plain stored, offsets behind the prefix", "-0", "", false},
    InfoZipCase{"plain stored without extra fields", "-X -0", "", true}));

TEST(ZipReadsSevenZip, EncryptedMembersAreTheOriginals)
{
    ZIPTEST_REQUIRE_PEER(sevenZip());
    ziptest::TempDir dir;
    const auto files = makeTree(dir, "tree");
    for (const char* method : {"-mm=Deflate", "-mm=Copy"}) {
        std::string out;
        const std::string name = std::string("7z") + (method[5] == 'D' ? "d" : "c") + ".zip";
        // ZipCrypto is named to get the traditional cipher that the reader is given a password
        // for, and "-ppw" is the switch -p with the password "pw" attached.
        ASSERT_EQ(ziptest::run(dir.file("tree"), sevenZip() + " a -tzip -mem=ZipCrypto -ppw " + method + " ../" + name + " . >/dev/null", &out), 0)
            << out;
        expectTree(dir.file(name), "pw", files);
        ziptest::writeFile(dir.file("p" + name), prefixed(ziptest::readFile(dir.file(name))));
        expectTree(dir.file("p" + name), "pw", files);
    }
}

TEST(ZipReadsPython, StoredAndDeflatedMembersByName)
{
    ZIPTEST_REQUIRE_PEER("python3");
    ziptest::TempDir dir;
    const auto files = makeTree(dir, "tree");
    // Behind the prefix, offsets counted from the prefix's end; folders as members of their own.
    ziptest::writeFile(dir.file("make.py"),
                       "import os, zipfile\n"
                       "with open('a.dwf', 'wb') as f:\n"
                       "    f.write(b'(DWF V06.00)')\n"
                       "    with zipfile.ZipFile(f, 'w') as z:\n"
                       "        for i, (root, dirs, names) in enumerate(sorted(os.walk('tree'))):\n"
                       "            rel = os.path.relpath(root, 'tree')\n"
                       "            if rel != '.':\n"
                       "                z.write(root, rel + '/')\n"
                       "            for j, n in enumerate(sorted(names)):\n"
                       "                kind = zipfile.ZIP_STORED if (i + j) % 2 else zipfile.ZIP_DEFLATED\n"
                       "                z.write(os.path.join(root, n), os.path.normpath(os.path.join(rel, n)), kind)\n");
    std::string out;
    ASSERT_EQ(ziptest::run(dir.path(), "python3 make.py", &out), 0) << out;
    const std::string archive = dir.file("a.dwf");
    tsf_test::write_fuzz_seed("zip_reader", "python_prefixed", ziptest::readFile(archive));
    // A null password serves for an archive without encrypted members.
    expectTree(archive, nullptr, files);

    ZipReader* reader = ZipReaderOpen(archive.c_str());
    ASSERT_NE(reader, nullptr);
    const struct {
        // The searched names differ from the stored ones by a leading slash, by backslashes, by
        // case or not at all, and each must still find its member.
        const char* searched;
        const char* original;
    } lookups[] = {{"/UPPER/CASE.BIN", "UPPER/CASE.BIN"}, {"upper\\case.bin", "UPPER/CASE.BIN"},
                   {"NESTED/DEEPER/LEAF.W2D", "nested/deeper/leaf.w2d"}, {"readme.txt", "readme.txt"}};
    for (const auto& l : lookups) {
        // Locating makes the entry current, and drainCurrent reads whichever entry is current, so
        // going on after a failed search would read the wrong one.
        ASSERT_EQ(ZipReaderLocateEntry(reader, l.searched, 0), 0) << l.searched;
        EXPECT_TRUE(ziptest::drainCurrent(reader, nullptr, 1000).data == files.at(l.original)) << l.searched;
    }
    // The folder part exists but the name does not, and the search must report -100 instead of
    // settling for a partial match.
    EXPECT_EQ(ZipReaderLocateEntry(reader, "nested/missing", 0), -100);
    ZipReaderClose(reader);
}

} // namespace
