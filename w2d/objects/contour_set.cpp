/*
 * Holds a set of contours as two parallel arrays, points per contour and one flat list of points,
 * and moves it between memory and the stream. Arrays are either borrowed from the caller or owned;
 * set() decides which, and own_points() turns borrowed into owned before a change. Reading goes
 * through materialize, which fills the counts, then the points, then ends in finish, where the
 * file's transform is applied. Writing works on a local copy of the points, so a const set can be
 * transformed and turned into differences on its way out. Flags record whether the stored points
 * are already transformed or relative.
 */
#include "w2d/objects/contour_set.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "w2d/objects/origin.h"
#include "w2d/stream/file.h"

static_assert(std::is_trivially_copyable<WT_Logical_Point>::value, "points are moved with memcpy and realloc");

namespace {

const WT_Integer32 max_binary_count = 65791;
// Largest number of points asked of the file in one read. A total of 20000 is read as 8192, 8192
// and 3616, and storage is enlarged before each piece, not for the whole total at once.
const WT_Integer32 point_chunk = 8192;

// Returns a malloc block, because release() uses free and grow() uses realloc on the same
// pointers. A null source gives n default values, and n of zero or less gives null, which is not a
// failure. Running out of memory is thrown as WT_Result::No_Memory.
template <typename T>
T* copy_array(T const* from, WT_Integer32 n)
{
    if (n <= 0)
        return nullptr;
    auto* p = static_cast<T*>(std::malloc(sizeof(T) * static_cast<std::size_t>(n)));
    if (p == nullptr)
        throw WT_Result::No_Memory;
    for (WT_Integer32 i = 0; i < n; ++i)
        p[i] = from != nullptr ? from[i] : T();
    return p;
}

// Grows storage geometrically to hold at least needed elements.
template <typename T>
bool grow(T*& array, WT_Integer32& capacity, WT_Integer32 needed)
{
    if (needed <= capacity)
        return true;
    // From an empty array the capacities for single steps run 16, 48, 112; a larger need wins, so
    // 8192 from empty gives exactly 8192. The sum is done in 64 bits and capped, since doubling a
    // large 32-bit capacity would overflow.
    const std::int64_t wanted = std::max<std::int64_t>(needed, std::min<std::int64_t>(2 * static_cast<std::int64_t>(capacity) + 16, 0x7FFFFFFF));
    // realloc accepts the null pointer of an empty array. When it fails the old block is still
    // valid, so array and capacity are changed only after the test and the owner can still free
    // it.
    auto* p = static_cast<T*>(std::realloc(array, sizeof(T) * static_cast<std::size_t>(wanted)));
    if (p == nullptr)
        return false;
    array = p;
    capacity = static_cast<WT_Integer32>(wanted);
    return true;
}

bool fits_16(WT_Integer32 v)
{
    return v >= -32768 && v <= 32767;
}

} // namespace

WT_Contour_Set::WT_Contour_Set() = default;

// Takes a fresh incarnation from the file. With copy false the arrays stay the caller's and must
// outlive this object, or at least last until a change makes it copy them.
WT_Contour_Set::WT_Contour_Set(WT_File& file, WT_Integer32 contours, WT_Integer32 const* counts,
                               WT_Integer32 point_count, WT_Logical_Point const* points, bool copy)
{
    set(file.next_incarnation(), contours, counts, point_count, points, copy);
}

// Keeps the other's incarnation, so the two compare equal without looking at their points.
WT_Contour_Set::WT_Contour_Set(WT_Contour_Set const& other, bool copy) : WT_Drawable(other)
{
    set(other.m_incarnation, other.m_contours, other.m_counts, other.m_total, other.m_points, copy);
}

WT_Contour_Set::WT_Contour_Set(WT_File& file, WT_Integer32 count, WT_Logical_Point const* points)
{
    set(file.next_incarnation(), 1, &count, count, points, true);
}

WT_Contour_Set::~WT_Contour_Set()
{
    release();
}

