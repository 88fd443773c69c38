#pragma once
// A set of closed outlines filled together (a shape with holes): the number of contours,
// the points of each and all points in one array. Also the clipping outline of a viewport,
// which writes it nested inside its own operands.
#include "w2d/stream/object.h"

class WT_Contour_Set : public WT_Drawable {
public:
    WT_Contour_Set();
    WT_Contour_Set(WT_File& file, WT_Integer32 contours, WT_Integer32 const* counts, WT_Integer32 point_count,
                   WT_Logical_Point const* points, bool copy);
    WT_Contour_Set(WT_Contour_Set const& other, bool copy);
    // One contour of count points, copied.
    WT_Contour_Set(WT_File& file, WT_Integer32 count, WT_Logical_Point const* points);
    WT_Contour_Set(WT_Contour_Set const&) = delete;
    WT_Contour_Set& operator=(WT_Contour_Set const&) = delete;
    ~WT_Contour_Set() override;

    void set(WT_Integer32 incarnation, WT_Integer32 contours, WT_Integer32 const* counts, WT_Integer32 total,
             WT_Logical_Point const* points, bool copy);
    void assign(WT_Contour_Set const& other);

    WT_Integer32 incarnation() const { return m_incarnation; }
    WT_Integer32 contours() const { return m_contours; }
    WT_Integer32 const* counts() const { return m_counts; }
    WT_Logical_Point const* points() const { return m_points; }
    WT_Integer32 total_points() const { return m_total; }

    void transform(WT_Logical_Transform const& transform);
    void make_relative(WT_File& file);
    void make_absolute(WT_File& file);
    bool first_point_fits_16() const;
    bool deltas_fit_16() const;

    bool operator==(WT_Contour_Set const& other) const;

    WT_ID object_id() const override { return Contour_Set_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override { return serialize(file, false); }
    WT_Result serialize(WT_File& file, bool nested) const;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override { return materialize(opcode, file); }
    void update_bounds(WT_File* file) override;

    static WT_Result default_process(WT_Contour_Set& item, WT_File& file);

private:
    void release();
    void own_points();
    bool reserve_counts(WT_Integer32 needed);
    bool reserve_points(WT_Integer32 needed);
    WT_Result read_binary_points(WT_File& file, bool sixteen);
    WT_Result finish(WT_File& file);

    WT_Integer32 m_incarnation = -1;
    WT_Integer32 m_contours = 0;
    WT_Integer32* m_counts = nullptr;
    WT_Integer32 m_total = 0;
    bool m_owned = false;
    WT_Logical_Point* m_points = nullptr;
    bool m_transformed = false;
    bool m_relative = false;
    // Progress of materialize: 0 start, 1 reading counts, 2 reading points, 3 closing
    // parenthesis (ASCII).
    WT_Integer32 m_stage = 0;
    WT_Integer32 m_next = 0; // next count or point to read
    // Storage reserved while reading; grows with what has arrived.
    WT_Integer32 m_counts_capacity = 0;
    WT_Integer32 m_points_capacity = 0;
};
