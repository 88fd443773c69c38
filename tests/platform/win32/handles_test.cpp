/*
 * Checks the Windows-style file calls and their handles against real files. The fixture gives
 * every test a new private folder, and its helpers read and write files through the standard
 * library, so the calls under test are not used to check themselves. The tests cover creating,
 * opening, seeking, reading and closing, and what is refused: existing names, stale handles,
 * handles of another kind and bad arguments.
 */
#include "platform/win32/handles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/win32/sync.h"
#include "platform/win32/temp_names.h"

namespace {

using namespace win32;

class FileHandles : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = CreatePrivateTempFolder("handles-test-");
        ASSERT_FALSE(m_dir.empty());
    }
    void TearDown() override
    {
        // The result is looked at and dropped on purpose: a folder that cannot be removed does not
        // fail the test.
        if (std::system(("rm -rf '" + m_dir + "'").c_str()) != 0) {
        }
    }
    std::string path(const std::string& name) const { return m_dir + "/" + name; }
    // A file that cannot be opened also gives an empty string, so callers that must tell the two
    // apart need another check.
    static std::string contents(const std::string& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    // The stream is a temporary, so the file is written out and closed when the statement ends.
    static void put(const std::string& p, const std::string& bytes)
    {
        std::ofstream(p, std::ios::binary) << bytes;
    }

    std::string m_dir;
};

TEST_F(FileHandles, CreateNewWritesAPrivateFileAndRefusesAnExistingName)
{
    HANDLE h = CreateFileA(path("new").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(h, "abcdef", 6, &written, nullptr));
    EXPECT_EQ(written, 6u);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(contents(path("new")), "abcdef");
    struct stat st;
    ASSERT_EQ(stat(path("new").c_str(), &st), 0);
    // Read and write for the owner and nothing for others; the mask drops the file type bits.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_EQ(CreateFileA(path("new").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
    // Read straight after the refused call, before another call can replace the error.
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(contents(path("new")), "abcdef") << "a refused create must leave the file alone";
}

// The link itself takes up the name, so creating must fail, and the file it points to must keep
// its contents.
TEST_F(FileHandles, CreateNewDoesNotFollowALink)
{
    put(path("target"), "keep");
    ASSERT_EQ(symlink(path("target").c_str(), path("link").c_str()), 0);
    EXPECT_EQ(CreateFileA(path("link").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(contents(path("target")), "keep");
}

TEST_F(FileHandles, DispositionsOnMissingAndExistingFiles)
{
    struct Case {
        DWORD disposition;
        bool exists;
        bool opens;
        std::string after; // contents after opening for writing and closing
    };
    // Each disposition is tried on a missing and an existing file. The creating and truncating
    // ones that succeed leave an empty file, the others keep "old", and 99, which is no
    // disposition, must leave the file alone.
    const Case cases[] = {
        {OPEN_EXISTING, false, false, ""},  {OPEN_EXISTING, true, true, "old"},
        {CREATE_ALWAYS, false, true, ""},   {CREATE_ALWAYS, true, true, ""},
        {OPEN_ALWAYS, false, true, ""},     {OPEN_ALWAYS, true, true, "old"},
        {TRUNCATE_EXISTING, false, false, ""}, {TRUNCATE_EXISTING, true, true, ""},
        {CREATE_NEW, false, true, ""},      {CREATE_NEW, true, false, "old"},
        {99, true, false, "old"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A name of its own for each case keeps a file left by one from deciding the next.
        const std::string p = path("d" + std::to_string(n++));
        if (c.exists)
            put(p, "old");
        HANDLE h = CreateFileA(p.c_str(), GENERIC_WRITE, 0, nullptr, c.disposition, 0, nullptr);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << "disposition " << c.disposition << " exists " << c.exists;
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        // Skipped where the file was missing and the open was refused, as there is no file to
        // compare.
        if (c.exists || c.opens) {
            EXPECT_EQ(contents(p), c.after) << "disposition " << c.disposition;
        }
    }
}

TEST_F(FileHandles, ReadsSeeksAndReportsTheEnd)
{
    put(path("data"), "0123456789");
    HANDLE h = CreateFileA(path("data").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    struct Step {
        LONG distance;
        DWORD method;
        DWORD position; // INVALID_SET_FILE_POINTER: refused
        DWORD want;
        std::string got;
    };
    // The steps share one handle, so each starts where the last read ended. The first seeks to 4
    // and reads 3 bytes, leaving the pointer at 7; the second goes back 2 to 5 and reads "56". The
    // third asks for 10 bytes from 7 and gets the 3 that are left.
    const Step steps[] = {
        {4, FILE_BEGIN, 4, 3, "456"},
        {-2, FILE_CURRENT, 5, 2, "56"},
        {-3, FILE_END, 7, 10, "789"},
        {0, FILE_CURRENT, 10, 5, ""},
        {-11, FILE_END, INVALID_SET_FILE_POINTER, 1, ""}, // before the start: refused, pointer stays at 10
        {20, FILE_BEGIN, 20, 4, ""},                     // past the end: allowed, reads nothing
    };
    for (const Step& s : steps) {
        EXPECT_EQ(SetFilePointer(h, s.distance, nullptr, s.method), s.position) << s.distance << "/" << s.method;
        char buffer[16] = {};
        // A count that no step expects, so a call that leaves it unset is noticed.
        DWORD read = 99;
        // Reading at or past the end succeeds with a count of 0; it is not an error.
        EXPECT_TRUE(ReadFile(h, buffer, s.want, &read, nullptr));
        EXPECT_EQ(std::string(buffer, read), s.got) << s.distance << "/" << s.method;
    }
    LONG high = 0;
    // With a pointer for the high half, the distance and the new position are 64 bits wide, and
    // the high half comes back through it.
    EXPECT_EQ(SetFilePointer(h, 2, &high, FILE_BEGIN), 2u);
    EXPECT_EQ(high, 0);
    EXPECT_TRUE(CloseHandle(h));
}

TEST_F(FileHandles, StaleAndWrongHandlesAreRefused)
{
    put(path("data"), "x");
    HANDLE h = CreateFileA(path("data").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(CloseHandle(h));
    char c;
    // Starts at a value other than 0 to show that a failed read clears the count.
    DWORD read = 7;
    EXPECT_FALSE(ReadFile(h, &c, 1, &read, nullptr));
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(CloseHandle(nullptr));
    EXPECT_EQ(SetFilePointer(INVALID_HANDLE_VALUE, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);

    // Events and files are closed by the same call, so a live handle of the wrong kind has to be
    // told apart from a file when reading.
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    EXPECT_FALSE(ReadFile(event, &c, 1, &read, nullptr)) << "an event is not a file";
    EXPECT_TRUE(CloseHandle(event));
}

TEST_F(FileHandles, BadArgumentsAreRefused)
{
    EXPECT_EQ(CreateFileA(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateFileA("", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateFileA(m_dir.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE)
        << "a folder is not a file";
    // An access of 0 asks for neither reading nor writing and is refused even where the
    // disposition would create the file.
    EXPECT_EQ(CreateFileA(path("x").c_str(), 0, 0, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
}

} // namespace
