/*
 * Holds the point list of multi-point drawables and moves it between memory and the stream.
 * Reading takes the count first and then the points while storage grows; m_count and m_next_point
 * keep the progress, so an interrupted call can be repeated. A finished list is absolute, and
 * transformed when the file asks. Writing starts from absolute points and works out binary
 * differences on the fly against the file's current point. m_allocated decides ownership: zero
 * means the array is borrowed, and the in-place conversions first call reserve to get storage of
 * their own.
 */
#include "w2d/objects/point_set.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "w2d/objects/origin.h"

namespace {

// Binary points are read and written in slices: storage grows with the bytes that really
// arrived, and writing needs no scratch copy of the list.
const WT_Integer32 Slice = 1024;
// Point lists shorter than this are written as one record (their count fits one byte).
const WT_Integer32 Short_Record = 32;

// Both coordinates little-endian in Bytes bytes each; the next free byte.
template <int Bytes>
WT_Byte* put_point(WT_Byte* out, WT_Logical_Point const& d)
{
    // x goes first, low byte first: in two bytes, -2 becomes FE FF. The unsigned cast keeps the
    // bits of a negative value through the shift, and two bytes are enough once fits_16 has
    // passed.
    for (WT_Integer32 v : {d.m_x, d.m_y})
        for (int b = 0; b < Bytes; ++b)
            *out++ = static_cast<WT_Byte>(static_cast<WT_Unsigned_Integer32>(v) >> (8 * b));
    return out;
}

WT_Logical_Point* allocate_points(WT_Integer32 n)
{
    WT_Logical_Point* p = new (std::nothrow) WT_Logical_Point[static_cast<std::size_t>(n)];
    if (!p)
        throw WT_Result::No_Memory;
    return p;
}

} // namespace

void WT_Drawable::update_bounds(WT_Point_Set const& set, WT_File* file)
{
    update_bounds(set.points(), set.count(), file);
}

WT_Point_Set::WT_Point_Set(WT_Integer32 count, WT_Logical_Point const* points, WT_Boolean copy) : WT_Point_Set()
{
    set(count, points, copy);
}

WT_Point_Set::WT_Point_Set(WT_Point_Set const& other) : WT_Point_Set()
{
    *this = other;
}

WT_Point_Set& WT_Point_Set::operator=(WT_Point_Set const& other)
{
    if (this != &other) {
        set(other.count(), other.m_points, true);
        // Copied after set, which clears both flags.
        m_transformed = other.m_transformed;
        m_relative = other.m_relative;
    }
    return *this;
}

WT_Point_Set::~WT_Point_Set()
{
    if (m_allocated)
        delete[] m_points;
}

void WT_Point_Set::clear()
{
    if (m_allocated)
        delete[] m_points;
    m_count = 0;
    m_allocated = 0;
    m_points = nullptr;
    m_transformed = false;
    m_relative = false;
    m_next_point = 0;
}

void WT_Point_Set::set(WT_Integer32 count, WT_Logical_Point const* points, WT_Boolean copy)
{
    // The upper limit keeps count + 3 below from overflowing. A count of zero may come with a null
    // array.
    if (count < 0 || (count > 0 && !points) || count > INT32_MAX - 3)
        throw WT_Result::Bad_Usage;
    // The copy is made before the old array is freed, so a failed allocation leaves the set as it
    // was, and points may lie inside the set's own storage.
    WT_Logical_Point* fresh = nullptr;
    if (copy) {
        // Three spare places let a merge append a short line without reallocating.
        fresh = allocate_points(count + 3);
        if (count)
            std::memcpy(fresh, points, sizeof(WT_Logical_Point) * static_cast<std::size_t>(count));
    }
    if (m_allocated)
        delete[] m_points;
    m_transformed = false;
    m_relative = false;
    m_next_point = 0;
    m_count = count;
    if (copy) {
        m_points = fresh;
        m_allocated = count + 3;
    } else {
        m_points = const_cast<WT_Logical_Point*>(points); // borrowed: never written
        m_allocated = 0;
    }
}

