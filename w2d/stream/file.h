#pragma once
// WT_File: one W2D stream being read or written.
//
// How a class plugs in (a new class is its fields, its forms and its tests):
//  1. Factory line: in w2d/stream/factory.cpp give its row (single byte, extended ASCII name
//     or extended binary id) a maker, e.g. make<WT_Color>; rows without one read as
//     WT_Unknown (extended) or fail with Unknown_Opcode (single byte).
//  2. Default action line: in w2d/stream/default_actions.cpp,
//     file.set_color_action(WT_Color::default_process); its process() is
//         return file.call_action(file.color_action(), *this);
//  3. Attribute-state member (attributes only): a member, its marking accessor and its change
//     bit in w2d/stream/attribute_state.{h,cpp}, and its case in sync_group.
// Operands are read only through the readers below: each either has all its bytes or
// returns Need_More_Data, keeping what arrived, so a materialize that keeps its stage in the
// object resumes by being called again. Counts and sizes from the stream are checked before
// anything is allocated from them (read_byte_block grows with the data instead).
// Writers: attributes and other objects call prepare_object_write() first (flush the held
// drawable, then the block-reference sync); drawables sync their mask in desired_rendition().
#include <string>
#include <vector>

#include "w2d/objects/color.h"
#include "w2d/objects/dash_pattern.h"
#include "w2d/objects/layer.h"
#include "w2d/stream/actions.h"
#include "w2d/stream/attribute_state.h"
#include "w2d/stream/byte_ring.h"
#include "w2d/stream/compressor.h"
#include "w2d/stream/directory.h"
#include "w2d/stream/heuristics.h"
#include "w2d/stream/object.h"
#include "w2d/stream/opcode.h"
#include "w2d/stream/opcode_statistics.h"
#include "w2d/stream/point.h"
#include "w2d/stream/result.h"
#include "w2d/stream/stream_string.h"
#include "w2d/stream/types.h"

class WT_File {
public:
    enum WT_File_mode {
        File_Inactive = 0,
        File_Read = 1,
        File_Write = 2,
        Block_Write = 3,
        Block_Read = 4,
        Block_Append = 5
    };

    WT_File();
    ~WT_File();
    WT_File(WT_File const&) = delete;
    WT_File& operator=(WT_File const&) = delete;

    static WT_Integer32 toolkit_version() { return 600; }

    // Mode and name.
    void set_file_mode(WT_Integer32 mode); // mode 5 with target version >= 600 throws Bad_Usage
    WT_Integer32 file_mode() const { return m_mode; }
    void set_filename(char16_t const* name);
    void set_filename(char const* name); // 8-bit or UTF-8
    WT_String const& filename() const { return m_filename; }

    WT_Result open();
    WT_Result close();

    // Settings and attribute states.
    WT_File_Heuristics& heuristics() { return m_heuristics; }
    WT_File_Heuristics const& heuristics() const { return m_heuristics; }
    WT_Attribute_State& desired_rendition() { return m_desired_rendition; }
    WT_Attribute_State& rendition() { return *m_rendition; }
    WT_Attribute_State const& rendition() const { return *m_rendition; }

    // Stream handle and actions.
    void set_stream_handle(void* handle) { m_stream_handle = handle; }
    void* stream_handle() const { return m_stream_handle; }
    void set_stream_open_action(WT_Stream_Open_Action a) { m_stream_open_action = a; }
    void set_stream_close_action(WT_Stream_Close_Action a) { m_stream_close_action = a; }
    void set_stream_read_action(WT_Stream_Read_Action a) { m_stream_read_action = a; }
    void set_stream_seek_action(WT_Stream_Seek_Action a) { m_stream_seek_action = a; }
    void set_stream_end_seek_action(WT_Stream_End_Seek_Action a) { m_stream_end_seek_action = a; }
    void set_stream_tell_action(WT_Stream_Tell_Action a) { m_stream_tell_action = a; }
    void set_stream_write_action(WT_Stream_Write_Action a) { m_stream_write_action = a; }
    WT_Stream_Open_Action stream_open_action() const { return m_stream_open_action; }
    WT_Stream_Close_Action stream_close_action() const { return m_stream_close_action; }
    WT_Stream_Read_Action stream_read_action() const { return m_stream_read_action; }
    WT_Stream_Seek_Action stream_seek_action() const { return m_stream_seek_action; }
    WT_Stream_End_Seek_Action stream_end_seek_action() const { return m_stream_end_seek_action; }
    WT_Stream_Tell_Action stream_tell_action() const { return m_stream_tell_action; }
    WT_Stream_Write_Action stream_write_action() const { return m_stream_write_action; }

