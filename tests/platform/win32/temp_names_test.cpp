#include "platform/win32/temp_names.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sets TMPDIR for the test's length and puts the old value back.
class TmpDir {
public:
    explicit TmpDir(const char* value)
    {
        const char* old = std::getenv("TMPDIR");
        m_had = old != nullptr;
        if (old)
            m_old = old;
        if (value)
            setenv("TMPDIR", value, 1);
        else
            unsetenv("TMPDIR");
    }
    ~TmpDir()
    {
        if (m_had)
            setenv("TMPDIR", m_old.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

private:
    bool m_had = false;
    std::string m_old;
};

TEST(TempNames, UserTempFolderFollowsTmpdir)
{
    struct Case {
        const char* tmpdir;
        std::string folder;
    };
    const Case cases[] = {{nullptr, "/tmp"}, {"", "/tmp"}, {"/var/tmp", "/var/tmp"}, {"/var/tmp//", "/var/tmp"}, {"/", "/"}};
    for (const Case& c : cases) {
        TmpDir env(c.tmpdir);
        EXPECT_EQ(win32::UserTempFolder(), c.folder) << (c.tmpdir ? c.tmpdir : "(unset)");
    }
}

TEST(TempNames, GetTempPathSizesAndCopies)
{
    TmpDir env("/var/tmp");
    EXPECT_EQ(win32::GetTempPathA(0, nullptr), 10u) << "size needed, terminator included";
    char small[5] = "abcd";
    EXPECT_EQ(win32::GetTempPathA(sizeof small, small), 10u);
    EXPECT_STREQ(small, "abcd") << "a short buffer is left alone";
    char buffer[32];
    EXPECT_EQ(win32::GetTempPathA(sizeof buffer, buffer), 9u);
    EXPECT_STREQ(buffer, "/var/tmp/");
}

TEST(TempNames, PrivateFolderIsNewAndOwnerOnly)
{
    const std::string a = win32::CreatePrivateTempFolder("dwf");
    const std::string b = win32::CreatePrivateTempFolder("dwf");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind(win32::UserTempFolder() + "/dwf", 0), 0u) << a;
    struct stat st;
    ASSERT_EQ(stat(a.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    rmdir(a.c_str());
    rmdir(b.c_str());
    EXPECT_EQ(win32::CreatePrivateTempFolder("a/b"), "") << "a prefix may not reach into another folder";
    EXPECT_EQ(win32::CreatePrivateTempFolder(nullptr), "");
}

TEST(TempNames, TempFileIsNewEmptyAndOwnerOnly)
{
    const std::string a = win32::CreateTempFile("dwf", ".w2d");
    const std::string b = win32::CreateTempFile("dwf", ".w2d");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind(win32::UserTempFolder() + "/dwf", 0), 0u) << a;
    EXPECT_EQ(a.substr(a.size() - 4), ".w2d");
    struct stat st;
    ASSERT_EQ(stat(a.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    unlink(a.c_str());
    unlink(b.c_str());
    const std::string plain = win32::CreateTempFile("tsd", "");
    ASSERT_FALSE(plain.empty());
    unlink(plain.c_str());
    EXPECT_EQ(win32::CreateTempFile("a/b", ""), "");
    EXPECT_EQ(win32::CreateTempFile("dwg", "/x"), "");
    EXPECT_EQ(win32::CreateTempFile(nullptr, ""), "");
}

} // namespace
