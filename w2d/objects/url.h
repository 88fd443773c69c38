#pragma once
// Hyperlinks attached to the objects that follow: a list of entries (address, friendly name,
// index). Within one stream an entry is written in full once and by its index afterwards;
// each attribute state keeps a lookup list of the entries defined so far for that.
#include "w2d/stream/object.h"
#include "w2d/stream/stream_string.h"

class WT_URL_Item : public WT_Item {
public:
    WT_URL_Item() : m_emitted(false), m_index(0) {}
    WT_URL_Item(WT_Integer32 index, WT_String const& address, WT_String const& friendly_name)
        : m_address(address), m_friendly_name(friendly_name), m_emitted(false), m_index(index)
    {
    }
    WT_URL_Item(WT_URL_Item const& other) = default;
    WT_URL_Item& operator=(WT_URL_Item const& other) = default;

    void delete_item(WT_Item* item) override;

    // Both clear the emitted flag; a null 8-bit text gives the empty string.
    void set(WT_Integer32 index, char16_t const* address, char16_t const* friendly_name);
    void set(WT_Integer32 index, char const* address, char const* friendly_name);

    WT_String const& address() const { return m_address; }
    WT_String const& friendly_name() const { return m_friendly_name; }
    WT_Integer32 index() const { return m_index; }
    void set_index(WT_Integer32 index) { m_index = index; }
    WT_Boolean emitted() const { return m_emitted; }
    void set_emitted(WT_Boolean emitted = true) { m_emitted = emitted; }

private:
    WT_String m_address;
    WT_String m_friendly_name;
    WT_Boolean m_emitted;
    WT_Integer32 m_index;
};

class WT_URL_List : public WT_Item_List, public WT_Object {
public:
    WT_URL_List() {}
    WT_URL_List(WT_URL_List const& other);
    WT_URL_List& operator=(WT_URL_List const& other);
    ~WT_URL_List() override;

    // Appends a copy (emitted clear).
    void add(WT_URL_Item const& item);
    // Appends the item itself and owns it; null changes nothing.
    void add_item(WT_URL_Item* item);
    void set(WT_URL_List const& other);

    WT_URL_Item* find_by_index(WT_Integer32 index) const;
    WT_Boolean is_emitted(WT_Integer32 index) const;
    void set_emitted(WT_Integer32 index);
    // The index of the first entry with the same address and friendly name, or -1.
    WT_Integer32 index_of(WT_URL_Item const& item) const;

    // Same entries (address and friendly name) in the same order.
    bool operator==(WT_URL_List const& other) const;
    bool operator!=(WT_URL_List const& other) const { return !(*this == other); }

    WT_Type object_type() const override { return Definition; }
    WT_ID object_id() const override { return URL_List_ID; }
    // Only ever written inside a URL.
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;
};

class WT_URL : public WT_Attribute {
public:
    WT_URL();
    explicit WT_URL(WT_URL_Item const& item);
    WT_URL(WT_Integer32 index, char16_t const* address, char16_t const* friendly_name);
    WT_URL(WT_URL const& other);
    WT_URL& operator=(WT_URL const& other);
    ~WT_URL() override {}

    void add_url(WT_Integer32 index, WT_String const& address, WT_String const& friendly_name);
    void add_url(WT_Integer32 index, char16_t const* address, char16_t const* friendly_name);
    // The writer's way to add an entry: equal entries share one index within the file.
    void add_url_optimized(WT_URL_Item const& item, WT_File& file);
    void take_incarnation(WT_File& file);

    WT_URL_List& url_list() { return m_list; }
    WT_URL_List const& url_list() const { return m_list; }
    WT_Integer32 incarnation() const { return m_incarnation; }

    WT_ID object_id() const override { return URL_ID; }
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result sync(WT_File& file) const override;
    WT_Boolean operator==(WT_Attribute const& other) const override;

    static WT_Result default_process(WT_URL& url, WT_File& file);

private:
    enum Stage {
        Start = 0,          // white space before the next operand
        Old_Address = 1,    // version 36 and below: one bare address
        Old_Close = 2,
        Next_Operand = 4,   // ")", "(" of a full entry, a quote, or a bare index
        Entry_Index = 5,
        Entry_Address = 6,
        Entry_Name = 7,
        Entry_Close = 8,
        Bare_Index = 9,
        Quoted_Address = 10 // a lone quoted address, then the closing parenthesis
    };

    WT_Result materialize_old(WT_Opcode const& opcode, WT_File& file);

    WT_Integer32 m_incarnation;
    WT_Integer32 m_current_index;
    WT_String m_address;
    WT_String m_name;
    WT_URL_List m_list;
    WT_Integer32 m_entry_counter;
    WT_Integer32 m_stage;
    WT_Boolean m_address_read; // Quoted_Address: the address is in, the ")" is pending
};
