#pragma once
// Compressed blocks: "{", an int32 size (always 0), a uint16 id (0x10 LZ, 0x11 zlib; 0x123 is
// read as LZ), the compressed data, which carries its own end, and "}". The marker and the "}"
// are never compressed themselves; the stream goes on raw after the "}".
#include <cstring>

#include "w2d/stream/object.h"
#include "w2d/stream/result.h"
#include "w2d/stream/types.h"

class WT_File;

// Takes the bytes WT_File::write is given while a block is open and writes the block through
// the file's stream write action (never through WT_File::write).
class WT_Compressor {
public:
    explicit WT_Compressor(WT_File& file) : m_file(file) {}
    virtual ~WT_Compressor() {}
    WT_Compressor(WT_Compressor const&) = delete;
    WT_Compressor& operator=(WT_Compressor const&) = delete;

    // Writes the block's marker and prepares the coder.
    virtual WT_Result start() = 0;
    // True from the marker's writing until stop.
    virtual WT_Boolean is_started() const = 0;
    // Encodes what is held, writes the end of the data and the closing "}".
    virtual WT_Result stop() = 0;
    virtual WT_Result compress(int count, void const* bytes) = 0;

    // The compressor for the file's target version (zlib from 39 on, LZ below); null when
    // it cannot be made.
    static WT_Compressor* create(WT_File& file);

protected:
    WT_Result write_out(int count, void const* bytes);

    WT_File& m_file;
};

// Delivers the content of the block being read, taking the compressed bytes from the file's
// stream read action (below the put-back buffers).
class WT_Decompressor {
public:
    explicit WT_Decompressor(WT_File& file) : m_file(file) {}
    virtual ~WT_Decompressor() {}
    WT_Decompressor(WT_Decompressor const&) = delete;
    WT_Decompressor& operator=(WT_Decompressor const&) = delete;

    virtual WT_Result start() = 0;
    // Delivers up to count bytes; End_Of_Compressed_Block at the end of the data (after
    // setting the file's compression kind back to 0), amount counting what came before it.
    virtual WT_Result decompress(int count, int& amount, void* buffer) = 0;

    // The decompressor for a block kind (0x11 zlib, any other LZ); null when it cannot be made.
    static WT_Decompressor* create(WT_File& file, WT_Integer32 kind);

    // Delivers count bytes (count > 0) when that many are decoded and waiting, without a
    // virtual call; false leaves everything as it was, for decompress to do.
    bool take_ready(int count, void* buffer)
    {
        if (count > m_ready_count)
            return false;
        std::memcpy(buffer, m_ready, static_cast<std::size_t>(count));
        m_ready += count;
        m_ready_count -= count;
        return true;
    }

    // count decoded bytes in place, or null when fewer are waiting; take also consumes them.
    WT_Byte const* peek_ready_window(int count) const { return count > m_ready_count ? nullptr : m_ready; }
    // Gives back the count bytes just taken when they are still in place before the
    // waiting ones and equal bytes (a put-back of what was just read); false changes nothing.
    bool unread(int count, WT_Byte const* bytes)
    {
        if (count <= 0 || !m_ready || m_ready - m_ready_start < count ||
            std::memcmp(m_ready - count, bytes, static_cast<std::size_t>(count)) != 0)
            return false;
        m_ready -= count;
        m_ready_count += count;
        return true;
    }
    // How many decoded bytes wait at m_ready.
    int ready_count() const { return m_ready_count; }
    WT_Byte const* ready() const { return m_ready; }
    WT_Byte const* take_ready_window(int count)
    {
        if (count > m_ready_count)
            return nullptr;
        WT_Byte const* bytes = m_ready;
        m_ready += count;
        m_ready_count -= count;
        return bytes;
    }

protected:
    // Up to want raw bytes. Ok with got == 0 means none for now; a failure comes with none.
    WT_Result read_input(int want, void* out, int& got);
    // How a call that has delivered amount bytes ends when the input has none for now.
    static WT_Result end_short(int amount, WT_Result input);

    WT_File& m_file;
    // Decoded bytes waiting to be delivered (a coder that keeps none leaves them empty).
    WT_Byte const* m_ready = nullptr;
    int m_ready_count = 0;
    // Where the buffer m_ready walks through begins: bytes before m_ready from there were
    // taken from it.
    WT_Byte const* m_ready_start = nullptr;
};

// The object that opens a block: an extended binary opcode with no operands beyond its id.
class WT_Compression_Marker : public WT_Object {
public:
    static const WT_Integer32 LZ_ID = 0x10;
    static const WT_Integer32 ZLib_ID = 0x11;
    static const WT_Integer32 Old_LZ_ID = 0x123; // read as LZ

    explicit WT_Compression_Marker(WT_Integer32 id = 0) : m_id(id) {}

    WT_Type object_type() const override { return Compression; }
    WT_ID object_id() const override { return Compression_Marker_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    // Writes the marker of the block the file's target version calls for; the id field is
    // not consulted.
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;

    WT_Integer32 id() const { return m_id; }

    static WT_Result default_process(WT_Compression_Marker& marker, WT_File& file);

private:
    WT_Integer32 m_id;
};
