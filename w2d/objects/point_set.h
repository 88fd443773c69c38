#pragma once
// The point list carried by every multi-point drawable: owned or borrowed storage, the
// relative/absolute conversions against the file's current point, and the three stream
// forms (32-bit relative, 16-bit relative, ASCII absolute).
#include "w2d/stream/file.h"

class WT_Point_Set {
public:
    // Largest count the binary count encoding carries (255 + 65,535 + 1).
    static const WT_Integer32 Max_Binary_Count = 65791;

    // Written after point `index` by lists that interleave data with their points (the
    // colours of a Gouraud list).
    typedef WT_Result (*Point_Trailer)(WT_File& file, WT_Integer32 index, void const* context);

    WT_Point_Set()
        : m_count(0), m_allocated(0), m_points(nullptr), m_transformed(false), m_relative(false), m_next_point(0)
    {
    }
    // With copy clear the array is borrowed: it must outlive the set and is never changed.
    WT_Point_Set(WT_Integer32 count, WT_Logical_Point const* points, WT_Boolean copy);
    // A copy owns its points, so two sets never free one array.
    WT_Point_Set(WT_Point_Set const& other);
    WT_Point_Set& operator=(WT_Point_Set const& other);
    virtual ~WT_Point_Set();

    void clear();
    // Throws WT_Result::No_Memory; a negative count or missing points: WT_Result::Bad_Usage.
    void set(WT_Integer32 count, WT_Logical_Point const* points, WT_Boolean copy);

    // Gives up the owned point storage (null when borrowed or none), leaving the set empty;
    // adopt_storage takes such storage into an empty set as room for the points it reads.
    WT_Logical_Point* release_storage(WT_Integer32& allocated)
    {
        WT_Logical_Point* points = m_allocated ? m_points : nullptr;
        allocated = m_allocated;
        m_allocated = m_count = m_next_point = 0;
        m_points = nullptr;
        return points;
    }
    // The state of a fresh set, keeping owned storage as room for the next read: what
    // release_storage, a new set and adopt_storage give, without the calls.
    void reset_keeping_storage()
    {
        if (!m_allocated)
            m_points = nullptr;
        m_count = m_next_point = 0;
        m_transformed = m_relative = false;
    }
    void adopt_storage(WT_Logical_Point* points, WT_Integer32 allocated)
    {
        if (!points)
            return;
        if (m_allocated || m_points || m_count) {
            delete[] points;
            return;
        }
        m_points = points;
        m_allocated = allocated;
    }

    WT_Integer32 count() const { return m_count > 0 ? m_count : 0; }
    WT_Integer32 allocated() const { return m_allocated; }
    WT_Logical_Point const* points() const { return m_points; }
    WT_Boolean transformed() const { return m_transformed; }
    WT_Boolean relative() const { return m_relative; }

    // In place; borrowed points are first copied into owned storage.
    void transform(WT_Logical_Transform const& transform);
    void make_relative(WT_File& file);
    void make_absolute(WT_File& file);

    WT_Boolean first_point_fits_16() const;
    WT_Boolean deltas_fit_16() const;

    WT_Boolean operator==(WT_Point_Set const& other) const;
    WT_Boolean operator!=(WT_Point_Set const& other) const { return !(*this == other); }

    // Writes opcode and list in the form the file and the points allow. The points are not
    // changed: relative and transformed values are computed as they are written, and the
    // file's current point ends on the last point. An empty set is refused (Bad_Usage):
    // no form of the stream can carry it.
    WT_Result serialize(WT_File& file, char ascii_opcode, WT_Byte opcode_32, WT_Byte opcode_16) const;
    // The binary forms: the 16-bit one (with an origin before it when point 0 is out of
    // reach) when every step fits, else the 32-bit one. At most Max_Binary_Count points.
    WT_Result serialize_binary(WT_File& file, WT_Byte opcode_32, WT_Byte opcode_16, Point_Trailer trailer = nullptr,
                               void const* context = nullptr) const;
    // The ASCII form: geometry indent, head, " ", count, then the absolute points, a new
    // indented line (and four spaces) before every per_line-th point, from point 0 when
    // break_first is set, one space otherwise.
    WT_Result serialize_ascii(WT_File& file, char const* head, WT_Integer32 per_line, WT_Boolean break_first,
                              Point_Trailer trailer = nullptr, void const* context = nullptr) const;