    // The default stream actions over a runtime-library FILE* in the stream handle.
    static WT_Result default_open(WT_File& file);
    static WT_Result default_close(WT_File& file);
    static WT_Result default_read(WT_File& file, int desired, int& bytes_read, void* buffer);
    static WT_Result default_seek(WT_File& file, int distance, int& amount_moved);
    static WT_Result default_end_seek(WT_File& file);
    static WT_Result default_tell(WT_File& file, WT_Unsigned_Integer32& position);
    static WT_Result default_write(WT_File& file, int size, void const* buffer);

    // Process actions: set_X_action / X_action for each of the 78 kinds.
#define WT_DECLARE_ACTION_ACCESSORS(kind, cls)                                                                         \
    void set_##kind##_action(cls##_Action action) { m_##kind##_action = action; }                                    \
    cls##_Action kind##_action() const { return m_##kind##_action; }
    WT_PROCESS_ACTION_KINDS(WT_DECLARE_ACTION_ACCESSORS)
#undef WT_DECLARE_ACTION_ACCESSORS

    // Calls an action, or answers Ok when none is installed.
    template <class T>
    WT_Result call_action(WT_Result (*action)(T&, WT_File&), T& object)
    {
        return action ? action(object, *this) : WT_Result(WT_Result::Ok);
    }

    // Reading and processing objects.
    WT_Result read_next_object();
    WT_Result read_opcode_and_object();
    WT_Result process_next_object();
    WT_Result read_and_copy_next_object(WT_File& destination);
    WT_Result process_and_copy_next_object(WT_File& destination);
    WT_Object* current_object() const { return m_current_object; }
    WT_Opcode const& current_opcode() const { return m_opcode; }
    WT_Integer32 object_count() const { return m_object_count; }

    // Delaying and merging drawables while writing.
    WT_Result flush_delayed_drawable();
    WT_Result merge_or_delay_drawable(WT_Drawable const& drawable);
    WT_Drawable* delayed_drawable() const { return m_delayed_drawable; }
    void set_delayed_drawable(WT_Drawable* drawable); // takes ownership
    // The preamble of every non-drawable writer: flush the held drawable, then set the
    // block-reference bit in the desired rendition and sync it.
    WT_Result prepare_object_write();

    // Block structure (streams of versions 0.55 to 5.99).
    WT_Result end_block_at(WT_Unsigned_Integer32 position);
    WT_Result rewrite_block_ref(WT_BlockRef& block_ref);
    WT_Result rewrite_block_refs();
    WT_Result append_file(WT_File const& source);
    WT_Result copy_matching_blocks(WT_File& destination, WT_BlockRef const& block_ref);
    WT_Result find_trailer(WT_Boolean& binary, WT_Integer32& trailer_length);
    WT_Result seek_to_directory();
    WT_Result block_read();
    WT_Result block_append();
    WT_Directory directory() const { return m_directory; }
    void set_directory(WT_Directory directory) { m_directory.set(directory); }
    WT_Directory& directory_in_place() { return m_directory; }

