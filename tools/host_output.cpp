/*
 * Replaces a file through a temporary one, in the order Create, Write, Commit. Create settles the
 * real target, its mode and the place of the temporary file; Write fills that file and flushes it
 * to the disk; Commit renames it or copies it into a target opened in place. Failures pass through
 * Failed, which keeps the message and discards the work. Between Create and Commit or Discard,
 * file-wide state names the temporary file and its lock for the signal handler, so one output at a
 * time can be watched.
 */
#include "tools/host_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <vector>

namespace {

// The temporary file and its lock, which a signal handler removes; one at a time is made.
char g_pending[PATH_MAX];
// Plain arrays, because a signal handler can interrupt the program anywhere and must not depend on
// a std::string that may be changing or on the heap.
char g_pendingLock[PATH_MAX];
const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ};
// The actions found before watching began, at the same index as in kStopSignals.
struct sigaction g_previous[sizeof kStopSignals / sizeof kStopSignals[0]];
bool g_watching = false;

constexpr int kMostLinks = 40; // as the system follows them
constexpr size_t kCopyStep = 64 * 1024;

// Uses only calls permitted in a signal handler. Restoring the default action and raising the
// signal again makes the process end by that signal, so its parent sees the true cause and not a
// normal exit.
void removePendingAndStop(int signal)
{
    if (g_pending[0])
        ::unlink(g_pending);
    if (g_pendingLock[0])
        ::unlink(g_pendingLock);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void watchSignals(const std::string& path, const std::string& lock)
{
    // A lock path that does not fit leaves the signals unwatched; the write itself goes on.
    if (lock.size() >= sizeof g_pendingLock)
        return;
    // Both names are in place before the first handler is installed, so a signal that arrives in
    // between finds them complete.
    std::memcpy(g_pending, path.c_str(), path.size() + 1);
    std::memcpy(g_pendingLock, lock.c_str(), lock.size() + 1);
    for (size_t i = 0; i < sizeof kStopSignals / sizeof kStopSignals[0]; ++i) {
        struct sigaction action {};
        action.sa_handler = removePendingAndStop;
        sigemptyset(&action.sa_mask);
        sigaction(kStopSignals[i], &action, &g_previous[i]);
        // A signal the caller chose to ignore stays ignored.
        if (g_previous[i].sa_handler == SIG_IGN)
            sigaction(kStopSignals[i], &g_previous[i], nullptr);
    }
    g_watching = true;
}

void unwatchSignals()
{
    // Discard comes here also when Create failed early or after a Commit; without the flag,
    // actions that were not saved for this write would be put back.
    if (!g_watching)
        return;
    for (size_t i = 0; i < sizeof kStopSignals / sizeof kStopSignals[0]; ++i)
        sigaction(kStopSignals[i], &g_previous[i], nullptr);
    g_pending[0] = 0;
    g_pendingLock[0] = 0;
    g_watching = false;
}

// "a/b" gives "a", "/b" gives "/" and "b" gives ".", so a slash and a name can be appended to the
// result.
std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string lastPart(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows path through its links to the file they name, which need not exist; 0, or why not.
int followLinks(std::string& path)
{
    // Follows up to 40 links; the last round may only find that the fortieth led to something that
    // is no link. A ring of links ends in ELOOP.
    for (int hops = 0; hops <= kMostLinks; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0)
            return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(st.st_mode))
            return 0;
        char link[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), link, sizeof link);
        if (n < 0)
            return errno;
        // readlink cuts a long name without an error, so a full buffer may hold only part of it.
        if (static_cast<size_t>(n) == sizeof link)
            return ENAMETOOLONG;
        const std::string named(link, static_cast<size_t>(n));
        // A relative link counts from the folder of the link, not from the current one: "a/l"
        // naming "x" leads to "a/x".
        path = named[0] == '/' ? named : folderOf(path) + "/" + named;
    }
    return ELOOP;
}

// Writes all of bytes to fd; 0, or why not.
int writeAll(int fd, const char* bytes, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes nothing is treated as a full disk; trying again could loop forever.
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        done += static_cast<size_t>(n);
    }
    return 0;
}

} // namespace

COutputFile::COutputFile(std::string target) : m_target(std::move(target)) {}

