/*
 * Runs one drawing stream from open to close, for reading, writing or both by way of a copy
 * between two files. All byte traffic goes through replaceable stream actions, whose defaults here
 * use C stdio. Reading alternates between decoding an opcode, building its object and
 * materializing it, and can resume after running short of data. Writing may hold back one drawable
 * so that later ones merge into it, so it has to be flushed before other records go out. The open
 * resets the per-stream state, while the close writes the ending records, releases the stream and
 * makes a fresh rendition.
 */
#include "w2d/stream/file.h"

#include <cstdio>
#include <new>
#include <string>

#include "w2d/stream/compressor.h"
#include "w2d/stream/header.h"

namespace {

std::FILE* handle_of(WT_File& file)
{
    return static_cast<std::FILE*>(file.stream_handle());
}

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string to_utf8(char16_t const* text, WT_Integer32 length)
{
    // Examples: U+00E9 gives C3 A9, U+20AC gives E2 82 AC, and the pair D83D DE00 gives F0 9F 98
    // 80.
    std::string out;
    for (WT_Integer32 i = 0; i < length; ++i) {
        char32_t c = text[i];
        // The length test comes before the look at the next unit, so a high surrogate at the very
        // end is not paired with anything beyond the text; it falls to the replacement branch
        // instead.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600. The extra increment below consumes the low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace

// ---- construction ----

WT_File::WT_File()
    : m_stream_handle(nullptr),
#define WT_INIT_ACTION_MEMBER(kind, cls) m_##kind##_action(nullptr),
      WT_PROCESS_ACTION_KINDS(WT_INIT_ACTION_MEMBER)
#undef WT_INIT_ACTION_MEMBER
          m_saved_end_seek_action(nullptr),
      m_saved_read_action(nullptr), m_saved_seek_action(nullptr), m_stream_close_action(default_close),
      m_stream_end_seek_action(default_end_seek), m_stream_open_action(default_open), m_stream_read_action(default_read),
      m_stream_seek_action(default_seek), m_stream_tell_action(default_tell), m_stream_write_action(default_write),
      m_mode(File_Inactive), m_rendition(nullptr), m_current_object(nullptr), m_header_read(false),
      m_next_incarnation(1), m_actual_read_position(0), m_paren_depth(0), m_tab_level(0), m_quote(0),
      m_in_quotes(false), m_escape(false), m_compressor(nullptr), m_decompressor(nullptr), m_compression_kind(0),
      m_delayed_drawable(nullptr), m_flushing(false), m_flush_failure(WT_Result::Ok), m_logical_read_position(0), m_opcode_start(0),
      m_object_count(0), m_opcode_statistics(nullptr), m_skipped_byte_count(0),
      m_append_position_found(false)
{
    reset_reader_states();
    install_default_actions();
    m_rendition = new (std::nothrow) WT_Attribute_State();
    // The rest of the class dereferences m_rendition without a check, so a file without one must
    // not come into being. The failure is thrown as a WT_Result, not as std::bad_alloc.
    if (!m_rendition)
        throw WT_Result::No_Memory;
    m_heuristics.set_target_version(toolkit_version(), this);
}

// Closing comes first because it may still write the delayed drawable and the ending records,
// which needs the members deleted after it. Its result is lost here, so a caller who must know
// whether the file was completed calls close itself.
WT_File::~WT_File()
{
    close();
    delete m_rendition;
    delete m_decompressor;
    delete m_compressor;
    delete m_delayed_drawable;
    delete m_opcode_statistics;
}

// The readers keep their progress in members so that a token cut off by missing data can be
// continued on the next call. Both the constructor and open return them to the start, or a token
// abandoned in one stream would be continued with bytes of the next. Signs and the double factor
// have non-zero starting values.
void WT_File::reset_reader_states()
{
    m_read_count_stage = 0;
    m_read_ascii_stage = 0;
    m_read_ascii_sign = 1;
    m_read_ascii_magnitude = 0;
    m_read_ascii_double_stage = 0;
    m_read_ascii_double_value = 0.0;
    m_read_ascii_double_sign = 1;
    m_read_ascii_double_factor = 0.1;
    m_read_ascii_double_exponent = 0;
    m_read_ascii_point_stage = 0;
    m_read_ascii_point = WT_Logical_Point();
    m_read_ascii_box_stage = 0;
    m_read_ascii_box = WT_Logical_Box();
    m_read_ascii_color_stage = 0;
    m_read_ascii_color_value = 0;
    m_read_ascii_color_rgba = WT_RGBA32();
    m_read_hex_index = 0;
    m_read_hex_pair_stage = 0;
    m_read_hex_high = 0;
    m_list_index = 0;
    m_skip_block_end = 0;
}

void WT_File::set_file_mode(WT_Integer32 mode)
{
    m_mode = mode;
    // The target version is looked at only here, at the time of the call, so it has to be set
    // before the mode. Misuse is thrown, not returned.
    if (mode == Block_Append && m_heuristics.target_version() >= 600)
        throw WT_Result::Bad_Usage;
}

void WT_File::set_filename(char16_t const* name)
{
    m_filename = name;
}

void WT_File::set_filename(char const* name)
{
    m_filename = name;
}

WT_Integer32 WT_File::stream_version() const
{
    // The answer comes from the rendition, which close replaces with a fresh one, so ask while the
    // file is still open.
    return m_rendition->drawing_info().decimal_revision();
}

// ---- open and close ----

WT_Result WT_File::open()
{
    m_object_count = 0;
    // A drawable whose flush failed is still held after close, together with the flushing flag and
    // the failure it left. All three are cleared here so that the new session does not inherit
    // them.
    delete m_delayed_drawable;
    m_delayed_drawable = nullptr;
    m_flushing = false;
    m_flush_failure = WT_Result::Ok;
    m_current_point = WT_Logical_Point();
    m_header_read = false;
    m_append_position_found = false;
    reset_reader_states();
    // Bytes read ahead from an earlier stream must not be delivered as the start of this one.
    m_ahead_begin = m_ahead_end = 0;
    m_ahead_delivered = 0;

    WT_Result result = m_stream_open_action(*this);
    if (result != WT_Result::Ok)
        return result;

    // The header goes out at once, so settings that affect it must be made before open. Write
    // modes return here and get no opcode statistics. A failure from this point on leaves the
    // stream open, to be released by close or the destructor.
    if (m_mode == File_Write || m_mode == Block_Write) {
        WT_DWF_Header header;
        return header.serialize(*this);
    }
    delete m_opcode_statistics;
    m_opcode_statistics = new (std::nothrow) WT_Opcode_Statistics(this);
    if (!m_opcode_statistics)
        return WT_Result::No_Memory;
    if (m_mode == Block_Read)
        return block_read();
    if (m_mode == Block_Append)
        return block_append();
    return WT_Result::Ok;
}

WT_Result WT_File::close()
{
    // The mode becomes inactive near the end of a close, which makes a second call, such as the
    // one from the destructor, do nothing.
    if (!m_stream_handle || m_mode == File_Inactive)
        return WT_Result::Ok;

    // Both settings are read before anything is written: compression is switched off for the
    // trailer further down and given back its old value at the end.
    WT_Boolean allow_compression = m_heuristics.allow_data_compression();
    WT_Integer32 target = m_heuristics.target_version();

    // A failing step does not stop the close, since the stream and the objects must be released
    // anyway. The first failure is the one returned; later ones, often its consequences, are
    // dropped.
    WT_Result first = WT_Result::Ok;
    auto note = [&first](WT_Result r) {
        if (first == WT_Result::Ok && r != WT_Result::Ok)
            first = r;
    };

    // A block mode below version 0.55 writes nothing, but the stream is still released.
    bool too_low = (m_mode == Block_Write || m_mode == Block_Read || m_mode == Block_Append) && target < 55;
    if (too_low)
        note(WT_Result::Version_Too_Low);
    // A block append whose open failed has no place to write to: the file stays as it was.
    bool writes = m_mode == File_Write || m_mode == Block_Write || (m_mode == Block_Append && m_append_position_found);
    if (writes && !too_low) {
        note(flush_delayed_drawable());
        if (target >= 55 && target < 600) {
            // A block reference still pending goes out now, so that the directory lists it
            // and stays the last record before the trailer.
            note(prepare_object_write());
            note(m_directory.serialize(*this));
        }
        // With compression off and a running compressor stopped, the trailer is written after the
        // compressed data has ended.
        m_heuristics.set_allow_data_compression(false);
        if (m_compressor) {
            if (m_compressor->is_started())
                note(m_compressor->stop());
            delete m_compressor;
            m_compressor = nullptr;
        }
        WT_End_Of_DWF trailer;
        note(trailer.serialize(*this));
        // This needs a stream that is still open and block references that are all out, so it
        // stands after the trailer and before the close action.
        note(rewrite_block_refs());
    }

    // The stream is left where the reader stopped, not where it read ahead to.
    return_read_ahead();
    note(m_stream_close_action(*this));

    m_mode = File_Inactive;
    m_logical_read_position = m_opcode_start = m_actual_read_position = 0;
    m_paren_depth = 0;

    // With deferred delete on, the object belongs to the caller and only the pointer to it is
    // dropped.
    if (!m_heuristics.deferred_delete())
        delete m_current_object;
    m_current_object = nullptr;
    m_spare_object.release();

    delete m_opcode_statistics;
    m_opcode_statistics = nullptr;
    // The fresh state is made before the old one goes, so a failure leaves a usable file.
    if (WT_Attribute_State* fresh = new (std::nothrow) WT_Attribute_State()) {
        delete m_rendition;
        m_rendition = fresh;
    } else {
        note(WT_Result::No_Memory);
    }

    m_heuristics.set_allow_data_compression(allow_compression);
    m_compression_kind = 0;
    delete m_decompressor;
    m_decompressor = nullptr;
    m_in_quotes = false;
    m_escape = false;
    m_read_fifo.clear();
    m_string_fifo.clear();
    m_ahead_begin = m_ahead_end = 0;
    m_ahead_delivered = 0;

    m_directory.remove_all();
    m_append_position_found = false;

    // A saved action that is not null means another one took its place during the session. The
    // saved ones are put back only after the stream is closed, ready for the next open.
    if (m_saved_read_action || m_saved_seek_action || m_saved_end_seek_action) {
        m_raw_fifo.clear();
        restore_saved_actions();
    }
    return first;
}

// ---- default stream actions ----

WT_Result WT_File::default_open(WT_File& file)
{
    // Opening over a live handle would lose it, so the caller has to close first.
    if (file.m_stream_handle)
        return WT_Result::Already_Open;
    WT_String const& name = file.m_filename;
    if (name.length() <= 0)
        return WT_Result::Bad_Usage;
    // Names beyond 8-bit text are opened by their UTF-8 spelling.
    std::string path = name.is_ascii() ? std::string(name.ascii(), name.length()) : to_utf8(name.unicode(), name.length());
    // Without binary data, writing uses text mode, where the platform may translate line ends.
    // Appending uses "r+b", which requires an existing file and keeps its contents.
    char const* mode = nullptr;
    switch (file.m_mode) {
    case File_Read:
    case Block_Read: mode = "rb"; break;
    case File_Write:
    case Block_Write: mode = file.m_heuristics.allow_binary_data() ? "wb" : "w"; break;
    case Block_Append: mode = "r+b"; break;
    default: return WT_Result::Open_Failed;
    }
    std::FILE* handle = std::fopen(path.c_str(), mode);
    if (!handle)
        return WT_Result::Open_Failed;
    file.m_stream_handle = handle;
    return WT_Result::Ok;
}

WT_Result WT_File::default_close(WT_File& file)
{
    std::FILE* handle = handle_of(file);
    if (!handle)
        return WT_Result::Not_Open;
    // The handle is cleared before fclose because it is invalid afterwards even when fclose fails;
    // a later call then gets Not_Open.
    file.m_stream_handle = nullptr;
    // Buffered bytes are written here: a disk that fills now must fail the close, not cut the stream.
    return std::fclose(handle) == 0 ? WT_Result::Ok : WT_Result::Write_Failed;
}

WT_Result WT_File::default_read(WT_File& file, int desired, int& bytes_read, void* buffer)
{
    bytes_read = 0;
    std::FILE* handle = handle_of(file);
    if (!handle || desired < 0)
        return WT_Result::Read_Failed;
    // The end is reported one call late: with 10 bytes left and 16 desired, the first call returns
    // Ok with bytes_read 10, and the next one returns End_Of_Stream.
    if (std::feof(handle))
        return WT_Result::End_Of_Stream;
    std::size_t n = std::fread(buffer, 1, static_cast<std::size_t>(desired), handle);
    bytes_read = static_cast<int>(n);
    if (n == 0 && desired > 0)
        return std::feof(handle) ? WT_Result::End_Of_Stream : WT_Result::Read_Failed;
    return WT_Result::Ok;
}

WT_Result WT_File::default_seek(WT_File& file, int distance, int& amount_moved)
{
    amount_moved = 0;
    std::FILE* handle = handle_of(file);
    // The distance is relative to the current position and may be negative. A successful fseek
    // also clears the end-of-file mark, so default_read can deliver bytes again.
    if (!handle || std::fseek(handle, distance, SEEK_CUR) != 0)
        return WT_Result::End_Of_Stream;
    amount_moved = distance;
    return WT_Result::Ok;
}

WT_Result WT_File::default_end_seek(WT_File& file)
{
    std::FILE* handle = handle_of(file);
    if (!handle || std::fseek(handle, 0, SEEK_END) != 0)
        return WT_Result::End_Of_Stream;
    return WT_Result::Ok;
}

WT_Result WT_File::default_tell(WT_File& file, WT_Unsigned_Integer32& position)
{
    std::FILE* handle = handle_of(file);
    long p = handle ? std::ftell(handle) : -1L;
    if (p < 0)
        return WT_Result::End_Of_Stream;
    position = static_cast<WT_Unsigned_Integer32>(p);
    return WT_Result::Ok;
}

WT_Result WT_File::default_write(WT_File& file, int size, void const* buffer)
{
    std::FILE* handle = handle_of(file);
    if (!handle || size < 0)
        return WT_Result::Write_Failed;
    if (size == 0)
        return WT_Result::Ok;
    // A partial write counts as a failure, and the number of bytes that did get out is not
    // reported.
    if (std::fwrite(buffer, 1, static_cast<std::size_t>(size), handle) != static_cast<std::size_t>(size))
        return WT_Result::Write_Failed;
    return WT_Result::Ok;
}

// ---- reading and processing ----

WT_Result WT_File::read_opcode_and_object()
{
    WT_Result result;
    if (m_current_object && !m_heuristics.deferred_delete()) {
        // An object that was created but not read still has its operands in the stream. They must
        // be passed over, or their bytes would be taken for the next opcode. If skipping fails,
        // the object stays current, so the call can be repeated.
        if (!m_current_object->materialized()) {
            if ((result = m_current_object->skip_operands(m_opcode, *this)) != WT_Result::Ok)
                return result;
        }
        m_spare_object.keep(m_current_object); // the next object of its class is built there
    }
    // Until create_object succeeds there is no current object, so a call repeated after a partly
    // read opcode goes straight on to the opcode.
    m_current_object = nullptr;

    // An opcode resumed after Need_More_Data started where its first part was read.
    if (m_opcode.idle())
        m_opcode_start = m_logical_read_position;
    // The quick path takes a single-byte opcode that is already waiting; read_next runs only when
    // that path declines.
    if (!m_opcode.take_waiting_single_byte(*this) && (result = m_opcode.read_next(*this)) != WT_Result::Ok)
        return result;
    // Opcodes are counted before their object is built, so one that create_object rejects is
    // included.
    ++m_object_count;
    m_current_object = m_opcode.create_object(*m_rendition, result, *this, &m_spare_object);
    return result;
}

WT_Result WT_File::read_next_object()
{
    // An object left unfinished by the last call, for instance for want of data, is continued with
    // the opcode it began with; no new opcode is read.
    if (m_current_object && !m_heuristics.deferred_delete() && !m_current_object->materialized())
        return m_current_object->materialize(m_opcode, *this);
    WT_Result result = read_opcode_and_object();
    if (result != WT_Result::Ok)
        return result;
    return m_current_object->materialize(m_opcode, *this);
}

WT_Result WT_File::read_and_copy_next_object(WT_File& destination)
{
    // Sampled before reading, because the read itself may set it: the object that completes the
    // header must still count as part of the header and not be copied.
    WT_Boolean header_was_read = m_header_read;
    WT_Result result;
    if (!m_current_object || m_heuristics.deferred_delete() || m_current_object->materialized()) {
        if ((result = read_opcode_and_object()) != WT_Result::Ok)
            return result;
    }
    result = m_current_object->materialize(m_opcode, *this);
    if (result != WT_Result::Ok)
        return result;
    // The destination writes its own header and trailer, and compression markers describe the
    // source's bytes, not the object. A record with the opcode O is left out when the destination
    // may not hold binary data.
    bool skip = !header_was_read || m_opcode.token_is("(EndOfDWF") ||
                (m_opcode.token_is("O") && !destination.heuristics().allow_binary_data()) ||
                m_current_object->object_id() == WT_Object::Compression_Marker_ID;
    if (!skip)
        m_current_object->serialize(destination);
    return result;
}

WT_Result WT_File::process_and_copy_next_object(WT_File& destination)
{
    WT_Result result = read_and_copy_next_object(destination);
    if (result != WT_Result::Ok)
        return result;
    // The copy is made before the object's action runs, so the destination receives the object as
    // it was read.
    return m_current_object->process(*this);
}

// ---- delaying and merging ----

void WT_File::set_delayed_drawable(WT_Drawable* drawable)
{
    // The file owns the drawable and deletes it, so it must come from new. The comparison keeps
    // setting the same pointer again from destroying the object that is about to be stored.
    if (drawable != m_delayed_drawable)
        delete m_delayed_drawable;
    m_delayed_drawable = drawable;
}

WT_Result WT_File::merge_or_delay_drawable(WT_Drawable const& drawable)
{
    if (!m_heuristics.allow_drawable_merging())
        return drawable.dump(*this);
    if (m_delayed_drawable) {
        // For example, with A pending, a drawable B of the same id that A accepts is absorbed and
        // nothing is written. A following C of another id makes A go out first and then waits in
        // its place, so the drawing order is kept.
        if (m_delayed_drawable->object_id() == drawable.object_id() && m_delayed_drawable->merge(drawable))
            return WT_Result::Ok;
        WT_Result result = flush_delayed_drawable();
        if (result != WT_Result::Ok)
            return result;
    }
    return drawable.delay(*this);
}

WT_Result WT_File::flush_delayed_drawable()
{
    if (!m_delayed_drawable)
        return WT_Result::Ok;
    // Dumping a drawable can lead back here through prepare_object_write. While the dump runs, the
    // stored failure is Ok, so the nested call lets it proceed instead of recursing. After a
    // failed dump the flag stays set, and each later call returns that same failure until the next
    // open.
    if (m_flushing)
        return m_flush_failure;
    m_flushing = true;
    WT_Result result = m_delayed_drawable->dump(*this);
    if (result != WT_Result::Ok) {
        m_flush_failure = result;
        return result;
    }
    m_flushing = false;
    delete m_delayed_drawable;
    m_delayed_drawable = nullptr;
    return WT_Result::Ok;
}

WT_Result WT_File::prepare_object_write()
{
    // The held drawable was drawn before whatever is about to be written, so it must precede both
    // the block reference and the new object.
    WT_Result result = flush_delayed_drawable();
    if (result != WT_Result::Ok)
        return result;
    m_desired_rendition.mark(WT_Attribute_State::BlockRef_Bit);
    return m_desired_rendition.sync(*this, WT_Attribute_State::BlockRef_Bit);
}

// ---- copying another stream ----

WT_Result WT_File::append_file(WT_File const& source)
{
    if (m_mode != File_Write && m_mode != Block_Write && m_mode != Block_Append)
        return WT_Result::Bad_Usage;
    if (m_heuristics.target_version() < 55)
        return WT_Result::Not_Supported;
    // The source is read through a second file object opened by name, so the caller's object keeps
    // its position and state. On an early return the destructor of this local closes it.
    WT_File from;
    from.m_filename = source.m_filename;
    from.set_file_mode(File_Read);
    WT_Result result = from.open();
    if (result != WT_Result::Ok)
        return result;
    for (;;) {
        // Objects are processed as well as read, because their actions are what may change the
        // source's rendition, which is taken over below.
        result = from.process_next_object();
        WT_Object* object = from.current_object();
        if (result != WT_Result::Ok || !object)
            break;
        WT_Object::WT_ID id = object->object_id();
        // This file produces its own header, directory and trailer, and its own compression, so
        // the source's records of these kinds are not copied.
        if (id != WT_Object::Directory_ID && id != WT_Object::DWF_Header_ID && id != WT_Object::End_Of_DWF_ID &&
            id != WT_Object::Compression_Marker_ID) {
            // Once the object is out, both the rendition in effect and the desired one are set to
            // the source's. Later attribute syncs then start from the state the copied records
            // left behind, not from the one before the append.
            if ((result = object->serialize(*this)) != WT_Result::Ok)
                return result;
            *m_rendition = from.rendition();
            m_desired_rendition = from.rendition();
        }
        if (id == WT_Object::End_Of_DWF_ID)
            break;
    }
    return from.close();
}