    // Plain state.
    WT_Boolean header_read() const { return m_header_read; }
    void set_header_read(WT_Boolean value) { m_header_read = value; }
    WT_Integer32 paren_depth() const { return m_paren_depth; }
    WT_Integer32 increment_paren_depth() { return ++m_paren_depth; }
    WT_Integer32 decrement_paren_depth() { return --m_paren_depth; }
    WT_Integer32 tab_level() const { return m_tab_level; }
    void set_tab_level(WT_Integer32 level) { m_tab_level = level; }
    WT_Integer32 next_incarnation() { return m_next_incarnation++; }
    WT_Unsigned_Integer32 opcode_start() const { return m_opcode_start; }
    WT_Unsigned_Integer32 read_position() const { return m_logical_read_position; }
    WT_Opcode_Statistics* opcode_statistics() const { return m_opcode_statistics; }
    WT_Integer32 compression_kind() const { return m_compression_kind; }
    void set_compression_kind(WT_Integer32 kind) { m_compression_kind = kind; }
    WT_Compressor* compressor() const { return m_compressor; }
    WT_Decompressor* decompressor() const { return m_decompressor; }
    WT_Unsigned_Integer16 skipped_byte_count() const { return m_skipped_byte_count; }
    WT_Layer_List& layer_list() { return m_layer_list; }
    WT_Object_Node_List& object_node_list() { return m_object_node_list; }
    WT_Dash_Pattern_List& dash_pattern_list() { return m_dash_pattern_list; }
    WT_Logical_Point const& current_point() const { return m_current_point; }
    void set_current_point(WT_Logical_Point const& point) { m_current_point = point; }
    // The stream's version, major x 100 + minor, from the rendition in effect.
    WT_Integer32 stream_version() const;

    // Read path.
    WT_Result read(int count, void* buffer);
    WT_Result skip(int count);
    WT_Result put_back(int count, void const* bytes);
    WT_Result put_back_byte(WT_Byte byte) { return put_back(1, &byte); }
    WT_Result push_back_raw(int count, void const* bytes);
    WT_Result read_compressed_block_end();
    WT_Result read_raw(int count, int& amount, void* buffer);
    WT_Result skip_raw(int count);
    WT_Result skip_whitespace();
    static WT_Boolean is_whitespace(WT_Byte b) { return b == 0 || b == 9 || b == 10 || b == 13 || b == 32; }
    // The next count bytes where they lie when they are decoded and waiting (nothing put
    // back or pending), not consumed; else null.
    // Outside compressed blocks the waiting bytes are those the plain stream's read-ahead holds.
    WT_Byte const* peek_window(int count) const
    {
        int waiting = 0;
        WT_Byte const* bytes = waiting_window(waiting);
        return bytes && waiting >= count ? bytes : nullptr;
    }
    // Where the window's waiting bytes lie and how many there are (the bytes may be null
    // when none are); null when the window is closed (anything put back or pending).
    WT_Byte const* waiting_window(int& count) const
    {
        if (m_logical_read_position != m_actual_read_position || m_read_fifo.count() != 0)
            return nullptr;
        if (m_compression_kind == 0) {
            if (m_decompressor)
                return nullptr;
            count = m_ahead_end - m_ahead_begin;
            return m_ahead.data() + m_ahead_begin;
        }
        if (!m_decompressor)
            return nullptr;
        count = m_decompressor->ready_count();
        return m_decompressor->ready();
    }
    // Consumes bytes until the paren depth falls back to depth, honouring quotes, escapes and
    // nested binary blocks. With collected, every byte consumed is appended to it (nested
    // binary blocks are then read, not skipped), so the caller keeps the opcode whole.
    WT_Result skip_to_closing_paren(WT_Integer32 depth, std::vector<WT_Byte>* collected = nullptr);
    // Appends bytes to into until it holds total bytes (call again with the same total after
    // Need_More_Data); grows with the data that arrives, so a huge size from the stream fails
    // at the stream's end rather than at allocation.
    WT_Result read_byte_block(WT_Integer32 total, std::vector<WT_Byte>& into);

