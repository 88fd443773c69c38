// The package writer, section descriptors and resource handlers over a recording section
// manager; the archives are checked with independent zip readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "dwf/foundation/DwfResult.h"
#include "dwf/package/DwfWriter.h"
#include "dwf/package/ResourceHandler.h"
#include "dwf/package/SectionDescriptor.h"
#include "dwf/package/SectionManager.h"
#include "tests/dwf/foundation/zip/ZipTestSupport.h"

namespace {

using DWFUtil::String;
using namespace DWFWriter;

// Records what the writer reports; sections are known by directory.
class RecordingManager : public SectionManager {
public:
    // Shares its counter with uniqueResourceName. A section named here first becomes page_1, and
    // the first resource after it R2 and not R1; the member names expected in the tests depend on
    // this.
    bool uniqueName(const String& prefix, String& name) override
    {
        name = prefix + "_" + String(std::to_string(++m_counter).c_str());
        return true;
    }
    // Refuses null, an empty directory and a directory already registered, so the first
    // descriptor's source objectId stays when a second one uses the same directory.
    bool addSection(SectionDescriptor* d) override
    {
        if (!d || d->directory().isEmpty() || sections.count(d->directory().toUtf8()))
            return false;
        sections[d->directory().toUtf8()] = d->sourceObjectId().toUtf8();
        return true;
    }
    bool addInterface(const String&, const String&, const String&) override { return true; }
    bool addProperty(const String&, const String&) override { return true; }
    bool addProperty(const String&, const VARIANT&) override { return true; }
    // Each registered directory is said to come from the one file source.dwg, with the directory
    // itself as title. An unknown directory is refused with both outputs untouched.
    bool sectionSource(const String& directory, String& href, String& title) override
    {
        if (!sections.count(directory.toUtf8()))
            return false;
        href = String("source.dwg");
        title = directory;
        return true;
    }
    // Answers for source.dwg alone, with the first directory in the map's sorted order, whatever
    // the object asked for.
    bool findSectionBySource(const String& href, const String&, String& provider, String& directory) override
    {
        if (href != "source.dwg" || sections.empty())
            return false;
        provider = String("tests");
        directory = String(sections.begin()->first.c_str());
        return true;
    }
    bool addDependency(SectionDescriptor*, SectionDescriptor*) override { return true; }
    // Gives the bare file name, such as R2.w2d, and no dot when the extension is empty. The
    // directory in front of it is not added here.
    bool uniqueResourceName(SectionDescriptor*, const String& extension, String& name) override
    {
        name = String(("R" + std::to_string(++m_counter)).c_str());
        if (!extension.isEmpty())
            name = name + "." + extension;
        return true;
    }
    // Needs a registered directory, not the very descriptor that registered it, so a second
    // descriptor for the same directory can list its resources too.
    bool addResource(SectionDescriptor* d, const String& href, const String& role, const String&) override
    {
        if (!d || !sections.count(d->directory().toUtf8()))
            return false;
        listed.push_back(std::string(href.toUtf8()) + " " + role.toUtf8());
        return true;
    }
    // Takes out one entry with the same name and role, built in the same form as addResource
    // stores it. The loop ends at once after the erase, which has made the iterator invalid.
    bool removeResource(SectionDescriptor*, const String& href, const String& role, const String&) override
    {
        for (auto it = listed.begin(); it != listed.end(); ++it)
            if (*it == std::string(href.toUtf8()) + " " + role.toUtf8()) {
                listed.erase(it);
                return true;
            }
        return false;
    }
    String writeManifest() override { return String("<manifest/>"); }
    bool declaresInterface() const override { return interface; }
    // Updates registered sections only, so that a descriptor whose directory is not in the map
    // does not get registered by way of its objectId.
    void sourceObjectIdChanged(SectionDescriptor* d) override
    {
        if (sections.count(d->directory().toUtf8()))
            sections[d->directory().toUtf8()] = d->sourceObjectId().toUtf8();
    }

