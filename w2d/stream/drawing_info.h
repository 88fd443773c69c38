#pragma once
// The drawing's revision and metadata inside every attribute state. The header reader records
// the stream's version here; every version-dependent reader tests decimal_revision().
#include "w2d/stream/types.h"

class WT_File;

class WT_Drawing_Info {
public:
    WT_Drawing_Info() : m_flags(0), m_major_revision(0), m_minor_revision(0) {}

    WT_Unsigned_Integer32 flags() const { return m_flags; }
    void set_flags(WT_Unsigned_Integer32 flags) { m_flags = flags; }
    WT_Integer32 major_revision() const { return m_major_revision; }
    WT_Integer32 minor_revision() const { return m_minor_revision; }
    // Each marks every flag bit.
    void set_major_revision(WT_Integer32 revision)
    {
        m_major_revision = revision;
        m_flags = 0xFFFFFFFFu;
    }
    void set_minor_revision(WT_Integer32 revision)
    {
        m_minor_revision = revision;
        m_flags = 0xFFFFFFFFu;
    }
    WT_Integer32 decimal_revision() const { return m_major_revision * 100 + m_minor_revision; }

private:
    WT_Unsigned_Integer32 m_flags;
    WT_Integer32 m_major_revision;
    WT_Integer32 m_minor_revision;
};