    // Binary readers.
    WT_Result read(WT_Byte& value) { return read_byte(value); }
    WT_Result read_byte(WT_Byte& value)
    {
        if (WT_Byte const* bytes = take_window(1)) {
            value = *bytes;
            return WT_Result::Ok;
        }
        return read_through(1, &value);
    }
    WT_Result read_int16(WT_Integer16& value);
    WT_Result read_uint16(WT_Unsigned_Integer16& value);
    WT_Result read_int32(WT_Integer32& value);
    WT_Result read_uint32(WT_Unsigned_Integer32& value);
    WT_Result read_bytes(int count, WT_Byte* bytes);
    WT_Result read_points(int count, WT_Logical_Point* points);
    WT_Result read_points_16(int count, WT_Logical_Point_16* points);
    // Relative points (32 or 16-bit) made absolute as they are decoded: the current point
    // moves along them and ends on the last.
    WT_Result read_relative_points(int count, WT_Boolean sixteen, WT_Logical_Point* points)
    {
        if (count > 0 && count <= 0x0FFFFFFF) {
            if (WT_Byte const* bytes = take_window(count * (sixteen ? 4 : 8))) {
                decode_relative_points(count, sixteen, bytes, points);
                return WT_Result::Ok;
            }
        }
        return read_relative_points_through(count, sixteen, points);
    }
    // Little-endian values as the stream stores them.
    static WT_Unsigned_Integer16 le16(WT_Byte const* p) { return static_cast<WT_Unsigned_Integer16>(p[0] | (p[1] << 8)); }
    static WT_Unsigned_Integer32 le32(WT_Byte const* p)
    {
        return static_cast<WT_Unsigned_Integer32>(p[0]) | (static_cast<WT_Unsigned_Integer32>(p[1]) << 8) |
               (static_cast<WT_Unsigned_Integer32>(p[2]) << 16) | (static_cast<WT_Unsigned_Integer32>(p[3]) << 24);
    }
    // Stream byte order by version: RGBA from 0.33 on, BGRA before.
    WT_RGBA32 decode_rgba(WT_Byte const* bytes) const;
    // What read_relative_points makes of count points whose bytes are at hand.
    void decode_relative_points(int count, WT_Boolean sixteen, WT_Byte const* bytes, WT_Logical_Point* points)
    {
        if (sixteen)
            accumulate_relative<true>(count, bytes, points, m_current_point);
        else
            accumulate_relative<false>(count, bytes, points, m_current_point);
    }
    // The two points of a line, as read_relative_points(2, ...) reads them.
    WT_Result read_relative_pair(WT_Boolean sixteen, WT_Logical_Point* points)
    {
        if (WT_Byte const* bytes = take_window(sixteen ? 8 : 16)) {
            decode_relative_points(2, sixteen, bytes, points);
            return WT_Result::Ok;
        }
        return read_relative_points_through(2, sixteen, points);
    }
    WT_Result read_uint16_array(int count, WT_Unsigned_Integer16* units);
    WT_Result read_rgba(WT_RGBA32& rgba)
    {
        if (WT_Byte const* bytes = take_window(4)) {
            rgba = decode_rgba(bytes);
            return WT_Result::Ok;
        }
        return read_rgba_through(rgba);
    }
    WT_Result read_rgba_list(int count, WT_RGBA32* rgba);
    WT_Result read_count(WT_Integer32& count); // 1 to 65,791

    // ASCII readers (resumable; their stages live in the file).
    WT_Result read_ascii(WT_Integer32& value);
    WT_Result read_ascii_uint32(WT_Unsigned_Integer32& value);
    WT_Result read_ascii_uint16(WT_Unsigned_Integer16& value);
    WT_Result read_ascii_int16(WT_Integer16& value);
    WT_Result read_ascii_double(double& value);
    WT_Result read_ascii_point(WT_Logical_Point& point);
    WT_Result read_ascii_box(WT_Logical_Box& box);
    WT_Result read_ascii_color(WT_Color& color, WT_Boolean allow_index = true);
    WT_Result read_ascii_rgba(WT_RGBA32& rgba);
    WT_Result read_ascii_rgba_list(int count, WT_RGBA32* rgba);
    WT_Result read_hex(int count, WT_Byte* bytes);
    // A bare token or a quoted text (escapes removed), at most max_length bytes.
    WT_Result read_ascii_string(std::string& text, int max_length, WT_Boolean allow_initial_open_paren = false);