void WT_Point_Set::reserve(WT_Integer32 n)
{
    // Borrowed points have m_allocated 0, so an n above zero moves them into owned storage; that
    // is what lets transform and the relative/absolute conversions write in place.
    if (m_allocated >= n)
        return;
    WT_Logical_Point* p = allocate_points(n);
    WT_Integer32 keep = std::min(count(), n);
    if (keep && m_points)
        std::memcpy(p, m_points, sizeof(WT_Logical_Point) * static_cast<std::size_t>(keep));
    if (m_allocated)
        delete[] m_points;
    m_points = p;
    m_allocated = n;
}

void WT_Point_Set::transform(WT_Logical_Transform const& t)
{
    if (m_transformed)
        return;
    reserve(count());
    for (WT_Integer32 i = 0; i < count(); ++i)
        m_points[i] = m_points[i].transform(t);
    m_transformed = true;
}

void WT_Point_Set::make_relative(WT_File& file)
{
    if (m_relative)
        return;
    reserve(count());
    for (WT_Integer32 i = 0; i < count(); ++i)
        m_points[i] = file.to_relative(m_points[i]);
    m_relative = true;
}

void WT_Point_Set::make_absolute(WT_File& file)
{
    if (!m_relative)
        return;
    WT_Integer32 const n = count();
    if (m_allocated < n)
        reserve(n);
    // The running point stays local: one store per point, not a call.
    WT_Unsigned_Integer32 x = static_cast<WT_Unsigned_Integer32>(file.current_point().m_x);
    WT_Unsigned_Integer32 y = static_cast<WT_Unsigned_Integer32>(file.current_point().m_y);
    for (WT_Integer32 i = 0; i < n; ++i) {
        // Unsigned sums wrap modulo 2^32, matching minus, where signed ones could overflow. From a
        // current point of (10, 10) the deltas (5, 0) and (-2, 3) give (15, 10) and (13, 13), and
        // the file's current point ends on (13, 13).
        x += static_cast<WT_Unsigned_Integer32>(m_points[i].m_x);
        y += static_cast<WT_Unsigned_Integer32>(m_points[i].m_y);
        m_points[i] = WT_Logical_Point(static_cast<WT_Integer32>(x), static_cast<WT_Integer32>(y));
    }
    if (n > 0)
        file.set_current_point(m_points[n - 1]);
    m_relative = false;
}

WT_Boolean WT_Point_Set::first_point_fits_16() const
{
    return m_relative && count() > 0 && fits_16(m_points[0]);
}

WT_Boolean WT_Point_Set::deltas_fit_16() const
{
    if (!m_relative)
        return false;
    // Starts at 1 because point 0 has its own test in first_point_fits_16: when it is out of reach
    // an origin can carry it.
    for (WT_Integer32 i = 1; i < count(); ++i)
        if (!fits_16(m_points[i]))
            return false;
    return true;
}

WT_Boolean WT_Point_Set::operator==(WT_Point_Set const& other) const
{
    if (count() != other.count() || m_transformed != other.m_transformed || m_relative != other.m_relative)
        return false;
    for (WT_Integer32 i = 0; i < count(); ++i)
        if (m_points[i] != other.m_points[i])
            return false;
    return true;
}

// ---- Writing ----

WT_Result WT_Point_Set::serialize(WT_File& file, char ascii_opcode, WT_Byte opcode_32, WT_Byte opcode_16) const
{
    if (count() < 1)
        return WT_Result::Bad_Usage;
    if (file.heuristics().allow_binary_data() && count() <= Max_Binary_Count)
        return serialize_binary(file, opcode_32, opcode_16);
    char head[2] = {ascii_opcode, 0};
    return serialize_ascii(file, head, 4, false);
}

