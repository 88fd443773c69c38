#pragma once
// Stream compressors and decompressors: the write path hands them the stream's bytes while a
// compressed block is open; the read path takes decompressed bytes from them.
#include "w2d/stream/result.h"
#include "w2d/stream/types.h"

class WT_File;

class WT_Compressor {
public:
    explicit WT_Compressor(WT_File& file) : m_file(file) {}
    virtual ~WT_Compressor() {}
    // Writes the block's marker and prepares the coder.
    virtual WT_Result start() = 0;
    virtual WT_Boolean is_started() const = 0;
    // Encodes what is held, writes the end of the data and the closing "}".
    virtual WT_Result stop() = 0;
    virtual WT_Result compress(int count, void const* bytes) = 0;

    // The compressor for the file's target version (zlib from 39 on, LZ below); null when
    // it cannot be made.
    static WT_Compressor* create(WT_File& file);

protected:
    WT_File& m_file;
};

class WT_Decompressor {
public:
    explicit WT_Decompressor(WT_File& file) : m_file(file) {}
    virtual ~WT_Decompressor() {}
    virtual WT_Result start() = 0;
    // Delivers up to count bytes; End_Of_Compressed_Block at the end of the data (after
    // setting the file's compression kind back to 0), amount counting what came before it.
    virtual WT_Result decompress(int count, int& amount, void* buffer) = 0;

    // The decompressor for a block kind (0x11 zlib, any other LZ); null when it cannot be made.
    static WT_Decompressor* create(WT_File& file, WT_Integer32 kind);

protected:
    WT_File& m_file;
};