    // Source objectId by directory.
    std::map<std::string, std::string> sections;
    // Member name, a space and the role, in the order of listing.
    std::vector<std::string> listed;
    bool interface = true;

private:
    // Raised before use, so the first number given out is 1.
    int m_counter = 0;
};

// Writes the given bytes, or fails after them.
class BytesHandler : public ResourceHandler {
public:
    BytesHandler(std::string bytes, const String& extension, bool fail = false)
        : ResourceHandler(extension, String("graphics"), String("application/x-test")), m_bytes(std::move(bytes)),
          m_fail(fail)
    {
    }
    // The writer from makeWriter belongs to the handler, which has to delete it. With m_fail set
    // the bytes have already gone out when failure is reported, so the caller is left with a
    // member to take back, not just one to skip.
    bool write() override
    {
        DwfResourceWriter* out = makeWriter();
        // The cast picks the overload with a length; the one for text takes none.
        out->write(static_cast<const void*>(m_bytes.data()), static_cast<uint32_t>(m_bytes.size()));
        bool ok = !out->failed() && !m_fail;
        delete out;
        return ok;
    }

private:
    std::string m_bytes;
    bool m_fail;
};

// Lists the archive with Python's zipfile, one line a member in directory order: name, unpacked
// size and the encryption bit. Reading each member also checks its checksum. A script that fails
// gives text beginning with "failed: ", which matches no expected list and shows the cause in the
// test's output.
std::string pythonList(const std::string& dir, const std::string& file, const std::string& password = "")
{
    ziptest::writeFile(dir + "/list.py",
                       "import sys, zipfile\n"
                       "z = zipfile.ZipFile(sys.argv[1])\n"
                       "if len(sys.argv) > 2: z.setpassword(sys.argv[2].encode())\n"
                       "for i in z.infolist():\n"
                       "    data = z.read(i)\n"
                       "    print(i.filename, len(data), i.flag_bits & 1)\n");
    std::string out;
    int rc = ziptest::run(dir, "python3 list.py " + file + (password.empty() ? "" : " " + password), &out);
    return rc == 0 ? out : "failed: " + out;
}

// The manager lives in the fixture and the writers are locals of the tests, so the manager
// outlives each writer that points to it.
class PackageWriter : public ::testing::Test {
protected:
    std::string path(const char* name = "a.dwf") const { return m_dir.file(name); }

    // The package holds the one 4-byte member and the manifest, and no bytes of any member
    // that was rejected.
    void expectOnlyMember(const std::string& member)
    {
        EXPECT_EQ(m_manager.listed, std::vector<std::string>{member + " graphics"});
        // The manifest text "<manifest/>" has 11 bytes, and the last column is 0 because nothing
        // is encrypted here.
        EXPECT_EQ(pythonList(m_dir.path(), "a.dwf"), member + " 4 0\nmanifest.xml 11 0\n");
        std::string out;
        EXPECT_EQ(ziptest::run(m_dir.path(), "unzip -t a.dwf", &out), 0) << out;
        // The rejected members were far larger than this, so a small file shows that their bytes
        // were cut off and not merely left out of the directory.
        EXPECT_LT(ziptest::readFile(path()).size(), 1000u);
    }

