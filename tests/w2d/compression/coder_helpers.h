#pragma once
// Drives the stream coders on their own, over memory: a compressor's whole block for some
// content, and a decompressor's output for some block data fed at a chosen delivery.
#include <memory>
#include <string>

#include "tests/w2d/support/memory_stream.h"
#include "tests/w2d/support/stream_helpers.h"
#include "w2d/stream/compressor.h"
#include "w2d/stream/file.h"

namespace compression_test {

// A file over memory: writes collect in stream.written, reads deliver input. The stream
// version (what readers test) and the target version (what writers test) are both version.
struct Memory_File {
    w2d_test::Memory_Stream stream;
    WT_File file;

    explicit Memory_File(int version, std::string input = std::string(), w2d_test::Delivery delivery = {"all", 0, false})
        : stream(std::move(input), delivery.chunk, delivery.pause)
    {
        w2d_test::attach(file, stream);
        file.heuristics().set_target_version(version, &file);
        file.rendition().drawing_info().set_major_revision(version / 100);
        file.rendition().drawing_info().set_minor_revision(version % 100);
    }
};

// The block compressor C writes for content handed over piece bytes at a time (0: at once).
template <class C>
std::string encode(int version, std::string const& content, std::size_t piece = 0)
{
    Memory_File m(version);
    C coder(m.file);
    if (coder.start() != WT_Result::Ok)
        return std::string();
    for (std::size_t at = 0; at < content.size();) {
        std::size_t n = piece == 0 ? content.size() - at : std::min(piece, content.size() - at);
        if (coder.compress(int(n), content.data() + at) != WT_Result::Ok)
            return std::string();
        at += n;
    }
    if (coder.stop() != WT_Result::Ok)
        return std::string();
    return m.stream.written;
}

struct Decoded {
    std::string bytes;  // content delivered
    WT_Result end;      // what ended decoding
    std::string rest;   // raw bytes left after the decoder stopped, pushed back ones first
};

// Decodes data (what follows a block's marker) with decompressor D, asking want bytes a call.
template <class D>
Decoded decode(int version, std::string const& data, w2d_test::Delivery const& delivery, int want)
{
    Memory_File m(version, data, delivery);
    m.file.set_compression_kind(1);
    Decoded out;
    D coder(m.file);
    out.end = coder.start();
    std::string buffer(std::size_t(want), '\0');
    // Every call delivers a byte, consumes one or answers Need_More_Data once.
    for (std::size_t guard = 0; out.end == WT_Result::Ok && guard < 64 * data.size() + 64; ++guard) {
        int amount = 0;
        WT_Result r = coder.decompress(want, amount, &buffer[0]);
        out.bytes.append(buffer, 0, std::size_t(amount));
        if (r != WT_Result::Ok && r != WT_Result::Need_More_Data)
            out.end = r;
    }
    for (;;) {
        char c[64];
        int got = 0;
        WT_Result r = m.file.stream_read_action()(m.file, int(sizeof c), got, c);
        out.rest.append(c, std::size_t(got > 0 ? got : 0));
        if (r != WT_Result::Ok && r != WT_Result::Need_More_Data)
            break;
    }
    return out;
}

using w2d_test::bytes;
using w2d_test::hex;

} // namespace compression_test