// Frees only what the set owns; borrowed arrays are just forgotten. m_contours and m_total keep
// their old values, so a caller that goes on using the object has to set them next.
void WT_Contour_Set::release()
{
    if (m_owned) {
        std::free(m_counts);
        std::free(m_points);
    }
    m_counts = nullptr;
    m_points = nullptr;
    m_owned = false;
    m_counts_capacity = 0;
    m_points_capacity = 0;
}

void WT_Contour_Set::set(WT_Integer32 incarnation, WT_Integer32 contours, WT_Integer32 const* counts,
                         WT_Integer32 total, WT_Logical_Point const* points, bool copy)
{
    // New contents are taken as absolute and untransformed, and a half-finished read is abandoned
    // by putting the stage back to 0.
    m_incarnation = incarnation;
    m_transformed = false;
    m_relative = false;
    m_stage = 0;
    m_next = 0;
    if (!copy) {
        release();
        m_contours = contours;
        m_total = total;
        // The const is cast away only to fit the member type. While m_owned is false the methods
        // that change counts or points call own_points() or release() before writing.
        m_counts = const_cast<WT_Integer32*>(counts);
        m_points = const_cast<WT_Logical_Point*>(points);
        return;
    }
    // Copied before the old arrays go, so a set may be assigned from its own arrays.
    WT_Integer32* new_counts = copy_array(counts, contours);
    WT_Logical_Point* new_points = nullptr;
    // The new counts have no owner yet, so they must be freed here if copying the points throws.
    // The members are still untouched at that point apart from the flags and progress set above.
    try {
        new_points = copy_array(points, total);
    } catch (...) {
        std::free(new_counts);
        throw;
    }
    release();
    m_contours = contours;
    m_total = total;
    m_counts = new_counts;
    m_points = new_points;
    m_owned = true;
    // A negative count has a null array, so its capacity is recorded as 0 to agree with that.
    m_counts_capacity = std::max(contours, 0);
    m_points_capacity = std::max(total, 0);
}

void WT_Contour_Set::assign(WT_Contour_Set const& other)
{
    if (&other == this)
        return;
    set(other.m_incarnation, other.m_contours, other.m_counts, other.m_total, other.m_points, true);
}

// Borrowed arrays are never written: the first change copies both into owned storage.
void WT_Contour_Set::own_points()
{
    // Both copies are made before a member changes, so a throw leaves the set still borrowing. The
    // old pointers are simply overwritten, because they belong to the caller.
    if (m_owned)
        return;
    WT_Integer32* counts = copy_array(m_counts, m_contours);
    WT_Logical_Point* points = nullptr;
    try {
        points = copy_array(m_points, m_total);
    } catch (...) {
        std::free(counts);
        throw;
    }
    m_counts = counts;
    m_points = points;
    m_owned = true;
    m_counts_capacity = std::max(m_contours, 0);
    m_points_capacity = std::max(m_total, 0);
}

// Runs at most once per contents: m_transformed stops a second call, such as one after finish()
// has already applied the file's transform, from scaling the points again.
void WT_Contour_Set::transform(WT_Logical_Transform const& transform)
{
    if (m_transformed)
        return;
    own_points();
    for (WT_Integer32 i = 0; i < m_total; ++i)
        m_points[i] = m_points[i].transform(transform);
    m_transformed = true;
}

// Replaces each point by what file.to_relative gives for it, in list order. The flag prevents
// taking differences of differences.
void WT_Contour_Set::make_relative(WT_File& file)
{
    if (m_relative)
        return;
    own_points();
    for (WT_Integer32 i = 0; i < m_total; ++i)
        m_points[i] = file.to_relative(m_points[i]);
    m_relative = true;
}

// The reverse of make_relative, also in list order. It does nothing unless m_relative is set,
// which materialize relies on after reading a binary form.
void WT_Contour_Set::make_absolute(WT_File& file)
{
    if (!m_relative)
        return;
    own_points();
    for (WT_Integer32 i = 0; i < m_total; ++i)
        m_points[i] = file.from_relative(m_points[i]);
    m_relative = false;
}