    // Writers (through the compressor when compression is allowed).
    WT_Result write(int count, void const* bytes);
    WT_Result write(char const* text) { return write_string(text); }
    WT_Result write_byte(WT_Byte value) { return write(1, &value); }
    WT_Result write_int16(WT_Integer16 value);
    WT_Result write_uint16(WT_Unsigned_Integer16 value);
    WT_Result write_int32(WT_Integer32 value);
    WT_Result write_uint32(WT_Unsigned_Integer32 value);
    WT_Result write_bytes(int count, WT_Byte const* bytes) { return write(count, bytes); }
    WT_Result write_uint16_array(int count, WT_Unsigned_Integer16 const* units);
    WT_Result write_points(int count, WT_Logical_Point const* points);
    WT_Result write_points_16(int count, WT_Logical_Point_16 const* points);
    WT_Result write_string(char const* text);
    WT_Result write_rgba(WT_RGBA32 const& rgba);
    WT_Result write_count(int count);

    WT_Result write_ascii(WT_Integer32 value);
    WT_Result write_ascii_uint32(WT_Unsigned_Integer32 value);
    WT_Result write_ascii_int16(WT_Integer16 value) { return write_ascii(value); }
    WT_Result write_ascii_uint16(WT_Unsigned_Integer16 value) { return write_ascii(value); }
    WT_Result write_ascii_double(double value);
    WT_Result write_padded_ascii(WT_Integer32 value);
    WT_Result write_padded_ascii_uint32(WT_Unsigned_Integer32 value);
    WT_Result write_padded_ascii_double(double value);
    WT_Result write_padded_ascii_int16(WT_Integer16 value);
    WT_Result write_padded_ascii_uint16(WT_Unsigned_Integer16 value);
    WT_Result write_ascii_point(WT_Logical_Point const& point);
    WT_Result write_ascii_points(int count, WT_Logical_Point const* points);
    WT_Result write_padded_ascii_point(WT_Logical_Point const& point);
    WT_Result write_padded_ascii_points(int count, WT_Logical_Point const* points);
    WT_Result write_ascii_rgba(WT_RGBA32 const& rgba);
    WT_Result write_hex_byte(WT_Byte value);
    WT_Result write_hex(int count, WT_Byte const* bytes);
    WT_Result write_quoted_string(char const* text, WT_Boolean force_quotes = false);
    // The bytes write_quoted_string puts for text.
    static std::string quoted_string(char const* text, WT_Boolean force_quotes = false);
    WT_Result write_quoted_unicode(char16_t const* text);
    WT_Result write_indent();
    WT_Result write_geometry_indent();

    // Straight to the write action, past any compressor.
    WT_Result write_raw_string(char const* text);
    WT_Result write_raw_byte(WT_Byte value);
    WT_Result write_raw_indent();

    // Relative coordinates (32-bit wrapping).
    WT_Logical_Point to_relative(WT_Logical_Point const& point);
    WT_Logical_Point from_relative(WT_Logical_Point const& relative);

private:
    friend class WT_Opcode; // takes a waiting opcode byte straight from the window
    friend struct WT_Waiting_Record; // the factory's short road for waiting single-byte records

    // Reads and processes the next object when it is a single-byte record whose opcode is
    // waiting in the window; false, with nothing consumed, leaves it to the general road.
    WT_Boolean process_waiting_record(WT_Result& result);