    ziptest::TempDir m_dir;
    RecordingManager m_manager;
};

// The code is thrown as a plain enum value, and the refusal must not leave a file behind, not even
// an empty one.
TEST_F(PackageWriter, RefusesEveryVersionButSixHundred)
{
    for (uint32_t version : {500u, 599u, 601u, 700u}) {
        try {
            DwfWriter writer(String(path().c_str()), &m_manager, String(), ResourceHandlerRef(), version);
            ADD_FAILURE() << version << " was accepted";
        } catch (DWF::DwfResult::Enum e) {
            EXPECT_EQ(e, DWF::DwfResult::UnsupportedVersion) << version;
        }
        EXPECT_NE(access(path().c_str(), F_OK), 0) << "a file was left for " << version;
    }
}

TEST_F(PackageWriter, UnwritablePathIsZipFailure)
{
    try {
        // The directory "missing" does not exist, so the file cannot be created.
        DwfWriter writer(String(m_dir.file("missing/a.dwf").c_str()), &m_manager, String(), ResourceHandlerRef(), 600);
        ADD_FAILURE() << "opened";
    } catch (DWF::DwfResult::Enum e) {
        EXPECT_EQ(e, DWF::DwfResult::ZipFailed);
    }
}

TEST_F(PackageWriter, MembersInWritingOrderWithManifestLast)
{
    ZIPTEST_REQUIRE_PEER("unzip");
    ZIPTEST_REQUIRE_PEER("python3");
    {
        DwfWriter writer(String(path().c_str()), &m_manager, String(), ResourceHandlerRef(), 600);
        {
            // No directory is given, so the manager is asked for a name and takes number 1 for
            // page_1; the resource below then gets number 2.
            SectionDescriptor page(&writer, String("page"), String(), String("source.dwg"), String("tests"));
            ResourceHandlerRef data(new BytesHandler(std::string(1000, 'x'), String("w2d")));
            String member;
            ASSERT_TRUE(page.addResource(data.Object(), member));
            EXPECT_EQ(std::string(member.toUtf8()), "page_1\\R2.w2d");
            EXPECT_EQ(writer.entrySize(member), 1000u);
            // Nothing is written yet. The descriptor member is written when page is destroyed at
            // the end of this block, which puts it after the resource and before the manifest.
            page.setDescriptorHandler(ResourceHandlerRef(new BytesHandler("<page/>", String())));
        }
        EXPECT_EQ(writer.liveDescriptors(), 0u);
        EXPECT_TRUE(writer.close());
        // A second close reports false and adds nothing to the package.
        EXPECT_FALSE(writer.close());
    }
    std::string bytes = ziptest::readFile(path());
    EXPECT_EQ(bytes.substr(0, 12), "(DWF V06.00)");
    std::string out;
    EXPECT_EQ(ziptest::run(m_dir.path(), "unzip -t a.dwf", &out), 0) << out;
    // unzip warns when the offsets in the directory do not count the twelve bytes in front of the
    // first member.
    EXPECT_EQ(out.find("warning"), std::string::npos) << out;
    EXPECT_EQ(pythonList(m_dir.path(), "a.dwf"), "page_1\\R2.w2d 1000 0\npage_1\\descriptor.xml 7 0\nmanifest.xml 11 0\n");
    EXPECT_EQ(m_manager.listed,
              (std::vector<std::string>{"page_1\\R2.w2d graphics", "page_1\\descriptor.xml graphics"}));
}

// What no reader takes is reported, though the package is written as ever.
TEST_F(PackageWriter, AManifestWithoutAnInterfaceFailsTheClose)
{
    ZIPTEST_REQUIRE_PEER("python3");
    m_manager.interface = false;
    {
        DwfWriter writer(String(path().c_str()), &m_manager, String(), ResourceHandlerRef(), 600);
        // The verdict comes from declaresInterface. The list below shows that the manifest was
        // written all the same.
        EXPECT_FALSE(writer.close());
        EXPECT_TRUE(writer.failed());
    }
    EXPECT_EQ(pythonList(m_dir.path(), "a.dwf"), "manifest.xml 11 0\n");
}

// A manager with only the contract's eleven operations: the writer takes its manifest as
// declaring an interface, and a late source objectId goes to no one.
class ElevenOperationsManager : public SectionManager {
public:
    // Returns the prefix unchanged, so the section's directory is plain "page".
    bool uniqueName(const String& prefix, String& name) override
    {
        name = prefix;
        return true;
    }
    bool addSection(SectionDescriptor*) override { return true; }
    bool addInterface(const String&, const String&, const String&) override { return true; }
    bool addProperty(const String&, const String&) override { return true; }
    bool addProperty(const String&, const VARIANT&) override { return true; }
    bool sectionSource(const String&, String&, String&) override { return false; }
    bool findSectionBySource(const String&, const String&, String&, String&) override { return false; }
    bool addDependency(SectionDescriptor*, SectionDescriptor*) override { return true; }
    bool uniqueResourceName(SectionDescriptor*, const String& extension, String& name) override
    {
        name = String("R.") + extension;
        return true;
    }
    bool addResource(SectionDescriptor*, const String&, const String&, const String&) override { return true; }
    String writeManifest() override { return String("<manifest/>"); }
};

TEST_F(PackageWriter, AManagerOfTheElevenOperationsClosesThePackage)
{
    ZIPTEST_REQUIRE_PEER("python3");
    ElevenOperationsManager manager;
    {
        DwfWriter writer(String(path().c_str()), &manager, String(), ResourceHandlerRef(), 600);
        {
            SectionDescriptor page(&writer, String("page"), String(), String(), String());
            page.setSourceObjectId(String("late"));
            page.setDescriptorHandler(ResourceHandlerRef(new BytesHandler("<page/>", String())));
        }
        EXPECT_TRUE(writer.close());
        EXPECT_FALSE(writer.failed());
    }
    EXPECT_EQ(pythonList(m_dir.path(), "a.dwf"), "page\\descriptor.xml 7 0\nmanifest.xml 11 0\n");
}

// Each member carries the encryption bit, the manifest included. The directory is given as "p", so
// no number is spent on it and the resource is R1.
TEST_F(PackageWriter, PasswordEncryptsEveryMember)
{
    ZIPTEST_REQUIRE_PEER("python3");
    {
        DwfWriter writer(String(path().c_str()), &m_manager, String(), ResourceHandlerRef(), String("secret"), 600);
        SectionDescriptor page(&writer, String("page"), String(), String(), String(), String("p"));
        ResourceHandlerRef data(new BytesHandler(std::string(1000, 'y'), String("w2d")));
        String member;
        ASSERT_TRUE(page.addResource(data.Object(), member));
        uint32_t stored = 0;
        // With a null buffer the call only reports the stored size, so that the caller can make a
        // buffer of that size and ask again.
        ASSERT_TRUE(writer.readStoredEntry(member, nullptr, stored));
        std::string raw(stored, '\0');
        // A buffer one byte too short is refused and not filled in part.
        uint32_t small = stored - 1;
        EXPECT_FALSE(writer.readStoredEntry(member, &raw[0], small));
        ASSERT_TRUE(writer.readStoredEntry(member, &raw[0], stored));
        // Traditional zip encryption puts 12 bytes in front of the data, so a stored size below
        // that would mean they were left out.
        EXPECT_GE(stored, 12u) << "the encryption header is counted";
        EXPECT_EQ(raw.find("yyyy"), std::string::npos);
        // No handler was set, so this adds no member, as the list below confirms.
        page.writeDescriptor();
        EXPECT_TRUE(writer.close());
    }
    EXPECT_EQ(pythonList(m_dir.path(), "a.dwf", "secret"), "p\\R1.w2d 1000 1\nmanifest.xml 11 1\n");
}

TEST_F(PackageWriter, OneMemberAtATime)
{
    DwfWriter writer(String(path().c_str()), &m_manager, String(), ResourceHandlerRef(), 600);
    SectionDescriptor page(&writer, String("page"), String(), String(), String(), String("p"));
    ASSERT_TRUE(writer.openEntry(&page, String("p\\one"), String("r"), String("m")));
    // Refused because the first member is still open; that member is not disturbed and takes its
    // bytes on the next line.
    EXPECT_FALSE(writer.openEntry(&page, String("p\\two"), String("r"), String("m")));
    EXPECT_TRUE(writer.write("abc", 3));
    EXPECT_EQ(writer.entrySize(String("p\\one")), 0u) << "size known once closed";
    EXPECT_TRUE(writer.closeEntry());
    EXPECT_FALSE(writer.closeEntry());
    // Outside an open member there is nowhere for the bytes to go, so the write fails.
    EXPECT_FALSE(writer.write("abc", 3));
    EXPECT_EQ(writer.entrySize(String("p\\one")), 3u);
    EXPECT_FALSE(writer.openEntry(&page, String(), String("r"), String("m")));
}

// Many members written in an order unlike their names' order: each keeps its own record, a
// name written again takes the later member's, and a rejected member leaves no record.
TEST_F(PackageWriter, EveryMemberOfManyKeepsItsRecord)
{
    constexpr int kCount = 100;
    DwfWriter writer(String(path().c_str()), &m_manager, String(), ResourceHandlerRef(), 600);
    SectionDescriptor page(&writer, String("page"), String(), String(), String(), String("p"));
    auto name = [](int k) { return String(("p\\m" + std::to_string(k)).c_str()); };
    // Stops at the first step that fails, so a true result means the member was opened, written
    // and closed.
    auto add = [&](int k, size_t size) {
        const std::string bytes(size, 'x');
        return writer.openEntry(&page, name(k), String("r"), String("m")) &&
               writer.write(bytes.data(), static_cast<uint32_t>(bytes.size())) && writer.closeEntry();
    };
    for (int i = 0; i < kCount; ++i) {
        // 37 and 100 have no common factor, so k takes each value from 0 to 99 once, in the order
        // 0, 37, 74, 11 and so on.
        const int k = i * 37 % kCount;
        // A size of k + 1 is different for each member and never 0, so a mixed-up record shows,
        // and so does a missing one, for which entrySize gives 0.
        ASSERT_TRUE(add(k, static_cast<size_t>(k) + 1)) << k;
    }
    // Member 50 had 51 bytes the first time; from here on its name has to lead to the 500.
    ASSERT_TRUE(add(50, 500));
    ASSERT_TRUE(writer.openEntry(&page, name(kCount), String("r"), String("m")));
    EXPECT_TRUE(writer.rejectEntry());
    for (int k = 0; k < kCount; ++k)
        EXPECT_EQ(writer.entrySize(name(k)), k == 50 ? 500u : static_cast<uint32_t>(k) + 1) << k;
    EXPECT_EQ(writer.entrySize(name(kCount)), 0u);
    uint32_t stored = 0;
    EXPECT_TRUE(writer.readStoredEntry(name(kCount - 1), nullptr, stored));
    EXPECT_GT(stored, 0u);
    EXPECT_FALSE(writer.readStoredEntry(name(kCount), nullptr, stored));
    EXPECT_TRUE(writer.blankEntryName(name(0)));
    EXPECT_FALSE(writer.blankEntryName(name(kCount)));
}

// A member whose handler fails is taken out of the package and reported by its close; later
// members are still written.
TEST_F(PackageWriter, FailedMemberDoesNotBlockTheNext)
{
    ZIPTEST_REQUIRE_PEER("python3");
    ZIPTEST_REQUIRE_PEER("unzip");
    {
        DwfWriter writer(String(path().c_str()), &m_manager, String(), ResourceHandlerRef(), 600);
        SectionDescriptor page(&writer, String("page"), String(), String(), String(), String("p"));
        String member;
        // The file does not exist, so the handler fails. Its member name R1 is spent all the same,
        // which is why the next two are R2 and R3.
        ResourceHandlerRef missing(new FileResourceHandler(String(m_dir.file("none.w2d").c_str()), String("graphics"),
                                                           String("application/x-w2d")));
        EXPECT_FALSE(page.addResource(missing.Object(), member));
        // Writes 40000 bytes and then reports failure, so there is real data to take out of the
        // file again.
        ResourceHandlerRef failing(new BytesHandler(ziptest::sampleBytes(40000, 5), String("w2d"), true));
        EXPECT_FALSE(page.addResource(failing.Object(), member));
        EXPECT_EQ(writer.entrySize(String("p\\R2.w2d")), 0u) << "no record is kept";
        ResourceHandlerRef good(new BytesHandler("good", String("w2d")));
        EXPECT_TRUE(page.addResource(good.Object(), member));
        EXPECT_TRUE(writer.failed()) << "the package lacks two members";
        // The later success does not clear the failure: close reports it although the archive it
        // leaves can be read.
        EXPECT_FALSE(writer.close());
    }
    expectOnlyMember("p\\R3.w2d");
}

// Writes count zero bytes in large pieces.
class ZerosHandler : public ResourceHandler {
public:
    explicit ZerosHandler(uint64_t count)
        : ResourceHandler(String("w2d"), String("graphics"), String("application/x-test")), m_count(count)
    {
    }
    // Writes in pieces of 1 MiB so that a huge member needs little memory, and stops at the first
    // failed write. For 2^32 + 1 bytes that makes 4096 full pieces and a last one of a single
    // byte.
    bool write() override
    {
        std::unique_ptr<DwfResourceWriter> out(makeWriter());
        const std::string piece(1 << 20, '\0');
        for (uint64_t left = m_count; left > 0 && !out->failed();) {
            const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(left, piece.size()));
            out->write(static_cast<const void*>(piece.data()), n);
            left -= n;
        }
        return !out->failed();
    }

private:
    // 64 bits wide, as the count has to go beyond what 32 bits hold.
    uint64_t m_count;
};

