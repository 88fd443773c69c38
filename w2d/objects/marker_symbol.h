/*
 * Holds the polymarker symbol number as an attribute: an int32 that starts at 0. Neither the
 * constructor nor set() checks the number, and the non-const symbol() returns a reference through
 * which a caller can change the field without going through set().
 */
#pragma once
// Symbol number of polymarkers: 'G' and a decimal, in both output modes.
#include "w2d/stream/object.h"

class WT_Marker_Symbol : public WT_Attribute {
public:
    WT_Marker_Symbol() : m_symbol(0) {}
    explicit WT_Marker_Symbol(WT_Integer32 symbol) : m_symbol(symbol) {}

    WT_Integer32& symbol() { return m_symbol; }
    WT_Integer32 symbol() const { return m_symbol; }
    void set(WT_Integer32 symbol) { m_symbol = symbol; }

    WT_ID object_id() const override { return Marker_Symbol_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override;
    WT_Result sync(WT_File& file) const override;
    WT_Boolean operator==(WT_Attribute const& other) const override;

    static WT_Result default_process(WT_Marker_Symbol& item, WT_File& file);

private:
    WT_Integer32 m_symbol;
};
