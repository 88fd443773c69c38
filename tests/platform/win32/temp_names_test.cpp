/*
 * Checks the temporary folder lookup, the making of private files and folders, and the lock files
 * that tell live owners from dead ones. The tests run in a folder of their own by pointing TMPDIR
 * at it, and children made by fork inherit that setting. Making a file also sweeps away leftovers
 * whose lock nobody holds, so many tests plant names, make one more file and compare the sorted
 * listing. Killed and competing child processes cover what happens when an owner dies halfway or
 * sweeps while others create.
 */
#include "platform/win32/temp_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Sets TMPDIR for the test's length and puts the old value back.
class TmpDir {
public:
    // A null value unsets the variable, which is a different case from setting it to an empty
    // string.
    explicit TmpDir(const char* value)
    {
        const char* old = std::getenv("TMPDIR");
        // Kept apart from the text, so that a variable once set to "" comes back as empty and not
        // as unset.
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
    // Unset and empty both fall back to /tmp. Trailing slashes are dropped, "/var/tmp//" giving
    // "/var/tmp", but a lone "/" stays because it is the root itself.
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
    // On success the count leaves the terminator out: "/var/tmp/" has 9 characters, while the size
    // asked for above was 10.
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
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(a.rfind(win32::UserTempFolder() + "/dwf", 0), 0u) << a;
    struct stat st;
    ASSERT_EQ(stat(a.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask keeps the permission bits and drops the file type that st_mode also carries.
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

// A private folder as the user's temporary folder while it lives.
class OwnTempFolder {
public:
    // The order of the members matters: m_path is made first, under the temporary folder in force
    // until then, and only afterwards does m_env point TMPDIR at it. On the way out the destructor
    // body empties the folder before m_env restores the old value.
    OwnTempFolder() : m_path(win32::CreatePrivateTempFolder("owned-test-")), m_env(m_path.c_str()) {}
    ~OwnTempFolder()
    {
        // names() returns a finished list, so entries can be removed while looping over it. remove
        // takes files and empty folders, and deletes a link rather than its target; rmdir then
        // needs the folder to be empty.
        for (const std::string& name : names())
            remove((m_path + "/" + name).c_str());
        rmdir(m_path.c_str());
    }
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        if (DIR* dir = opendir(m_path.c_str())) {
            while (const dirent* e = readdir(dir))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    out.push_back(e->d_name);
            closedir(dir);
        }
        // readdir promises no order, and the tests compare with lists written in sorted order. A
        // file sorts before its own lock, since "x" is a prefix of "x.lock".
        std::sort(out.begin(), out.end());
        return out;
    }
    // Makes an empty file and closes it at once; no lock is taken, so a planted ".lock" looks like
    // one whose owner has gone.
    void touch(const std::string& name) const { close(open(file(name).c_str(), O_CREAT | O_WRONLY, 0600)); }

private:
    std::string m_path;
    TmpDir m_env;
};

// Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole text comes back.
std::string lastPart(const std::string& path) { return path.substr(path.rfind('/') + 1); }

TEST(OwnedTempFile, HoldsItsLockAndRemovesBoth)
{
    OwnTempFolder folder;
    win32::OwnedTempFile file;
    const std::string path = file.Create("tsd", "");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(file.Path(), path);
    const std::string name = lastPart(path);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{name, name + ".lock"}));
    EXPECT_EQ(win32::TakeTempLock(path + ".lock", false), -1) << "held while the file is owned";
    EXPECT_EQ(win32::TakeTempLock(path + ".lock", true), -1) << "never made twice";

    // A second file of the same kind leaves the live one alone.
    {
        win32::OwnedTempFile other;
        // This Create sweeps the folder as well, and must pass over the first file because its
        // lock is held. Two files with a lock each make the 4 names.
        ASSERT_FALSE(other.Create("tsd", "").empty());
        EXPECT_EQ(folder.names().size(), 4u);
    }
    // The inner owner's destructor has removed its own pair and nothing else.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{name, name + ".lock"}));
    file.Remove();
    EXPECT_EQ(file.Path(), "");
    EXPECT_EQ(folder.names(), std::vector<std::string>{});
}

// What lies in the temporary folder when a file of prefix "dwf" and suffix ".w2d" is made,
// and whether it is gone afterwards.
struct LeftoverCase {
    // Also becomes the test's name, so it must be unique and hold only characters GoogleTest
    // accepts there.
    const char* name;
    std::vector<std::string> files;   // made empty
    std::vector<std::string> folders; // made empty
    // Each pair is the link's name, then the name it points to, both inside the test's folder.
    std::vector<std::pair<std::string, std::string>> links;
    // Written in sorted order, as names() returns it, and without the new file and its lock.
    std::vector<std::string> left;
};

class Leftovers : public ::testing::TestWithParam<LeftoverCase> {};

TEST_P(Leftovers, OnlyThoseWhoseLockProvesTheOwnerGone)
{
    OwnTempFolder folder;
    const LeftoverCase& c = GetParam();
    for (const std::string& f : c.files)
        folder.touch(f);
    for (const std::string& d : c.folders)
        mkdir(folder.file(d).c_str(), 0700);
    for (const auto& link : c.links)
        ASSERT_EQ(symlink(folder.file(link.second).c_str(), folder.file(link.first).c_str()), 0);
    {
        win32::OwnedTempFile made;
        // Making the file triggers the sweep that is being tested; everything planted must be in
        // place before this.
        ASSERT_FALSE(made.Create("dwf", ".w2d").empty());
        std::vector<std::string> left = folder.names();
        // The new file has an unpredictable name. Its lock begins with the same name, so one
        // prefix test drops both and leaves just the planted entries.
        left.erase(std::remove_if(left.begin(), left.end(),
                                  [&](const std::string& n) { return n.rfind(lastPart(made.Path()), 0) == 0; }),
                   left.end());
        EXPECT_EQ(left, c.left);
    }
}

INSTANTIATE_TEST_SUITE_P(
    OwnedTempFile, Leftovers,
    ::testing::Values(
        LeftoverCase{"OwnerGone", {"dwfAbc123.w2d", "dwfAbc123.w2d.lock"}, {}, {}, {}},
        LeftoverCase{"LockWithoutFile", {"dwfAbc123.w2d.lock"}, {}, {}, {}},
        LeftoverCase{"NoLockStays", {"dwfAbc123.w2d", "dwfXyz789.w2d", "tsdAbc123"}, {}, {}, {"dwfAbc123.w2d", "dwfXyz789.w2d", "tsdAbc123"}},
        LeftoverCase{"OtherSuffixOrLengthStays",
                     {"dwfAbc123.tmp", "dwfAbc123.tmp.lock", "dwfAbc1234.w2d", "dwfAbc1234.w2d.lock"},
                     {},
                     {},
                     {"dwfAbc123.tmp", "dwfAbc123.tmp.lock", "dwfAbc1234.w2d", "dwfAbc1234.w2d.lock"}},
        LeftoverCase{"ReadersFolderStays", {"dwfAbc123.lock"}, {"dwfAbc123"}, {}, {"dwfAbc123", "dwfAbc123.lock"}},
        LeftoverCase{"FolderUnderAFileNameKeepsItsLock", {"dwfAbc123.w2d.lock"}, {"dwfAbc123.w2d"}, {}, {"dwfAbc123.w2d", "dwfAbc123.w2d.lock"}},
        LeftoverCase{"LinkedLockStays",
                     {"target", "dwfAbc123.w2d"},
                     {},
                     {{"dwfAbc123.w2d.lock", "target"}},
                     {"dwfAbc123.w2d", "dwfAbc123.w2d.lock", "target"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A lock another owner holds keeps its file, even when that owner is this process.
TEST(OwnedTempFile, HeldLockKeepsItsFile)
{
    OwnTempFolder folder;
    folder.touch("dwfAbc123.w2d");
    // Makes the lock file and holds it through the returned descriptor. The sweep in Create runs
    // in this same process, so the lock must also conflict between two descriptors of one process.
    const int held = win32::TakeTempLock(folder.file("dwfAbc123.w2d.lock"), true);
    ASSERT_GE(held, 0);
    {
        win32::OwnedTempFile made;
        ASSERT_FALSE(made.Create("dwf", ".w2d").empty());
    }
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"dwfAbc123.w2d", "dwfAbc123.w2d.lock"}));
    // Closed only after the listing is compared; letting go earlier would turn the pair into
    // leftovers that a sweep may take.
    close(held);
}

// An owner killed while it holds its file: the next one made removes it.
TEST(OwnedTempFile, KilledOwnersFileGoesWithTheNext)
{
    OwnTempFolder folder;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        static win32::OwnedTempFile left;
        // _exit runs no destructors, so file and lock stay on disk while the system releases the
        // lock itself with the process. It also keeps the child from returning into the test
        // runner and from deleting the parent's folder. The exit code carries the result, because
        // a failed check in the child would not reach the parent.
        _exit(left.Create("tsd", "").empty() ? 1 : 0);
    }
    int status = 0;
    // The lock is free only once the child has ended, so the next Create has to come after this
    // wait.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(folder.names().size(), 2u) << "the child left its file and lock";
    win32::OwnedTempFile next;
    // Its sweep finds the child's lock unheld and removes that pair, leaving just the new file and
    // its lock.
    const std::string path = next.Create("tsd", "");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(folder.names(), (std::vector<std::string>{lastPart(path), lastPart(path) + ".lock"}));
}

// An owner killed at each step of making and removing its item: whatever it leaves carries a
// lock, and one sweep removes all of it.
struct KillCase {
    const char* name;
    win32::TempItemKind kind;
    win32::TempStep step;
};

// Set in the child after the fork, so the parent's copy is untouched and the parent is never
// killed.
win32::TempStep g_killAt;

// Called at each step of making and removing. SIGKILL cannot be caught, so no cleanup runs and the
// disk stays exactly as it was at that step.
void killAtStep(win32::TempStep reached)
{
    if (reached == g_killAt)
        std::raise(SIGKILL);
}

// The sweep hands over an open folder and a name in it. A plain unlink fails on a folder, so the
// second call tries again as a folder, which must be empty.
void removeAny(int folder, const char* name)
{
    if (::unlinkat(folder, name, 0) != 0)
        ::unlinkat(folder, name, AT_REMOVEDIR);
}

class KilledOwner : public ::testing::TestWithParam<KillCase> {};

TEST_P(KilledOwner, LeavesNothingWithoutALock)
{
    OwnTempFolder folder;
    const KillCase& c = GetParam();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        g_killAt = c.step;
        win32::SetTempStepHook(killAtStep);
        // A file is made and removed, so all five steps can be reached. A folder is only made,
        // which is why its cases stop at ItemMade.
        if (c.kind == win32::TempItemKind::File) {
            win32::OwnedTempFile file;
            file.Create("tsd", "", false);
            file.Remove();
        } else {
            std::string path;
            win32::CreateLockedTempItem(folder.path(), "dwf", "", c.kind, path);
        }
        // Reached only if the hook never fired; the parent then sees a normal exit instead of
        // SIGKILL and the test fails.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the owner never reached its step";
    const std::vector<std::string> left = folder.names();
    for (const std::string& name : left) {
        const bool isLock = name.size() > 5 && name.compare(name.size() - 5, 5, ".lock") == 0;
        // Only one direction is checked: a lock without its item is allowed, as after LockMade,
        // but an item without a lock could never be recognised as abandoned.
        if (!isLock) {
            EXPECT_NE(std::find(left.begin(), left.end(), name + ".lock"), left.end()) << name << " has no lock";
        }
    }
    // The prefix must be the one the child used for that kind, "tsd" for files and "dwf" for
    // folders. The child is dead, so no lock is held and one sweep has to empty the folder.
    win32::RemoveAbandonedTempItems(folder.path(), c.kind == win32::TempItemKind::File ? "tsd" : "dwf", "", removeAny);
    EXPECT_EQ(folder.names(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    OwnedTempFile, KilledOwner,
    ::testing::Values(KillCase{"FileLockMade", win32::TempItemKind::File, win32::TempStep::LockMade},
                      KillCase{"FileLockTaken", win32::TempItemKind::File, win32::TempStep::LockTaken},
                      KillCase{"FileMade", win32::TempItemKind::File, win32::TempStep::ItemMade},
                      KillCase{"FileRemoved", win32::TempItemKind::File, win32::TempStep::ItemRemoved},
                      KillCase{"FileLockRemoved", win32::TempItemKind::File, win32::TempStep::LockRemoved},
                      KillCase{"FolderLockMade", win32::TempItemKind::Folder, win32::TempStep::LockMade},
                      KillCase{"FolderLockTaken", win32::TempItemKind::Folder, win32::TempStep::LockTaken},
                      KillCase{"FolderMade", win32::TempItemKind::Folder, win32::TempStep::ItemMade}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OwnedTempFile, MadeInAFolderOfItsOwnOrSaysWhyNot)
{
    OwnTempFolder folder;
    const std::string beside = folder.file("out");
    ASSERT_EQ(mkdir(beside.c_str(), 0700), 0);
    win32::OwnedTempFile file;
    const std::string path = file.CreateIn(beside, ".o.dwf.", "");
    ASSERT_FALSE(path.empty());
    // The file must lie in the folder that was passed in, although TMPDIR points at its parent.
    EXPECT_EQ(path.rfind(beside + "/.o.dwf.", 0), 0u) << path;
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(win32::TakeTempLock(file.LockPath(), false), -1) << "held while the file is owned";
    file.Remove();
    // rmdir succeeds only on an empty folder, so this one call proves that both entries went.
    EXPECT_EQ(rmdir(beside.c_str()), 0) << "the file and its lock are gone";

    // Cleared so that a value left by an earlier call cannot pass for the reason of this failure.
    errno = 0;
    EXPECT_EQ(file.CreateIn(folder.file("missing"), "tsd", ""), "");
    EXPECT_EQ(errno, ENOENT);
    // The folder exists here, so the refusal comes from the slash in the prefix and reads EINVAL,
    // not ENOENT.
    EXPECT_EQ(file.CreateIn(folder.path(), "a/b", ""), "");
    EXPECT_EQ(errno, EINVAL);
    EXPECT_TRUE(folder.names().empty()) << "a failure leaves no lock";
}

// Owners that make their files while the others sweep: none loses its own file, however the
// making and the sweeping interleave.
TEST(OwnedTempFile, MadeWhileOthersSweepIsKept)
{
    OwnTempFolder folder;
    constexpr int kOwners = 8;
    std::vector<pid_t> owners;
    for (int i = 0; i < kOwners; ++i) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Eight owners with 1000 rounds each give 8000 makings. Every round makes a new owner
            // whose destructor removes the pair at the end, so making, sweeping and removing keep
            // overlapping across the processes.
            for (int round = 0; round < 1000; ++round) {
                win32::OwnedTempFile made;
                const std::string path = made.Create("tsd", "");
                struct stat st;
                if (path.empty())
                    _exit(2);
                // Checked while made still owns the pair; a missing file or lock means another
                // process swept it. Code 1 stands for that loss and code 2 for a file that could
                // not be made at all.
                if (::stat(path.c_str(), &st) != 0 || ::stat((path + ".lock").c_str(), &st) != 0)
                    _exit(1);
            }
            // The last made has already gone out of scope, so its pair is removed before the
            // process ends.
            _exit(0);
        }
        owners.push_back(child);
    }
    for (pid_t child : owners) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "an owner lost its file";
    }
    EXPECT_TRUE(folder.names().empty());
}

} // namespace