// A member beyond what a zip entry can describe is taken out when it closes.
TEST_F(PackageWriter, MemberOverFourGigabytesIsRejected)
{
    ZIPTEST_REQUIRE_PEER("unzip");
    ZIPTEST_REQUIRE_PEER("python3");
    {
        DwfWriter writer(String(path().c_str()), &m_manager, String(), ResourceHandlerRef(), 600);
        SectionDescriptor page(&writer, String("page"), String(), String(), String(), String("p"));
        String member;
        // 4294967297 bytes, while the size field of a plain zip entry ends at 4294967295.
        ResourceHandlerRef huge(new ZerosHandler((uint64_t(1) << 32) + 1));
        EXPECT_FALSE(page.addResource(huge.Object(), member));
        ResourceHandlerRef good(new BytesHandler("good", String("w2d")));
        EXPECT_TRUE(page.addResource(good.Object(), member));
        EXPECT_FALSE(writer.close());
        EXPECT_TRUE(writer.failed());
    }
    // The rejected member used up R1.
    expectOnlyMember("p\\R2.w2d");
}

// close writes the descriptor members still due, so the package is whole whichever goes first.
TEST_F(PackageWriter, CloseWritesTheDescriptorsStillAlive)
{
    ZIPTEST_REQUIRE_PEER("python3");
    ZIPTEST_REQUIRE_PEER("unzip");
    {
        DwfWriter writer(String(path().c_str()), &m_manager, String(), ResourceHandlerRef(), 600);
        SectionDescriptor first(&writer, String("page"), String(), String(), String(), String("p"));
        SectionDescriptor second(&writer, String("page"), String(), String(), String(), String("q"));
        // Has no handler, so close finds nothing due for it and no member of "r" appears in the
        // lists below.
        SectionDescriptor bare(&writer, String("page"), String(), String(), String(), String("r"));
        first.setDescriptorHandler(ResourceHandlerRef(new BytesHandler("<p/>", String())));
        second.setDescriptorHandler(ResourceHandlerRef(new BytesHandler("<q/>", String())));
        // All three descriptors are alive here. They are destroyed after it but before the writer,
        // since locals go in reverse order, and must not write their members a second time.
        EXPECT_TRUE(writer.close());
        EXPECT_FALSE(writer.failed());
        EXPECT_TRUE(first.descriptorWritten());
        EXPECT_FALSE(first.writeDescriptor());
    }
    // A destructor cannot return anything, so its outcome is kept in a static and read afterwards.
    // 0 means that no descriptor was left when the writer went.
    EXPECT_EQ(DwfWriter::lastDestructionResult(), 0);
    EXPECT_EQ(m_manager.listed,
              (std::vector<std::string>{"p\\descriptor.xml graphics", "q\\descriptor.xml graphics"}));
    EXPECT_EQ(pythonList(m_dir.path(), "a.dwf"), "p\\descriptor.xml 4 0\nq\\descriptor.xml 4 0\nmanifest.xml 11 0\n");
    std::string out;
    EXPECT_EQ(ziptest::run(m_dir.path(), "unzip -t a.dwf", &out), 0) << out;
}