// Makes two passes: the first finds out whether the differences fit 16 bits, the second writes
// them. Both compute each point through written_point, so the set itself stays unchanged. The
// current point moves to the last point after the list has been written.
WT_Result WT_Point_Set::serialize_binary(WT_File& file, WT_Byte opcode_32, WT_Byte opcode_16, Point_Trailer trailer,
                                         void const* context) const
{
    WT_Integer32 const n = count();
    if (n < 1 || n > Max_Binary_Count)
        return WT_Result::Bad_Usage;
    if (m_relative)
        return WT_Result::Bad_Usage; // only absolute points know where they are
    WT_Logical_Point const first = written_point(file, 0);
    // Point 0 is relative to the current point, every later one to the point before it.
    WT_Boolean steps_fit = true;
    WT_Logical_Point previous = first;
    for (WT_Integer32 i = 1; i < n && steps_fit; ++i) {
        WT_Logical_Point p = written_point(file, i);
        steps_fit = fits_16(minus(p, previous));
        previous = p;
    }
    WT_Boolean const first_fits = fits_16(minus(first, file.current_point()));
    // The 16-bit form saves 4 bytes a point, but needs an origin as well when point 0 is out of
    // reach, which is accepted from three points on. From (0, 0), the points (100000, 0), (100010,
    // 0) and (100020, 5) go out as an origin followed by (0, 0), (10, 0) and (10, 5).
    WT_Boolean const sixteen = steps_fit && (first_fits || n >= 3);
    WT_Result r;
    WT_Logical_Point base = file.current_point();
    if (sixteen && !first_fits) {
        // The origin carries the absolute point 0, which then goes out as (0, 0).
        if ((r = WT_Origin(first).serialize_body(file, false)) != WT_Result::Ok)
            return r;
        base = first;
    }
    // n is at most 31 here, so the record takes up to 2 + 31 * 8 = 250 of its 258 bytes, and the
    // count byte cannot be the zero that announces a longer count.
    if (!trailer && n < Short_Record) {
        // A short list goes out in one write: opcode, its one-byte count, the points.
        WT_Byte record[2 + Short_Record * 8];
        WT_Byte* out = record;
        *out++ = sixteen ? opcode_16 : opcode_32;
        *out++ = static_cast<WT_Byte>(n);
        for (WT_Integer32 i = 0; i < n; ++i) {
            WT_Logical_Point p = written_point(file, i);
            WT_Logical_Point d = minus(p, base);
            base = p;
            out = sixteen ? put_point<2>(out, d) : put_point<4>(out, d);
        }
        if ((r = file.write(static_cast<int>(out - record), record)) != WT_Result::Ok)
            return r;
        file.set_current_point(base);
        return WT_Result::Ok;
    }
    if ((r = file.write_byte(sixteen ? opcode_16 : opcode_32)) != WT_Result::Ok)
        return r;
    if ((r = file.write_count(n)) != WT_Result::Ok)
        return r;
    // Left unconstructed: zeroing both slices cost more than the points of a short list.
    union Slices {
        // Constructs neither array; the loop below fills the first m places of one of them before
        // they are written.
        Slices() {}
        WT_Logical_Point p32[Slice];
        WT_Logical_Point_16 p16[Slice];
    } slices;
    WT_Logical_Point* const slice_32 = slices.p32;
    WT_Logical_Point_16* const slice_16 = slices.p16;
    // With a trailer every point is followed by its data, so points go out one at a time.
    WT_Integer32 const step = trailer ? 1 : Slice;
    for (WT_Integer32 i = 0; i < n; i += step) {
        WT_Integer32 m = std::min(step, n - i);
        for (WT_Integer32 k = 0; k < m; ++k) {
            WT_Logical_Point p = written_point(file, i + k);
            WT_Logical_Point d = minus(p, base);
            base = p;
            if (sixteen)
                slice_16[k] = WT_Logical_Point_16(d);
            else
                slice_32[k] = d;
        }
        r = sixteen ? file.write_points_16(m, slice_16) : file.write_points(m, slice_32);
        if (r != WT_Result::Ok)
            return r;
        // The step is 1 when there is a trailer, so i is the index of the point just written.
        if (trailer && (r = trailer(file, i, context)) != WT_Result::Ok)
            return r;
    }
    file.set_current_point(base);
    return WT_Result::Ok;
}

