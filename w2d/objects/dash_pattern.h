#pragma once
// A user-defined line pattern: dash and gap lengths under a pattern number, and the file's
// list of the patterns already written in full.
#include <vector>

#include "w2d/stream/object.h"

class WT_Dash_Pattern : public WT_Attribute, public WT_Item {
public:
    // Number -1, no dashes: what the rendition starts with and a line pattern resets it to.
    static const WT_Dash_Pattern kNull;
    // Longest list read from a stream (the count is a 16-bit value).
    static const WT_Integer32 kMaxDashes = 32766;

    WT_Dash_Pattern() : m_number(-1), m_stage(0) {}
    WT_Dash_Pattern(WT_Dash_Pattern const& other);
    WT_Dash_Pattern(WT_Integer32 number, WT_Integer16 count, WT_Integer16 const* dashes);
    WT_Dash_Pattern& operator=(WT_Dash_Pattern const& other);

    // Dashes come in dash and gap pairs: an odd count throws WT_Result::Bad_Usage.
    void set(WT_Integer32 number, WT_Integer16 count, WT_Integer16 const* dashes);

    WT_Integer32 number() const { return m_number; }
    WT_Integer16 count() const { return static_cast<WT_Integer16>(m_dashes.size()); }
    // Null when there are no dashes.
    WT_Integer16 const* dashes() const { return m_dashes.empty() ? nullptr : m_dashes.data(); }
    // Throws WT_Result::Bad_Usage outside 0 to count - 1.
    WT_Integer16& dash(WT_Integer32 index);

    WT_ID object_id() const override { return Dash_Pattern_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result sync(WT_File& file) const override;
    WT_Boolean operator==(WT_Attribute const& other) const override;
    void delete_item(WT_Item* item) override { delete static_cast<WT_Dash_Pattern*>(item); }

    static WT_Result default_process(WT_Dash_Pattern& item, WT_File& file);

private:
    // A copy keeps what was read, odd counts included.
    void copy_values(WT_Dash_Pattern const& other);

    std::vector<WT_Integer16> m_dashes;
    WT_Integer32 m_number;
    // Read progress: 0 white space, 1 the number, 2 peek for ")", 4 a value, 5 "," or the end,
    // 6 the closing ")".
    WT_Integer32 m_stage;
};

class WT_Dash_Pattern_List : public WT_Item_List {
public:
    WT_Dash_Pattern_List() {}
    ~WT_Dash_Pattern_List() override { remove_all(); }

    // The first pattern with that number, newest first; WT_Dash_Pattern::kNull when none.
    WT_Dash_Pattern const& find(WT_Integer32 number) const;
    // Keeps a copy in front of the others and returns it.
    WT_Dash_Pattern* add(WT_Dash_Pattern const& pattern);
};