// A descriptor that outlives its writer writes nothing and touches no freed memory (the
// sanitizer build checks the latter).
TEST_F(PackageWriter, DescriptorOutlivingItsWriterIsCutLoose)
{
    ZIPTEST_REQUIRE_PEER("python3");
    // Declared outside the writer's block so that the descriptor is still there when the writer is
    // destroyed.
    std::unique_ptr<SectionDescriptor> page;
    {
        DwfWriter writer(String(path().c_str()), &m_manager, String(), ResourceHandlerRef(), 600);
        page.reset(new SectionDescriptor(&writer, String("page"), String(), String(), String(), String("p")));
        page->setDescriptorHandler(ResourceHandlerRef(new BytesHandler("<p/>", String())));
        EXPECT_FALSE(page->writerLost());
    }
    EXPECT_EQ(DwfWriter::lastDestructionResult(), DWF::DwfResult::DescriptorsOutstanding);
    EXPECT_TRUE(page->writerLost());
    // The pointer is cleared and not left dangling, which is what lets the calls below fail in
    // good order.
    EXPECT_EQ(page->writer(), nullptr);
    ResourceHandlerRef data(new BytesHandler("late", String("w2d")));
    String member;
    EXPECT_FALSE(page->addResource(data.Object(), member));
    EXPECT_FALSE(page->writeDescriptor());
    EXPECT_EQ(page->entrySize(String("p\\descriptor.xml")), 0u);
    page->setSourceObjectId(String("late"));
    // The destructor would normally write a descriptor member that is due; with the writer gone it
    // has to leave that alone.
    page.reset();
    EXPECT_EQ(pythonList(m_dir.path(), "a.dwf"), "p\\descriptor.xml 4 0\nmanifest.xml 11 0\n")
        << "the writer's close wrote the member still due";
}