    // Consumes count bytes that peek_window just showed.
    void consume_window(int count)
    {
        if (m_compression_kind == 0)
            m_ahead_begin += count;
        else
            m_decompressor->take_ready_window(count);
        m_actual_read_position = m_logical_read_position += static_cast<WT_Unsigned_Integer32>(count);
    }
    void install_default_actions(); // default_actions.cpp
    void reset_reader_states();
    WT_Result create_decompressor();
    // count bytes straight from the decoder's waiting bytes, consumed, when nothing is put
    // back or pending and that many are there; else null.
    WT_Byte const* take_window(int count)
    {
        WT_Byte const* bytes = peek_window(count);
        if (bytes)
            consume_window(count);
        return bytes;
    }
    // Gives the count bytes just taken from the window back to it (a put-back of what was
    // read: in a plain stream the read-ahead's start moves back, in a block the decoder's);
    // false changes nothing.
    WT_Boolean unread_window(int count, WT_Byte const* bytes);
    // read_relative_points past the window (and its count checks).
    WT_Result read_relative_points_through(int count, WT_Boolean sixteen, WT_Logical_Point* points);
    WT_Result read_rgba_through(WT_RGBA32& rgba);
    // read_ascii_string for a text lying whole in the window; false, with nothing consumed
    // or changed, leaves it to the byte-by-byte read.
    WT_Boolean take_waiting_string(std::string& text, int max_length, WT_Boolean allow_initial_open_paren);
    // Relative points from bytes made absolute against the running point current, which
    // ends on the last.
    template <bool Sixteen>
    static void accumulate_relative(int count, WT_Byte const* bytes, WT_Logical_Point* points, WT_Logical_Point& current)
    {
        WT_Unsigned_Integer32 x = static_cast<WT_Unsigned_Integer32>(current.m_x);
        WT_Unsigned_Integer32 y = static_cast<WT_Unsigned_Integer32>(current.m_y);
        for (int i = 0; i < count; ++i) {
            if (Sixteen) {
                x += static_cast<WT_Unsigned_Integer32>(static_cast<WT_Integer32>(static_cast<WT_Integer16>(le16(bytes))));
                y += static_cast<WT_Unsigned_Integer32>(static_cast<WT_Integer32>(static_cast<WT_Integer16>(le16(bytes + 2))));
                bytes += 4;
            } else {
                x += le32(bytes);
                y += le32(bytes + 4);
                bytes += 8;
            }
            points[i] = WT_Logical_Point(static_cast<WT_Integer32>(x), static_cast<WT_Integer32>(y));
        }
        current = WT_Logical_Point(static_cast<WT_Integer32>(x), static_cast<WT_Integer32>(y));
    }
    template <class T>
    WT_Result read_decoded(int count, int size, T* out, void (*decode)(int, WT_Byte const*, T*));
    // WT_File::read past the window: put-back, pending skips, the raw stream.
    WT_Result read_through(int count, void* buffer);
    // read_raw outside compressed blocks: the held read-ahead first, then the read action.
    WT_Result read_plain(int count, int& amount, void* buffer);
    // How many bytes past a request the next plain read may ask the stream for.
    int read_ahead_allowance() const;
    // Gives the held read-ahead back to the stream, so that it stands where the reader does:
    // seeked back over, or, where the stream does not move back, queued to be read next
    // (as raw stream bytes with to_raw, else as put-back bytes).
    WT_Result return_read_ahead(WT_Boolean to_raw = false);
    // Queues raw stream bytes in front of those already queued.
    WT_Result queue_raw_front(int count, WT_Byte const* bytes);
    // Consumes count stream bytes below the put-back FIFO; consumed reports how many went.
    WT_Result skip_raw_counted(int count, int& consumed);
    WT_Result read_ascii_digits(WT_Boolean with_sign);
    WT_Result read_ascii_sign(WT_Integer32& stage, WT_Integer32& sign);
    WT_Result pending_skip();
    WT_Result printf_write(char const* format, ...);
    WT_Result write_ascii_number(char const* text);
    static WT_Result raw_push_back_read(WT_File& file, int desired, int& bytes_read, void* buffer);
    static WT_Result raw_push_back_seek(WT_File& file, int distance, int& amount_moved);
    static WT_Result raw_push_back_end_seek(WT_File& file);
    void restore_saved_actions();
    static WT_Boolean is_directory_opcode(WT_Opcode const& opcode);
    WT_Result find_append_position();
    // Refuses (and empties) a directory whose offsets run backwards or past its own.
    WT_Result check_directory(WT_Unsigned_Integer32 stream_size);

    void* m_stream_handle;

#define WT_DECLARE_ACTION_MEMBER(kind, cls) cls##_Action m_##kind##_action;
    WT_PROCESS_ACTION_KINDS(WT_DECLARE_ACTION_MEMBER)
#undef WT_DECLARE_ACTION_MEMBER

    WT_Stream_End_Seek_Action m_saved_end_seek_action;
    WT_Stream_Read_Action m_saved_read_action;
    WT_Stream_Seek_Action m_saved_seek_action;

