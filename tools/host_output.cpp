#include "tools/host_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

// The temporary file a signal handler removes; one at a time is made.
char g_pending[4096];
const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ};
struct sigaction g_previous[sizeof kStopSignals / sizeof kStopSignals[0]];
bool g_watching = false;

void removePendingAndStop(int signal)
{
    if (g_pending[0])
        ::unlink(g_pending);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void watchSignals(const std::string& path)
{
    if (path.size() >= sizeof g_pending)
        return;
    std::memcpy(g_pending, path.c_str(), path.size() + 1);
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
    if (!g_watching)
        return;
    for (size_t i = 0; i < sizeof kStopSignals / sizeof kStopSignals[0]; ++i)
        sigaction(kStopSignals[i], &g_previous[i], nullptr);
    g_pending[0] = 0;
    g_watching = false;
}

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

} // namespace

COutputFile::COutputFile(std::string target) : m_target(std::move(target)) {}

COutputFile::~COutputFile() { Discard(); }

bool COutputFile::Failed(int error)
{
    m_error = "cannot write " + m_target + ": " + std::strerror(error);
    Discard();
    return false;
}

void COutputFile::Discard()
{
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
    m_temporary.clear();
    unwatchSignals();
}

bool COutputFile::Create()
{
    struct stat st;
    if (m_target.empty() || m_target.back() == '/')
        return Failed(EISDIR);
    if (::stat(m_target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return Failed(EISDIR);
        m_mode = static_cast<int>(st.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        m_mode = static_cast<int>(0666 & ~mask);
    }
    std::string name = folderOf(m_target) + "/." + lastPart(m_target) + ".XXXXXX";
    const int fd = ::mkstemp(&name[0]);
    if (fd < 0)
        return Failed(errno);
    ::close(fd);
    m_temporary = name;
    watchSignals(m_temporary);
    return true;
}

bool COutputFile::Write(const std::string& bytes)
{
    const int fd = ::open(m_temporary.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return Failed(errno);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            ::close(fd);
            return Failed(error);
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return Failed(error);
    }
    return ::close(fd) == 0 || Failed(errno);
}

bool COutputFile::Commit()
{
    if (m_temporary.empty())
        return Failed(ENOENT);
    if (::chmod(m_temporary.c_str(), static_cast<mode_t>(m_mode)) != 0 ||
        ::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        return Failed(errno);
    m_temporary.clear();
    unwatchSignals();
    return true;
}