// Bytes that never reach the disk fail the member and the package, manifest included.
TEST_F(PackageWriter, AFullDiskFailsTheMembersAndTheClose)
{
    // This Linux device opens like a file but fails each write as if the disk were full.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    DwfWriter writer(String("/dev/full"), &m_manager, String(), ResourceHandlerRef(), 600);
    {
        SectionDescriptor page(&writer, String("page"), String(), String(), String(), String("p"));
        ResourceHandlerRef data(new BytesHandler(std::string(100000, 'x'), String("w2d")));
        String member;
        // The failure has to show here, at the member it concerns, and not first at close.
        EXPECT_FALSE(page.addResource(data.Object(), member));
        page.setDescriptorHandler(ResourceHandlerRef(new BytesHandler("<page/>", String())));
        EXPECT_FALSE(page.writeDescriptor());
    }
    EXPECT_FALSE(writer.close());
    EXPECT_TRUE(writer.failed());
}

TEST_F(PackageWriter, FileHandlerCopiesTheFile)
{
    ZIPTEST_REQUIRE_PEER("python3");
    std::string content = ziptest::sampleBytes(5000, 3);
    ziptest::writeFile(m_dir.file("page.w2d"), content);
    {
        DwfWriter writer(String(path().c_str()), &m_manager, String(), ResourceHandlerRef(), 600);
        SectionDescriptor page(&writer, String("page"), String(), String(), String(), String("p"));
        ResourceHandlerRef file(new FileResourceHandler(String(m_dir.file("page.w2d").c_str()), String("graphics"),
                                                        String("application/x-w2d")));
        String member;
        ASSERT_TRUE(page.addResource(file.Object(), member));
        // The size counted is that of the unpacked data, so it equals the file's 5000 bytes.
        EXPECT_EQ(writer.entrySize(member), 5000u);
        EXPECT_TRUE(writer.close());
    }
    EXPECT_EQ(pythonList(m_dir.path(), "a.dwf"), "p\\R1.w2d 5000 0\nmanifest.xml 11 0\n");
}