bool WT_Contour_Set::first_point_fits_16() const
{
    // The range test is about differences, so absolute points answer false whatever their size, as
    // does an empty set.
    return m_relative && m_total > 0 && fits_16(m_points[0].m_x) && fits_16(m_points[0].m_y);
}

bool WT_Contour_Set::deltas_fit_16() const
{
    if (!m_relative)
        return false;
    // Starts at 1 because point 0 is tested by first_point_fits_16(). A relative set with no
    // points or one therefore answers true.
    for (WT_Integer32 i = 1; i < m_total; ++i)
        if (!fits_16(m_points[i].m_x) || !fits_16(m_points[i].m_y))
            return false;
    return true;
}

bool WT_Contour_Set::operator==(WT_Contour_Set const& other) const
{
    // Equal incarnations count as equal contents without a comparison, so a number must not be
    // reused for different data. Two default-built sets, both at -1, are equal by this test.
    if (m_incarnation == other.m_incarnation)
        return true;
    // Checked before the loops, which index both objects with this one's limits.
    if (m_contours != other.m_contours || m_total != other.m_total)
        return false;
    for (WT_Integer32 i = 0; i < m_contours; ++i)
        if (m_counts[i] != other.m_counts[i])
            return false;
    for (WT_Integer32 i = 0; i < m_total; ++i)
        if (!(m_points[i] == other.m_points[i]))
            return false;
    return true;
}

WT_Result WT_Contour_Set::serialize(WT_File& file, bool nested) const
{
    WT_Result result;
    // Pending output and attributes must reach the stream before the opcode. A nested set skips
    // both, because its container is already in the middle of writing its own operands.
    if (!nested) {
        if ((result = file.flush_delayed_drawable()) != WT_Result::Ok)
            return result;
        if ((result = file.desired_rendition().sync(file, 0x2CA51F)) != WT_Result::Ok)
            return result;
    }
    // The set itself is left as it is: transform and differences apply to what is written.
    std::vector<WT_Logical_Point> points;
    // The exception is turned into a result here, as this method reports its failures by return
    // value.
    try {
        points.assign(m_points, m_points + std::max(m_total, 0));
    } catch (std::bad_alloc const&) {
        return WT_Result::No_Memory;
    }
    if (file.heuristics().apply_transform() && !m_transformed)
        for (WT_Logical_Point& p : points)
            p = p.transform(file.heuristics().transform());

    // The binary counts encode 1 to 65,791; anything else is written in the ASCII form.
    bool binary = file.heuristics().allow_binary_data() && m_contours >= 1 && m_contours <= max_binary_count &&
                  m_total >= 1 && m_total <= max_binary_count;
    // The totals are not enough: one contour with a count of 0 would already rule out the binary
    // form, even if the others bring the sum into range.
    for (WT_Integer32 i = 0; binary && i < m_contours; ++i)
        binary = m_counts[i] >= 1 && m_counts[i] <= max_binary_count;

    if (binary) {
        // Taken before the loop below can overwrite point 0 with its difference.
        const WT_Logical_Point first = points[0];
        if (!m_relative)
            for (WT_Logical_Point& p : points)
                p = file.to_relative(p);
        bool deltas_fit = true;
        for (std::size_t i = 1; deltas_fit && i < points.size(); ++i)
            deltas_fit = fits_16(points[i].m_x) && fits_16(points[i].m_y);
        const bool first_fits = fits_16(points[0].m_x) && fits_16(points[0].m_y);
        // Only point 0 may be out of range, and then there must be at least three points for the
        // extra origin to be used. With a first difference of (40000, 0) and small later ones, two
        // points go out as 'k' and three as an origin followed by 0x0B.
        const bool sixteen = deltas_fit && (first_fits || m_total >= 3);
        if (sixteen && !first_fits) {
            // The origin carries point 0; the current point stays at the end of the list.
            if ((result = WT_Origin(first).serialize_body(file, false)) != WT_Result::Ok)
                return result;
            points[0] = WT_Logical_Point(0, 0);
        }
        // The order is opcode, number of contours, count of each contour, then the points;
        // materialize reads them in the same order. 'k' carries 32-bit coordinates and 0x0B 16-bit
        // ones.
        if ((result = file.write_byte(sixteen ? 0x0B : 'k')) != WT_Result::Ok ||
            (result = file.write_count(m_contours)) != WT_Result::Ok)
            return result;
        for (WT_Integer32 i = 0; i < m_contours; ++i)
            if ((result = file.write_count(m_counts[i])) != WT_Result::Ok)
                return result;
        if (!sixteen)
            return file.write_points(m_total, points.data());
        for (WT_Logical_Point const& p : points)
            if ((result = file.write_int16(static_cast<WT_Integer16>(p.m_x))) != WT_Result::Ok ||
                (result = file.write_int16(static_cast<WT_Integer16>(p.m_y))) != WT_Result::Ok)
                return result;
        return WT_Result::Ok;
    }

    // This branch takes no differences, and materialize correspondingly treats ASCII points as
    // absolute. One contour of three points is written as "(Contour 1 3", three points each after
    // a space, and the closing parenthesis.
    if ((result = file.write_geometry_indent()) != WT_Result::Ok || (result = file.write("(Contour ")) != WT_Result::Ok ||
        (result = file.write_ascii(m_contours)) != WT_Result::Ok)
        return result;
    for (WT_Integer32 i = 0; i < m_contours; ++i)
        if ((result = file.write(" ")) != WT_Result::Ok || (result = file.write_ascii(m_counts[i])) != WT_Result::Ok)
            return result;
    for (WT_Logical_Point const& p : points)
        if ((result = file.write(" ")) != WT_Result::Ok || (result = file.write_ascii_points(1, &p)) != WT_Result::Ok)
            return result;
    return file.write(")");
}

