/*
 * Checks the read-only IStream that CreateStreamOnFile opens over a path, first on plain files,
 * then on names that fail, then on a FIFO. The fixture makes a private folder before a test and
 * removes it afterwards. Steps within a test build on one another: an expected position or size
 * follows from the reads, seeks and appends before it, so changing one step shifts the numbers
 * below it.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/com/ComRuntime.h"
#include "platform/com/FileStream.h"
#include "platform/com/MemoryStream.h"
#include "platform/com/WideText.h"
#include "platform/win32/temp_names.h"

namespace {

LARGE_INTEGER offset(LONGLONG v)
{
    LARGE_INTEGER l;
    l.QuadPart = v;
    return l;
}

// Makes a single Read and cuts the buffer to the count it reports. The call must return S_OK even
// at the end of the data, which shows as an empty string.
std::string readAll(IStream* s, ULONG count)
{
    std::string out(count, '\0');
    ULONG n = 0;
    EXPECT_EQ(s->Read(&out[0], count, &n), S_OK);
    out.resize(n);
    return out;
}

class FileStreams : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = win32::CreatePrivateTempFolder("file-stream-test-");
        ASSERT_FALSE(m_dir.empty());
    }
    void TearDown() override
    {
        // The empty branch merely consumes the result of std::system; a folder that cannot be
        // removed does not fail the test.
        if (std::system(("rm -rf '" + m_dir + "'").c_str()) != 0) {
        }
    }
    std::string file(const std::string& name, const std::string& bytes) const
    {
        const std::string p = m_dir + "/" + name;
        // The temporary closes at the end of the statement, so the bytes are written out before
        // the path is returned.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    std::string m_dir;
};

TEST_F(FileStreams, ReadSeekStatAndCloneAsAFileOnDisk)
{
    const std::string path = file("input.dwf", "(DWF V06.00)PK and the rest");
    IStream* s = nullptr;
    ASSERT_EQ(CreateStreamOnFile(path.c_str(), &s), S_OK);
    EXPECT_EQ(readAll(s, 12), "(DWF V06.00)");
    ULARGE_INTEGER at{};
    ASSERT_EQ(s->Seek(offset(0), STREAM_SEEK_CUR, &at), S_OK);
    EXPECT_EQ(at.QuadPart, 12u);
    ASSERT_EQ(s->Seek(offset(-4), STREAM_SEEK_END, &at), S_OK);
    EXPECT_EQ(at.QuadPart, 23u);
    EXPECT_EQ(readAll(s, 100), "rest"); // a short read at the end is no failure
    EXPECT_EQ(readAll(s, 100), "");
    EXPECT_EQ(s->Seek(offset(-1), STREAM_SEEK_SET, &at), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(s->Seek(offset(0), 7, &at), STG_E_INVALIDFUNCTION);
    ASSERT_EQ(s->Seek(offset(0), STREAM_SEEK_SET, nullptr), S_OK);
    EXPECT_EQ(readAll(s, 4), "(DWF");

    STATSTG stat;
    ASSERT_EQ(s->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.type, STGTY_STREAM);
    EXPECT_EQ(stat.cbSize.QuadPart, 27u);
    EXPECT_EQ(stat.pwcsName, nullptr);
    ASSERT_EQ(s->Stat(&stat, STATFLAG_DEFAULT), S_OK);
    ASSERT_NE(stat.pwcsName, nullptr);
    EXPECT_EQ(com::Utf8FromWide(com::WideView(stat.pwcsName)), path); // the path the filter may open
    CoTaskMemFree(stat.pwcsName);
    EXPECT_EQ(s->Stat(&stat, 5), STG_E_INVALIDFLAG);
    // Appends behind the open stream's back: 27 + 2 = 29. A size remembered from the opening would
    // still be 27.
    std::ofstream(path, std::ios::binary | std::ios::app) << "!!";
    ASSERT_EQ(s->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, 29u) << "the size is the file's now";

    // A clone starts where the stream stands and moves on its own.
    IStream* clone = nullptr;
    // The stream stands at 4 after reading "(DWF". The clone goes on from there to 12, and the
    // original must still read from 4.
    ASSERT_EQ(s->Clone(&clone), S_OK);
    EXPECT_EQ(readAll(clone, 8), " V06.00)");
    EXPECT_EQ(readAll(s, 4), " V06");
    s->Release(); // the clone keeps the file open
    EXPECT_EQ(readAll(clone, 2), "PK");

    IStream* memory = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, 1, &memory), S_OK);
    ULARGE_INTEGER read{}, written{};
    ULARGE_INTEGER count;
    count.QuadPart = 1000;
    // The clone stands at 14 of 29 bytes, so a request for 1000 copies 15 and still succeeds.
    ASSERT_EQ(clone->CopyTo(memory, count, &read, &written), S_OK);
    EXPECT_EQ(read.QuadPart, 15u);
    EXPECT_EQ(written.QuadPart, 15u);
    ULONG n = 1;
    EXPECT_EQ(clone->Write("x", 1, &n), E_ACCESSDENIED);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(clone->SetSize(count), E_ACCESSDENIED);
    memory->Release();
    clone->Release();
}

TEST_F(FileStreams, ANameThatIsNoReadableFileFailsWithTheSystemsReason)
{
    struct Row {
        std::string path;
        HRESULT result;
        // Two rows share an HRESULT; errno is what tells a missing name (ENOENT) from a path that
        // runs through a plain file (ENOTDIR).
        int error;
    } rows[] = {{m_dir + "/missing.dwf", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), ENOENT},
                {m_dir, E_ACCESSDENIED, EISDIR},
                {file("plain", "x") + "/below", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), ENOTDIR}};
    for (const Row& row : rows) {
        // Starts as a non-null pointer so that the check below proves a failed call clears it.
        IStream* s = reinterpret_cast<IStream*>(1);
        errno = 0;
        EXPECT_EQ(CreateStreamOnFile(row.path.c_str(), &s), row.result) << row.path;
        EXPECT_EQ(errno, row.error) << row.path;
        EXPECT_EQ(s, nullptr);
    }
    IStream* s = nullptr;
    EXPECT_EQ(CreateStreamOnFile(nullptr, &s), E_INVALIDARG);
    EXPECT_EQ(CreateStreamOnFile("x", nullptr), E_INVALIDARG);
}

// A FIFO is read once, in the pieces its writer hands over: a read fills what it asks for,
// the stream cannot move back, and tells no size.
TEST_F(FileStreams, AFifoIsReadOnceFromItsStart)
{
    const std::string path = m_dir + "/fifo";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // Opening a FIFO for writing blocks until a reader opens it, so the writer needs its own
    // thread while CreateStreamOnFile opens the other end.
    std::thread writer([&] {
        const int fd = ::open(path.c_str(), O_WRONLY);
        for (const char* piece : {"(DWF", " V06.00)", "PK"}) {
            if (::write(fd, piece, std::char_traits<char>::length(piece)) < 0)
                break;
            // The pause keeps the pieces apart in time, so the 12-byte read has to join 4 and 8
            // bytes from separate writes.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::close(fd);
    });
    IStream* s = nullptr;
    ASSERT_EQ(CreateStreamOnFile(path.c_str(), &s), S_OK);
    EXPECT_EQ(readAll(s, 12), "(DWF V06.00)");
    ULARGE_INTEGER at{};
    EXPECT_EQ(s->Seek(offset(12), STREAM_SEEK_SET, &at), S_OK) << "where it stands";
    EXPECT_EQ(at.QuadPart, 12u);
    EXPECT_EQ(s->Seek(offset(0), STREAM_SEEK_SET, &at), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(s->Seek(offset(0), STREAM_SEEK_END, &at), STG_E_INVALIDFUNCTION);
    STATSTG stat;
    ASSERT_EQ(s->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, 0u);
    IStream* clone = reinterpret_cast<IStream*>(1);
    EXPECT_EQ(s->Clone(&clone), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(clone, nullptr);
    EXPECT_EQ(readAll(s, 100), "PK");
    writer.join();
    s->Release();
}

} // namespace