TEST_F(PackageWriter, DescriptorWrittenOnce)
{
    DwfWriter writer(String(path().c_str()), &m_manager, String(), ResourceHandlerRef(), 600);
    {
        SectionDescriptor page(&writer, String("page"), String(), String(), String(), String("p"));
        // A call without a handler does not use up the one write: the call after the handler is
        // set still succeeds.
        EXPECT_FALSE(page.writeDescriptor()) << "no handler, no member";
        page.setDescriptorHandler(ResourceHandlerRef(new BytesHandler("<a/>", String())));
        // Ignored because a handler is already set. The size checked below tells them apart:
        // "<a/>" has 4 bytes, "<second/>" has 9.
        page.setDescriptorHandler(ResourceHandlerRef(new BytesHandler("<second/>", String())));
        EXPECT_TRUE(page.writeDescriptor());
        EXPECT_FALSE(page.writeDescriptor());
        EXPECT_EQ(writer.entrySize(String("p\\descriptor.xml")), 4u) << "the first handler stays";
    }
    EXPECT_EQ(m_manager.listed.size(), 1u) << "the destructor wrote none";
}

TEST_F(PackageWriter, SameDirectoryRegistersOnce)
{
    DwfWriter writer(String(path().c_str()), &m_manager, String(), ResourceHandlerRef(), 600);
    SectionDescriptor first(&writer, String("page"), String("one"), String(), String(), String("same"));
    // The manager refuses this second registration, but the constructor does not throw and the
    // descriptor stays usable.
    SectionDescriptor second(&writer, String("page"), String("two"), String(), String(), String("same"));
    EXPECT_EQ(m_manager.sections.size(), 1u);
    ResourceHandlerRef data(new BytesHandler("z", String()));
    String member;
    EXPECT_TRUE(second.addResource(data.Object(), member)) << "listed under the first registration";
    // Descriptors are counted one by one, not by directory.
    EXPECT_EQ(writer.liveDescriptors(), 2u);
}

TEST_F(PackageWriter, SourceObjectIdSetAfterRegistrationReachesTheManager)
{
    DwfWriter writer(String(path().c_str()), &m_manager, String(), ResourceHandlerRef(), 600);
    SectionDescriptor page(&writer, String("page"), String(), String(), String(), String("p"));
    // The section was registered with an empty objectId in the constructor, so the new one arrives
    // only if the writer passes the change on.
    page.setSourceObjectId(String("ABC"));
    EXPECT_EQ(m_manager.sections["p"], "ABC");
}

TEST_F(PackageWriter, ClosedSectionTakesNoResources)
{
    DwfWriter writer(String(path().c_str()), &m_manager, String(), ResourceHandlerRef(), 600);
    // Registers "p" with the manager, which is what makes the lookup by directory succeed.
    SectionDescriptor page(&writer, String("page"), String(), String("source.dwg"), String(), String("p"));
    ClosedSectionDescriptor* closed = nullptr;
    ASSERT_TRUE(writer.openClosedSectionByDirectory(String("p"), closed));
    ASSERT_NE(closed, nullptr);
    EXPECT_EQ(std::string(closed->directory().toUtf8()), "p");
    ResourceHandlerRef data(new BytesHandler("z", String()));
    String member;
    EXPECT_FALSE(closed->addResource(data.Object(), member));
    // The closed descriptor was handed over to the caller, who must delete it.
    delete closed;
    EXPECT_TRUE(m_manager.listed.empty());
    // An unknown directory also sets the pointer to null, so the address deleted just above does
    // not linger in it.
    EXPECT_FALSE(writer.openClosedSectionByDirectory(String("nowhere"), closed));
    EXPECT_EQ(closed, nullptr);
}

