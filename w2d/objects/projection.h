#pragma once
// How the drawing is projected onto the page. Its default process leaves the rendition alone:
// a reader that needs it installs its own projection action.
#include "w2d/stream/object.h"

class WT_Projection : public WT_Attribute {
public:
    enum WT_Projection_Type { Normal = 0, Stretch = 1, Chop = 2 };

    WT_Projection() : m_projection(Normal), m_stage(0) {}
    explicit WT_Projection(WT_Integer32 projection) : m_projection(projection), m_stage(0) {}

    WT_Integer32 projection() const { return m_projection; }
    void set(WT_Integer32 projection) { m_projection = projection; }

    WT_Type object_type() const override { return Attribute; }
    WT_ID object_id() const override { return Projection_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result sync(WT_File& file) const override;
    WT_Boolean operator==(WT_Attribute const& other) const override;

    static WT_Result default_process(WT_Projection& item, WT_File& file);

private:
    WT_Integer32 m_projection;
    // 0 white space next, 1 the keyword next, 2 the closing ")" next.
    WT_Integer32 m_stage;
};