COutputFile::~COutputFile() { Discard(); }

// Takes the error as a number because the cleanup in Discard may change errno. The result is false
// in every case, so callers can return it directly.
bool COutputFile::Failed(int error, const std::string& where)
{
    m_error = "cannot write " + m_target + ": " + (where.empty() ? "" : where + ": ") + std::strerror(error);
    Discard();
    return false;
}

void COutputFile::Discard()
{
    m_temporary.Remove();
    if (m_inPlace >= 0)
        ::close(m_inPlace);
    // Marks the descriptor as closed, so a second Discard, as from the destructor, does not close
    // a number that may since belong to another file.
    m_inPlace = -1;
    unwatchSignals();
}

bool COutputFile::Create()
{
    if (m_target.empty() || m_target.back() == '/')
        return Failed(EISDIR);
    m_final = m_target;
    if (const int error = followLinks(m_final))
        return Failed(error);
    if (m_final.back() == '/')
        return Failed(EISDIR);
    struct stat st;
    if (::stat(m_final.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return Failed(EISDIR);
        if (!S_ISREG(st.st_mode)) {
            // Opened now, so a refusal is told before the work is done. O_NOCTTY keeps a terminal
            // device from becoming the controlling terminal.
            m_inPlace = ::open(m_final.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (m_inPlace < 0)
                return Failed(errno);
        }
        m_mode = static_cast<int>(st.st_mode & 07777);
    } else {
        // The mask can only be read by setting it, hence the two calls. With a mask of 022 a new
        // file gets 0666 without those bits, which is 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        m_mode = static_cast<int>(0666 & ~mask);
    }
    // A target written in place may lie in a folder of others (a device): its bytes wait in
    // the user's temporary folder.
    const std::string& made = m_inPlace >= 0
                                  ? m_temporary.Create("tsf_host-out", "")
                                  : m_temporary.CreateIn(folderOf(m_final), ("." + lastPart(m_final) + ".").c_str(), "");
    if (made.empty()) {
        // Saved first, because building the message calls functions that may change errno.
        const int error = errno;
        return Failed(error, m_inPlace >= 0 ? "the temporary folder " + win32::UserTempFolder() : "");
    }
    watchSignals(made, m_temporary.LockPath());
    return true;
}

bool COutputFile::Write(const std::string& bytes)
{
    // O_TRUNC makes a second Write replace the first one's bytes, not leave a longer tail behind.
    const int fd = ::open(TemporaryPath().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return Failed(errno);
    int error = writeAll(fd, bytes.data(), bytes.size());
    // The bytes must be on the disk before Commit renames the file; otherwise a crash could leave
    // the target's name on an incomplete file.
    if (!error && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && !error)
        error = errno;
    return !error || Failed(error);
}

bool COutputFile::CopyInPlace()
{
    const int from = ::open(TemporaryPath().c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0)
        return Failed(errno);
    std::vector<char> step(kCopyStep);
    int error = 0;
    for (;;) {
        const ssize_t n = ::read(from, step.data(), step.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : 0;
            break;
        }
        if ((error = writeAll(m_inPlace, step.data(), static_cast<size_t>(n))) != 0)
            break;
    }
    ::close(from);
    // Cleared before closing, so that Failed, which runs Discard, does not close it again. The
    // result of close still counts, since a late write error may show only there.
    const int target = m_inPlace;
    m_inPlace = -1;
    if (::close(target) != 0 && !error)
        error = errno;
    return !error || Failed(error);
}

bool COutputFile::Commit()
{
    if (TemporaryPath().empty())
        return Failed(ENOENT);
    // On the rename path the mode is set first, so the target's name does not appear with the
    // temporary file's mode.
    if (m_inPlace >= 0) {
        if (!CopyInPlace())
            return false;
    } else if (::chmod(TemporaryPath().c_str(), static_cast<mode_t>(m_mode)) != 0 ||
               ::rename(TemporaryPath().c_str(), m_final.c_str()) != 0) {
        return Failed(errno);
    }
    // Renamed away or copied: the file is gone or goes, then its lock.
    unwatchSignals();
    m_temporary.Remove();
    return true;
}
