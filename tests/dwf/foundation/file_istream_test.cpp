/*
 * Exercises a COM stream over a file: failure when the file cannot be opened, one position shared
 * by reading and writing, and interface queries with reference counts. The tests open with mode 1
 * for a stream that refuses writes and mode 2 for one that creates the file and allows both
 * directions.
 */
#include <gtest/gtest.h>

#include <string>

#include "dwf/foundation/FileIStream.h"

using DWFUtil::FileIStream;
using DWFUtil::String;

namespace {

TEST(FileIStreams, MissingFileFailsEveryTransfer)
{
    // open hands back an object even when the file is missing, so callers must ask isOpen and
    // still release it.
    FileIStream* s = FileIStream::open(String("/nonexistent/dir/file", true), 1);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->isOpen());
    char buffer[4];
    // Starts at a nonzero value, as position does below, to show that a failed call resets its
    // output to 0.
    ULONG got = 7;
    EXPECT_EQ(s->Read(buffer, 4, &got), E_FAIL);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(s->Write(buffer, 4, nullptr), E_FAIL);
    LARGE_INTEGER zero{};
    ULARGE_INTEGER position;
    position.QuadPart = 9;
    EXPECT_EQ(s->Seek(zero, STREAM_SEEK_SET, &position), E_FAIL);
    EXPECT_EQ(position.QuadPart, 0u);
    EXPECT_EQ(s->Release(), 0u);
}

TEST(FileIStreams, WriteSeekAndReadBack)
{
    std::string path = testing::TempDir() + "file_istream.bin";
    FileIStream* s = FileIStream::open(String(path.c_str(), true), 2);
    ASSERT_TRUE(s->isOpen());
    ULONG n = 0;
    EXPECT_EQ(s->Write("0123456789", 10, &n), S_OK);
    EXPECT_EQ(n, 10u);
    LARGE_INTEGER move;
    // Four back from the end of 10 bytes is position 6, so a read of 8 gets only "6789" and still
    // succeeds.
    move.QuadPart = -4;
    ULARGE_INTEGER position;
    EXPECT_EQ(s->Seek(move, STREAM_SEEK_END, &position), S_OK);
    EXPECT_EQ(position.QuadPart, 6u);
    char buffer[8] = {};
    EXPECT_EQ(s->Read(buffer, 8, &n), S_OK);
    EXPECT_EQ(std::string(buffer, n), "6789");
    EXPECT_EQ(s->Read(buffer, 8, &n), S_OK);
    EXPECT_EQ(n, 0u);
    // Writing two bytes at 2 leaves the position at 4, where the read then finds "45".
    move.QuadPart = 2;
    EXPECT_EQ(s->Seek(move, STREAM_SEEK_SET, nullptr), S_OK);
    EXPECT_EQ(s->Write("ab", 2, nullptr), S_OK);
    EXPECT_EQ(s->Read(buffer, 2, &n), S_OK);
    EXPECT_EQ(std::string(buffer, n), "45");
    // 3 is not one of the seek origins, which run from 0 to 2.
    EXPECT_EQ(s->Seek(move, 3, nullptr), E_FAIL);
    s->Release();

    FileIStream* r = FileIStream::open(String(path.c_str(), true), 1);
    EXPECT_EQ(r->Read(buffer, 8, &n), S_OK);
    EXPECT_EQ(std::string(buffer, n), "01ab4567");
    EXPECT_EQ(r->Write("x", 1, &n), E_FAIL);
    r->Release();
    std::remove(path.c_str());
}

TEST(FileIStreams, InterfacesAndCounting)
{
    FileIStream* s = FileIStream::open(String("/nonexistent", true), 1);
    void* out = nullptr;
    EXPECT_EQ(s->QueryInterface(IID_ISequentialStream, &out), S_OK);
    EXPECT_EQ(out, static_cast<IStream*>(s));
    EXPECT_EQ(s->QueryInterface(IID_IUnknown, &out), S_OK);
    GUID other = IID_IStream;
    other.Data2 = 1;
    EXPECT_EQ(s->QueryInterface(other, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(s->QueryInterface(IID_IStream, nullptr), E_POINTER);
    STATSTG stat;
    EXPECT_EQ(s->Stat(&stat, STATFLAG_DEFAULT), E_NOTIMPL);
    // The open and two successful queries make three references; the failed queries added none.
    EXPECT_EQ(s->Release(), 2u);
    EXPECT_EQ(s->Release(), 1u);
    EXPECT_EQ(s->Release(), 0u);
}

} // namespace
