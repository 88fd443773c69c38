#pragma once
// The sheet of paper the drawing is plotted on: shown or not, rotation, units, size, the
// printable area and the transform from drawing to paper coordinates.
#include "w2d/stream/matrix.h"
#include "w2d/stream/object.h"
#include "w2d/stream/point.h"
#include "w2d/stream/stream_string.h"

class WT_Plot_Info : public WT_Object {
public:
    enum WT_Paper_Units { Millimeters = 0, Inches = 1 };

    WT_Plot_Info();
    WT_Plot_Info(WT_Plot_Info const& other) : WT_Plot_Info() { *this = other; }
    WT_Plot_Info& operator=(WT_Plot_Info const& other);

    double& paper_height() { return m_paper_height; }
    double& paper_width() { return m_paper_width; }
    WT_Point2D& lower_left() { return m_lower_left; }
    WT_Point2D& upper_right() { return m_upper_right; }
    WT_Integer32& paper_units() { return m_paper_units; }
    WT_Matrix_2D& transform() { return m_transform; }
    WT_Boolean& show() { return m_show; }
    WT_Integer32& rotation() { return m_rotation; }
    double paper_height() const { return m_paper_height; }
    double paper_width() const { return m_paper_width; }
    WT_Point2D const& lower_left() const { return m_lower_left; }
    WT_Point2D const& upper_right() const { return m_upper_right; }
    WT_Integer32 paper_units() const { return m_paper_units; }
    WT_Matrix_2D const& transform() const { return m_transform; }
    WT_Boolean show() const { return m_show; }
    WT_Integer32 rotation() const { return m_rotation; }

    WT_Type object_type() const override { return Definition; }
    WT_ID object_id() const override { return Plot_Info_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override;

    // Stores the plot info in the rendition in effect; with the file's compatibility flag
    // set, paper labelled in millimetres is taken as inches and converted.
    static WT_Result default_process(WT_Plot_Info& plot_info, WT_File& file);

private:
    double m_paper_height;
    double m_paper_width;
    WT_Point2D m_lower_left;
    WT_Point2D m_upper_right;
    WT_Matrix_2D m_transform;
    WT_Integer32 m_paper_units;
    WT_Boolean m_show;
    WT_String m_token; // the reader's words
    WT_Integer32 m_rotation;
    // Read: 0 white space, 1 show or hide, 2 the rotation, 3 the units, 4 to 9 the six paper
    // numbers, 10 the transform, 11 the closing parenthesis.
    WT_Integer32 m_stage;
};