// Reads up to the next piece of binary points into storage that grows with what arrives.
WT_Result WT_Contour_Set::read_binary_points(WT_File& file, bool sixteen)
{
    // m_next moves on only after a whole piece has been read, so a call that fails in the middle
    // of one can be repeated and starts at that piece again.
    while (m_next < m_total) {
        const WT_Integer32 n = std::min(point_chunk, m_total - m_next);
        if (!grow(m_points, m_points_capacity, m_next + n))
            return WT_Result::No_Memory;
        WT_Result result;
        if (!sixteen) {
            result = file.read_points(n, m_points + m_next);
        } else {
            // The 16-bit points need a buffer of their own, since each is widened as it is moved
            // into m_points. It is deleted before the result is tested, so a failed read does not
            // leak it.
            auto* small = new (std::nothrow) WT_Logical_Point_16[static_cast<std::size_t>(n)];
            if (small == nullptr)
                return WT_Result::No_Memory;
            result = file.read_points_16(n, small);
            if (result == WT_Result::Ok)
                for (WT_Integer32 i = 0; i < n; ++i)
                    m_points[m_next + i] = WT_Logical_Point(small[i]);
            delete[] small;
        }
        if (result != WT_Result::Ok)
            return result;
        m_next += n;
    }
    return WT_Result::Ok;
}