    WT_Stream_Close_Action m_stream_close_action;
    WT_Stream_End_Seek_Action m_stream_end_seek_action;
    WT_Stream_Open_Action m_stream_open_action;
    WT_Stream_Read_Action m_stream_read_action;
    WT_Stream_Seek_Action m_stream_seek_action;
    WT_Stream_Tell_Action m_stream_tell_action;
    WT_Stream_Write_Action m_stream_write_action;

    WT_String m_filename;
    WT_Integer32 m_mode;
    WT_File_Heuristics m_heuristics;
    WT_Attribute_State m_desired_rendition;
    WT_Attribute_State* m_rendition;
    WT_Opcode m_opcode;
    WT_Object* m_current_object;
    WT_Object_Storage m_spare_object; // storage of the objects finished with, for the next of their class
    WT_Layer_List m_layer_list;
    WT_Object_Node_List m_object_node_list;
    WT_Dash_Pattern_List m_dash_pattern_list;
    WT_Boolean m_header_read;
    WT_Logical_Point m_current_point;
    WT_Integer32 m_next_incarnation;
    WT_Unsigned_Integer32 m_actual_read_position;
    WT_Integer32 m_paren_depth;
    WT_Integer32 m_tab_level;
    WT_Byte_Ring m_read_fifo;
    WT_Byte m_quote;
    WT_Boolean m_in_quotes;
    WT_Boolean m_escape;
    WT_Byte_Ring m_string_fifo;
    WT_Compressor* m_compressor;
    WT_Decompressor* m_decompressor;
    WT_Integer32 m_compression_kind;
    WT_Byte_Ring m_raw_fifo;
    // Plain-stream bytes the read action delivered ahead of the reader, [begin, end) of the
    // buffer; they sit between the put-back FIFO and the stream.
    std::vector<WT_Byte> m_ahead;
    int m_ahead_begin = 0;
    int m_ahead_end = 0;
    WT_Unsigned_Integer32 m_ahead_delivered = 0; // bytes plain reads took from the stream since open
    WT_Drawable* m_delayed_drawable;
    WT_Boolean m_flushing;
    // A dump that failed: later flushes report it instead of pretending the drawable went out.
    WT_Result m_flush_failure;
    WT_Unsigned_Integer32 m_logical_read_position;
    WT_Unsigned_Integer32 m_opcode_start;
    WT_Integer32 m_object_count;
    WT_Opcode_Statistics* m_opcode_statistics;

    // Resumable reader states (0 when idle).
    WT_Integer32 m_read_count_stage;
    WT_Integer32 m_read_ascii_stage;
    WT_Integer32 m_read_ascii_sign;
    WT_Unsigned_Integer32 m_read_ascii_magnitude;
    WT_Integer32 m_read_ascii_double_stage;
    double m_read_ascii_double_value;
    WT_Integer32 m_read_ascii_double_sign;
    double m_read_ascii_double_factor;
    WT_Integer32 m_read_ascii_double_exponent;
    WT_Integer32 m_read_ascii_point_stage;
    WT_Logical_Point m_read_ascii_point;
    WT_Integer32 m_read_ascii_box_stage;
    WT_Logical_Box m_read_ascii_box;
    WT_Integer32 m_read_ascii_color_stage;
    WT_Integer32 m_read_ascii_color_value;
    WT_RGBA32 m_read_ascii_color_rgba;
    WT_Integer32 m_read_hex_index;
    WT_Integer32 m_read_hex_pair_stage;
    WT_Byte m_read_hex_high;
    WT_Integer32 m_list_index;
    std::size_t m_skip_block_end; // collected size at which a nested binary block ends

    WT_Directory m_directory;
    WT_Unsigned_Integer16 m_skipped_byte_count;
    // Set when a block append found where to write; close writes nothing without it.
    WT_Boolean m_append_position_found;
};

inline WT_Boolean WT_Opcode::take_waiting_single_byte(WT_File& file)
{
    if (!idle() || !file.m_header_read)
        return false;
    WT_Byte const* first = file.peek_window(1);
    if (!first)
        return false;
    WT_Byte const byte = *first;
    if (WT_File::is_whitespace(byte) || byte == '(' || byte == ')' || byte == '{')
        return false;
    file.consume_window(1);
    set_single_byte(byte, file.m_paren_depth);
    return true;
}