WT_Result WT_Point_Set::serialize_ascii(WT_File& file, char const* head, WT_Integer32 per_line,
                                        WT_Boolean break_first, Point_Trailer trailer, void const* context) const
{
    WT_Integer32 const n = count();
    if (n < 1 || per_line < 1)
        return WT_Result::Bad_Usage;
    if (m_relative)
        return WT_Result::Bad_Usage;
    WT_Result r;
    if ((r = file.write_geometry_indent()) != WT_Result::Ok || (r = file.write(head)) != WT_Result::Ok ||
        (r = file.write(" ")) != WT_Result::Ok || (r = file.write_ascii(n)) != WT_Result::Ok)
        return r;
    for (WT_Integer32 i = 0; i < n; ++i) {
        // With per_line 4 and break_first clear, nine points put 0 to 3 on the head line, 4 to 7
        // on the next and 8 on the last. With break_first set, point 0 starts a new line too.
        if (i % per_line == 0 && (i > 0 || break_first)) {
            if ((r = file.write_geometry_indent()) != WT_Result::Ok || (r = file.write("    ")) != WT_Result::Ok)
                return r;
        } else if ((r = file.write(" ")) != WT_Result::Ok) {
            return r;
        }
        if ((r = file.write_ascii_point(written_point(file, i))) != WT_Result::Ok)
            return r;
        if (trailer && (r = trailer(file, i, context)) != WT_Result::Ok)
            return r;
    }
    return WT_Result::Ok;
}

// ---- Reading ----

WT_Result WT_Point_Set::read_binary_count(WT_File& file)
{
    WT_Result r;
    // A positive m_count means the count has been read, which is how a resumed call gets past this
    // method. A set therefore has to be cleared or reset before it reads another list, or the old
    // count would be used again.
    if (m_count == Count_Unread) {
        WT_Byte c = 0;
        if ((r = file.read_byte(c)) != WT_Result::Ok)
            return r;
        m_count = c ? c : WT_Integer32(Count_Escape_Read);
        m_next_point = 0;
    }
    // The escape is stored before reading on, so a call that stops here resumes without expecting
    // the zero byte again. The bytes 0, 44, 1 give u = 300 and a count of 556; 256 is added
    // because 1 to 255 fit the single byte.
    if (m_count == Count_Escape_Read) {
        WT_Unsigned_Integer16 u = 0;
        if ((r = file.read_uint16(u)) != WT_Result::Ok)
            return r;
        m_count = static_cast<WT_Integer32>(u) + 256;
        m_next_point = 0;
    }
    return WT_Result::Ok;
}

WT_Result WT_Point_Set::read_ascii_count(WT_File& file)
{
    if (m_count >= 1)
        return WT_Result::Ok;
    WT_Integer32 c = 0;
    WT_Result r = file.read_ascii(c);
    if (r != WT_Result::Ok)
        return r;
    if (c < 1)
        return WT_Result::Corrupt_Data;
    m_count = c;
    m_next_point = 0;
    return WT_Result::Ok;
}

WT_Result WT_Point_Set::grow_for(WT_Integer32 needed)
{
    if (m_allocated >= needed)
        return WT_Result::Ok;
    // Doubling keeps reallocations few, and m_count caps the result. A binary list of 3000 points
    // grows to 1024, 2048 and 3000 places; an ASCII list of 5, asking for one more each time, to
    // 1, 2, 4 and 5.
    WT_Integer32 doubled = m_allocated > INT32_MAX / 2 ? INT32_MAX : m_allocated * 2;
    WT_Integer32 target = std::min(m_count, std::max(needed, doubled));
    // Failure is returned, not thrown as in reserve, and the points read so far stay in place.
    WT_Logical_Point* p = new (std::nothrow) WT_Logical_Point[static_cast<std::size_t>(target)];
    if (!p)
        return WT_Result::No_Memory;
    if (m_next_point > 0 && m_points)
        std::memcpy(p, m_points, sizeof(WT_Logical_Point) * static_cast<std::size_t>(m_next_point));
    if (m_allocated)
        delete[] m_points;
    m_points = p;
    m_allocated = target;
    return WT_Result::Ok;
}

void WT_Point_Set::finish_relative_read(WT_File& file)
{
    m_next_point = 0;
    m_transformed = false;
    // Set first, because make_absolute returns at once on a set not marked relative.
    m_relative = true;
    make_absolute(file);
    if (file.heuristics().apply_transform())
        transform(file.heuristics().transform());
}