// Can be called again after a failed read: m_stage and m_next remember how far it got, and each is
// advanced only once its value is in. Calling set() in between starts it over.
WT_Result WT_Contour_Set::materialize(WT_Opcode const& opcode, WT_File& file)
{
    m_incarnation = file.next_incarnation();
    WT_Result result;
    if (opcode.type() == WT_Opcode::Single_Byte) {
        const WT_Byte op = opcode.token()[0];
        if (op != 0x0B && op != 'k')
            return WT_Result::Wrong_Opcode_Kind;
        if (m_stage == 0) {
            WT_Integer32 contours;
            if ((result = file.read_count(contours)) != WT_Result::Ok)
                return result;
            // The old arrays are dropped only once the new number of contours has been read.
            // Ownership is claimed at once because the arrays grown below come from realloc and
            // must be freed by release().
            release();
            m_owned = true;
            m_contours = contours;
            m_total = 0;
            m_next = 0;
            if (!grow(m_counts, m_counts_capacity, m_contours))
                return WT_Result::No_Memory;
            m_stage = 1;
        }
        if (m_stage == 1) {
            while (m_next < m_contours) {
                WT_Integer32 count;
                if ((result = file.read_count(count)) != WT_Result::Ok)
                    return result;
                // Written as a subtraction so that the test itself cannot overflow. With
                // 2147483000 points so far, 647 more are allowed and a count of 700 is rejected.
                if (count > 0x7FFFFFFF - m_total)
                    return WT_Result::Corrupt_Data; // more points than a set can hold
                m_counts[m_next++] = count;
                m_total += count;
            }
            // m_next counted contours until now and counts points from here, so it has to return
            // to 0 together with the change of stage.
            m_next = 0;
            m_stage = 2;
        }
        // Stage 3 belongs to the ASCII form alone.
        if (m_stage != 2)
            return WT_Result::Not_Supported;
        if ((result = read_binary_points(file, op == 0x0B)) != WT_Result::Ok)
            return result;
        // The stream holds differences. The flag has to be set first, or make_absolute would
        // return without converting them.
        m_relative = true;
        make_absolute(file);
        return finish(file);
    }

    if (opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Kind;
    if (m_stage == 0) {
        WT_Integer32 contours;
        if ((result = file.read_ascii(contours)) != WT_Result::Ok)
            return result;
        if (contours < 0)
            return WT_Result::No_Memory;
        release();
        m_owned = true;
        m_contours = contours;
        m_total = 0;
        m_next = 0;
        m_stage = 1;
    }
    if (m_stage == 1) {
        while (m_next < m_contours) {
            WT_Integer32 count;
            if ((result = file.read_ascii(count)) != WT_Result::Ok)
                return result;
            if (count < 0 || count > 0x7FFFFFFF - m_total)
                return WT_Result::Corrupt_Data;
            // Counts are stored as they arrive, so the announced number of contours reserves
            // nothing by itself.
            if (!grow(m_counts, m_counts_capacity, m_next + 1))
                return WT_Result::No_Memory;
            m_counts[m_next++] = count;
            m_total += count;
        }
        m_next = 0;
        m_stage = 2;
    }
    if (m_stage == 2) {
        while (m_next < m_total) {
            if (!grow(m_points, m_points_capacity, m_next + 1))
                return WT_Result::No_Memory;
            if ((result = file.read_ascii_point(m_points[m_next])) != WT_Result::Ok)
                return result;
            ++m_next;
        }
        // A stage of its own for the parenthesis keeps a repeated call from reading the points
        // again.
        m_stage = 3;
    }
    if (m_stage != 3)
        return WT_Result::Not_Supported;
    if ((result = opcode.skip_to_closing_paren(file)) != WT_Result::Ok)
        return result;
    m_relative = false;
    return finish(file);
}

WT_Result WT_Contour_Set::finish(WT_File& file)
{
    // Cleared first, since a flag left from earlier contents would make transform() return without
    // touching the new points.
    m_transformed = false;
    if (file.heuristics().apply_transform())
        transform(file.heuristics().transform());
    // Back to the start, so the same object can read another set.
    m_stage = 0;
    m_next = 0;
    set_materialized(true);
    return WT_Result::Ok;
}

WT_Result WT_Contour_Set::process(WT_File& file)
{
    return file.call_action(file.contour_set_action(), *this);
}

WT_Result WT_Contour_Set::default_process(WT_Contour_Set&, WT_File&)
{
    return WT_Result::Ok;
}

void WT_Contour_Set::update_bounds(WT_File* file)
{
    WT_Drawable::update_bounds(m_points, m_total, file);
}