TEST_F(PackageWriter, BlankedNameKeepsPlaceAndSize)
{
    ZIPTEST_REQUIRE_PEER("python3");
    {
        DwfWriter writer(String(path().c_str()), &m_manager, String(), ResourceHandlerRef(), 600);
        SectionDescriptor page(&writer, String("page"), String(), String(), String(), String("p"));
        ResourceHandlerRef data(new BytesHandler("hello", String("w2d")));
        String member;
        ASSERT_TRUE(page.addResource(data.Object(), member));
        // The name is overwritten in place with as many spaces, so nothing behind it moves. It has
        // to change in the member's own header as well as in the directory, since Python refuses a
        // member whose two names differ.
        EXPECT_TRUE(writer.blankEntryName(member));
        EXPECT_FALSE(writer.blankEntryName(String("p\\unknown")));
        EXPECT_TRUE(writer.close());
    }
    // "p\R1.w2d" has 8 characters, hence 8 spaces.
    EXPECT_EQ(pythonList(m_dir.path(), "a.dwf"), std::string(8, ' ') + " 5 0\nmanifest.xml 11 0\n");
}

TEST_F(PackageWriter, NullWriterIsInvalidArgument)
{
    try {
        // The check has to come before the first use of the writer, since the constructor
        // registers the section through it.
        SectionDescriptor page(nullptr, String("page"), String(), String(), String(), String("p"));
        ADD_FAILURE();
    } catch (DWF::DwfResult::Enum e) {
        EXPECT_EQ(e, DWF::DwfResult::InvalidArgument);
    }
}

// One path with the title and extension expected from it.
struct Title_Case {
    const char* path;
    const char* title;
    const char* extension;
};

// The title is what follows the last separator, slash or backslash. The extension is what follows
// the last dot within the title, so the dot in "dir.d" does not count and "abc.tar.gz" gives "gz".
TEST(FileResourceHandler, TitleAndExtensionFromThePath)
{
    const Title_Case cases[] = {
        {"C:\\drawings\\abc.w2d", "abc.w2d", "w2d"},
        {"/tmp/drawings/abc.w2d", "abc.w2d", "w2d"},
        {"/tmp/dir.d/file", "file", ""},
        {"C:\\dir.d\\file", "file", ""},
        {"abc", "abc", ""},
        {"abc.tar.gz", "abc.tar.gz", "gz"},
    };
    for (const Title_Case& c : cases) {
        FileResourceHandler h(String(c.path), String("r"), String("m"));
        EXPECT_EQ(std::string(h.title().toUtf8()), c.title) << c.path;
        EXPECT_EQ(std::string(h.extension().toUtf8()), c.extension) << c.path;
    }
}

// Built without a target, the writer still accepts calls that have nothing to write and returns 1
// for them. The first real text fails with -2, seen as 4294967294 in the unsigned result.
TEST(ResourceWriter, FailureIsKept)
{
    DwfResourceWriter out(nullptr);
    EXPECT_EQ(out.write(static_cast<const void*>(nullptr), 3), 1u) << "no bytes, nothing to write";
    EXPECT_EQ(out.write(""), 1u);
    EXPECT_FALSE(out.failed());
    EXPECT_EQ(out.write("abc"), static_cast<uint32_t>(-2));
    EXPECT_TRUE(out.failed());
    // The return value speaks for this call alone, while failed keeps the earlier error. A caller
    // must therefore ask failed at the end and not rely on the last result.
    EXPECT_EQ(out.write(static_cast<const void*>(nullptr), 3), 1u);
    EXPECT_TRUE(out.failed());
}

// Building the handler and asking for its MIME type work without a writer; the missing writer
// shows as a thrown code once write is called.
TEST(XmlObjectResourceHandler, WithoutWriterIsOutOfMemory)
{
    DWFEPlot::XmlObjectResourceHandler handler(nullptr, String("descriptor"));
    EXPECT_EQ(std::string(handler.mime().toUtf8()), "text/xml");
    try {
        handler.write();
        ADD_FAILURE();
    } catch (DWF::DwfResult::Enum e) {
        EXPECT_EQ(e, DWF::DwfResult::OutOfMemory);
    }
}

} // namespace