    // The binary list forms whole at hand: the operand bytes of the list whose count opens
    // operands (available bytes there), or -1 while the count itself is not all there.
    static int whole_list_size(WT_Byte const* operands, int available, WT_Boolean sixteen)
    {
        int head = 0;
        WT_Integer32 const count = whole_list_count(operands, available, head);
        return count < 0 ? -1 : head + count * (sixteen ? 4 : 8);
    }
    // What materialize_16 or materialize_32 makes of such a list; false, with nothing
    // changed, when the points have no storage.
    WT_Boolean take_whole_list(WT_Byte const* operands, WT_Boolean sixteen, WT_File& file);

    // Operands after the opcode byte. Each resumes after WT_Result::Need_More_Data.
    virtual WT_Result materialize_32(WT_File& file);
    virtual WT_Result materialize_ascii(WT_File& file);
    virtual WT_Result materialize_16(WT_File& file);
    virtual WT_Result skip_32(WT_File& file);
    virtual WT_Result skip_ascii(WT_File& file);
    virtual WT_Result skip_16(WT_File& file);

protected:
    // Stages of the binary count, held in m_count while it is being read.
    enum {
        Count_Unread = 0,      // nothing read yet
        Count_Escape_Read = -1 // the zero byte read, its 16-bit remainder next
    };

    // Both coordinates in -32768..32767.
    static WT_Boolean fits_16(WT_Logical_Point const& point)
    {
        return point.m_x >= -32768 && point.m_x <= 32767 && point.m_y >= -32768 && point.m_y <= 32767;
    }
    // a - b modulo 2^32, so that every int32 point survives the trip through relative form.
    static WT_Logical_Point minus(WT_Logical_Point const& a, WT_Logical_Point const& b)
    {
        return WT_Logical_Point(
            static_cast<WT_Integer32>(static_cast<WT_Unsigned_Integer32>(a.m_x) - static_cast<WT_Unsigned_Integer32>(b.m_x)),
            static_cast<WT_Integer32>(static_cast<WT_Unsigned_Integer32>(a.m_y) - static_cast<WT_Unsigned_Integer32>(b.m_y)));
    }

    // The count a binary list's operands open with (head: its bytes), or -1 while it is not
    // all among the available bytes.
    static WT_Integer32 whole_list_count(WT_Byte const* operands, int available, int& head)
    {
        if (available < 1)
            return -1;
        head = 1;
        if (operands[0] != 0)
            return operands[0];
        if (available < 3)
            return -1;
        head = 3;
        return 256 + WT_File::le16(operands + 1);
    }
    // The binary count in stages kept in m_count; Ok once m_count is positive.
    WT_Result read_binary_count(WT_File& file);
    // The ASCII count (below 1 is Corrupt_Data) unless already read.
    WT_Result read_ascii_count(WT_File& file);
    // Owned storage of at least n points keeping the ones held (throws No_Memory).
    void reserve(WT_Integer32 n);
    // Storage for points up to index needed - 1 while they stream in: grows with what has
    // arrived, never with the count the stream claims. No_Memory on failure.
    WT_Result grow_for(WT_Integer32 needed);
    // The point as it is written: transformed when the file asks and it is not yet.
    WT_Logical_Point written_point(WT_File const& file, WT_Integer32 index) const
    {
        if (!m_transformed && file.heuristics().apply_transform())
            return m_points[index].transform(file.heuristics().transform());
        return m_points[index];
    }
    // After a binary list was read into place: absolute, transformed when asked.
    void finish_relative_read(WT_File& file);
    void finish_absolute_read(WT_File& file)
    {
        m_next_point = 0;
        m_transformed = false;
        m_relative = false;
        if (file.heuristics().apply_transform())
            transform(file.heuristics().transform());
    }

    WT_Integer32 m_count;
    WT_Integer32 m_allocated; // 0: the points are borrowed (or there are none)
    WT_Logical_Point* m_points;
    WT_Boolean m_transformed;
    WT_Boolean m_relative;
    WT_Integer32 m_next_point; // next point a resumed read stores or skips

private:
    WT_Result read_binary_points(WT_File& file, WT_Boolean sixteen);
    WT_Result skip_binary(WT_File& file, WT_Integer32 point_size);
};
