/*
 * Opens a path, decides from its first bytes what it holds and wraps it as the data object the
 * filter reads. Problems with the input are recorded in m_look, while Open itself returns false
 * only when no data object could be made. A regular file keeps its stream; for another kind of
 * file Copy swaps the stream for one on a temporary copy, or for null when that fails.
 */
#include "tools/host_input.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "engine/DataObject.h"
#include "platform/com/FileStream.h"
#include "platform/com/WideText.h"

namespace {

// The most of an input that is not a regular file the driver copies: as much as a package
// can hold without zip64 records, which the filter does not read.
const unsigned long long kMostCopied = 0xFFFFFFFFull;

// An InputLook that carries the cause in words, for the places where reading fails before or after
// the header is looked at.
diagnosis::InputLook unreadable(std::string cause) { return {diagnosis::InputKind::Unreadable, std::move(cause)}; }

} // namespace

CHostInput::~CHostInput()
{
    if (m_data)
        m_data->Release();
}

bool CHostInput::Open(const std::string& path)
{
    m_readPath = path;
    IStream* stream = nullptr;
    unsigned char first[12] = {};
    ULONG got = 0;
    struct stat st;
    // Each test relies on the one before it: the stream is opened only for a path that exists and
    // is no folder, and the header is judged only after a read that succeeded.
    if (::stat(path.c_str(), &st) != 0)
        m_look = unreadable(errno == ENOENT ? "no such file" : std::strerror(errno));
    else if (S_ISDIR(st.st_mode))
        m_look = unreadable("a folder, not a drawing");
    else if (FAILED(CreateStreamOnFile(path.c_str(), &stream)))
        m_look = unreadable(std::strerror(errno));
    else if (FAILED(stream->Read(first, sizeof first, &got)))
        m_look = unreadable(std::strerror(EIO));
    else
        m_look = diagnosis::LookAtHeader(first, got);

    // A stream exists only if stat succeeded, so st is filled in here.
    if (stream && !S_ISREG(st.st_mode)) {
        // Its bytes can be read once only: a drawing is copied, anything else is known by
        // its first bytes.
        if (m_look.kind == diagnosis::InputKind::Unreadable) {
            stream->Release();
            m_data = engine::NewMemoryDataObject(std::string(first, first + got), com::WideFromUtf8(path));
            return m_data != nullptr;
        }
        // The result can be ignored: on failure stream is null and m_look holds the cause, and the
        // null stream is passed on below.
        Copy(stream, first, got);
    }
    m_data = engine::NewStreamDataObject(stream, com::WideFromUtf8(m_readPath));
    if (stream)
        stream->Release();
    return m_data != nullptr;
}

bool CHostInput::Copy(IStream*& stream, const unsigned char* first, ULONG got)
{
    const size_t kPiece = 65536;
    std::unique_ptr<unsigned char[]> piece(new (std::nothrow) unsigned char[kPiece]);
    const std::string& copy = m_copy.Create("tsf_host-input-", "");
    FILE* out = copy.empty() ? nullptr : std::fopen(copy.c_str(), "wb");
    // Takes the first failure in order: no buffer, no output file, then a short write of the bytes
    // already read from the input, which cannot be read a second time.
    int error = !piece ? ENOMEM : !out ? errno : std::fwrite(first, 1, got, out) == got ? 0 : errno;
    unsigned long long total = got;
    bool readFailed = false;
    while (!error) {
        ULONG n = 0;
        readFailed = FAILED(stream->Read(piece.get(), kPiece, &n));
        if (readFailed || n == 0)
            break;
        total += n;
        // Stops at the first piece that passes the limit, so an endless input cannot fill the
        // disk. A total of exactly 0xFFFFFFFF is still accepted.
        if (total > kMostCopied)
            break;
        if (std::fwrite(piece.get(), 1, n, out) != n)
            error = errno;
    }
    // fclose writes out what is still buffered, so a full disk may show only here. An earlier
    // error is kept.
    if (out && std::fclose(out) != 0 && !error)
        error = errno;
    stream->Release();
    stream = nullptr;
    if (readFailed)
        m_look = unreadable(std::strerror(EIO));
    else if (total > kMostCopied)
        m_look = unreadable("more than 4 GiB, the most of an input that is not a regular file the driver copies");
    else if (error)
        m_look = unreadable("not a regular file, and it cannot be copied into the temporary folder " +
                            win32::UserTempFolder() + ": " + std::strerror(error));
    if (readFailed || total > kMostCopied || error) {
        m_copy.Remove();
        return false;
    }
    m_readPath = copy;
    // A new stream on the copy starts at its first byte, so the filter also gets the header that
    // was read before copying.
    if (FAILED(CreateStreamOnFile(copy.c_str(), &stream)))
        m_look = unreadable(std::strerror(errno));
    return stream != nullptr;
}