WT_Result WT_Point_Set::read_binary_points(WT_File& file, WT_Boolean sixteen)
{
    WT_Result r = read_binary_count(file);
    if (r != WT_Result::Ok)
        return r;
    while (m_next_point < m_count) {
        WT_Integer32 n = std::min(Slice, m_count - m_next_point);
        if ((r = grow_for(m_next_point + n)) != WT_Result::Ok)
            return r;
        // Each slice is made absolute as it is decoded, so a resumed read goes on from the
        // current point the last slice left.
        if ((r = file.read_relative_points(n, sixteen, m_points + m_next_point)) != WT_Result::Ok)
            return r;
        // Advanced once the whole slice is stored, so a read that stops earlier asks for the same
        // slice again.
        m_next_point += n;
    }
    finish_absolute_read(file);
    return WT_Result::Ok;
}

// Decodes in one go a list whose bytes are all in memory, ending in the same state as the
// resumable read. The caller must first make sure of them, as whole_list_size allows: two 16-bit
// points take 1 + 2 * 4 = 9 bytes.
WT_Boolean WT_Point_Set::take_whole_list(WT_Byte const* operands, WT_Boolean sixteen, WT_File& file)
{
    int head = 0;
    WT_Integer32 const count = whole_list_count(operands, 3, head); // the caller saw the whole list
    WT_Integer32 const held = m_count;
    m_count = count; // grow_for sizes by it, as the resumable read does
    m_next_point = 0;
    // With m_next_point at 0, grow_for carries over none of the old points. If it fails, the
    // former m_count is put back.
    if (grow_for(count) != WT_Result::Ok) {
        m_count = held;
        return false;
    }
    file.decode_relative_points(count, sixteen, operands + head, m_points);
    finish_absolute_read(file);
    return true;
}

WT_Result WT_Point_Set::materialize_32(WT_File& file)
{
    return read_binary_points(file, false);
}

WT_Result WT_Point_Set::materialize_16(WT_File& file)
{
    return read_binary_points(file, true);
}

WT_Result WT_Point_Set::materialize_ascii(WT_File& file)
{
    WT_Result r = read_ascii_count(file);
    if (r != WT_Result::Ok)
        return r;
    while (m_next_point < m_count) {
        // An ASCII point takes at least four bytes, so storage stays in proportion to the
        // input whatever count was claimed.
        if ((r = grow_for(m_next_point + 1)) != WT_Result::Ok)
            return r;
        if ((r = file.read_ascii_point(m_points[m_next_point])) != WT_Result::Ok)
            return r;
        ++m_next_point;
    }
    finish_absolute_read(file);
    return WT_Result::Ok;
}

WT_Result WT_Point_Set::skip_binary(WT_File& file, WT_Integer32 point_size)
{
    WT_Result r = read_binary_count(file);
    if (r != WT_Result::Ok)
        return r;
    // Points a partly finished read already took are not skipped again.
    WT_Integer32 left = m_count - m_next_point;
    m_next_point = m_count;
    // For 3000 points of 4 bytes with 1024 already read, 1976 * 4 = 7904 bytes are skipped. Even
    // the largest count at 8 bytes a point comes to 526,328, well inside the integer range.
    return file.skip(left * point_size);
}

WT_Result WT_Point_Set::skip_32(WT_File& file)
{
    return skip_binary(file, 8);
}

WT_Result WT_Point_Set::skip_16(WT_File& file)
{
    return skip_binary(file, 4);
}

WT_Result WT_Point_Set::skip_ascii(WT_File& file)
{
    WT_Result r = read_ascii_count(file);
    if (r != WT_Result::Ok)
        return r;
    // Points in text vary in length, so each one is parsed and dropped. m_next_point counts those
    // passed, for a resumed call.
    while (m_next_point < m_count) {
        WT_Logical_Point scratch;
        if ((r = file.read_ascii_point(scratch)) != WT_Result::Ok)
            return r;
        ++m_next_point;
    }
    return WT_Result::Ok;
}
