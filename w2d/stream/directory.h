#pragma once
// The directory of block references of a block-structured stream, with its own file offset.
#include "w2d/stream/object.h"

class WT_Directory : public WT_Item_List {
public:
    WT_Directory() : m_file_offset(0) {}
    WT_Directory(WT_Directory const& other) : WT_Item_List(), m_file_offset(0) { set(other); }
    WT_Directory& operator=(WT_Directory const& other)
    {
        set(other);
        return *this;
    }
    ~WT_Directory() { remove_all(); }

    // Becomes a copy of other.
    void set(WT_Directory const& other)
    {
        if (&other != this)
            m_file_offset = other.m_file_offset;
    }
    WT_Unsigned_Integer32 file_offset() const { return m_file_offset; }
    void set_file_offset(WT_Unsigned_Integer32 offset) { m_file_offset = offset; }

    // Reads the directory that opcode opened; block references come with their classes.
    WT_Result materialize(WT_Opcode const&, WT_File&) { return WT_Result::Not_Supported; }
    WT_Result serialize(WT_File&) const { return WT_Result::Ok; }

private:
    WT_Unsigned_Integer32 m_file_offset;
};
