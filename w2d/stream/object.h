#pragma once
// Bases of every stream object (attributes, drawables, options, structure objects) and of the
// toolkit's intrusive lists.
#include <typeinfo>

#include "w2d/stream/point.h"
#include "w2d/stream/result.h"
#include "w2d/stream/types.h"

class WT_File;
class WT_Opcode;
class WT_Optioncode;
class WT_Point_Set;

class WT_Object {
public:
    enum WT_Type {
        Unknown = 0,
        Attribute = 1,
        Drawable = 2,
        Definition = 3,
        Compression = 4,
        Structure = 6,
        Option = 7,
        File_Time = 8
    };

    // One id per class; the file matches delayed drawables and leaves structure objects
    // behind in copies by these numbers.
    enum WT_ID {
        Unknown_ID = 0,
        Author_ID = 2,
        Background_ID = 3,
        Code_Page_ID = 4,
        Color_ID = 5,
        Color_Map_ID = 6,
        Comments_ID = 7,
        Compression_Marker_ID = 8,
        Contour_Set_ID = 9,
        Copyright_ID = 10,
        Creator_ID = 11,
        Creation_Time_ID = 12,
        Dash_Pattern_ID = 13,
        Description_ID = 14,
        DWF_Header_ID = 16,
        Embed_ID = 17,
        Embedded_Font_ID = 18,
        End_Of_DWF_ID = 19,
        Fill_ID = 20,
        Fill_Pattern_ID = 21,
        Filled_Ellipse_ID = 22,
        Gouraud_Polyline_ID = 23,
        Gouraud_Polytriangle_ID = 24,
        Image_ID = 25,
        Inked_Area_ID = 26,
        Keywords_ID = 27,
        Layer_ID = 28,
        Layer_List_ID = 29,
        Line_Pattern_ID = 32,
        Line_Style_ID = 33,
        Line_Weight_ID = 35,
        Marker_Size_ID = 36,
        Marker_Symbol_ID = 37,
        Merge_Control_ID = 38,
        Modification_Time_ID = 41,
        Named_View_ID = 42,
        Named_View_List_ID = 43,
        Trusted_Font_List_ID = 44,
        Object_Node_ID = 45,
        Object_Node_List_ID = 46,
        Pattern_Scale_ID = 47,
        Origin_ID = 48,
        Outline_Ellipse_ID = 49,
        Plot_Info_ID = 50,
        Polygon_ID = 51,
        Polyline_ID = 52,
        Polymarker_ID = 53,
        Polytriangle_ID = 54,
        Projection_ID = 55,
        Source_Creation_Time_ID = 56,
        Source_Filename_ID = 57,
        Source_Modification_Time_ID = 58,
        Subject_ID = 59,
        Text_ID = 60,
        Title_ID = 61,
        Units_ID = 62,
        URL_ID = 63,
        URL_List_ID = 64,
        View_ID = 65,
        Viewport_ID = 66,
        Viewport_Option_Viewport_Units_ID = 67,
        Visibility_ID = 68,
        Font_ID = 69,
        Font_Option_Font_Name_ID = 70,
        Font_Option_Charset_ID = 71,
        Font_Option_Pitch_ID = 72,
        Font_Option_Family_ID = 73,
        Font_Option_Style_ID = 74,
        Font_Option_Height_ID = 75,
        Font_Option_Rotation_ID = 76,
        Font_Option_Width_Scale_ID = 77,
        Font_Option_Spacing_ID = 78,
        Font_Option_Oblique_ID = 79,
        Font_Option_Flags_ID = 80,
        Text_Option_Overscore_ID = 81,
        Text_Option_Underscore_ID = 82,
        Text_Option_Bounds_ID = 83,
        Text_Option_CharPos_ID = 84,
        PNG_Group4_Image_ID = 85,
        Plot_Optimized_ID = 86,
        Group_Begin_ID = 87,
        Group_End_ID = 88,
        Block_Meaning_ID = 89,
        Encryption_ID = 90,
        Orientation_ID = 91,
        Alignment_ID = 92,
        Password_ID = 93,
        Guid_ID = 94,
        FileTime_ID = 95,
        BlockRef_ID = 96,
        Directory_ID = 97,
        UserData_ID = 98,
        Pen_Pattern_ID = 99,
        SignData_ID = 100,
        Guid_List_ID = 101,
        Font_Extension_ID = 102,
        PenPat_Options_ID = 103
    };

    WT_Object() : m_materialized(false) {}
    WT_Object(WT_Object const&) = default;
    WT_Object& operator=(WT_Object const&) = default;
    virtual ~WT_Object() {}

    virtual WT_Type object_type() const = 0;
    virtual WT_ID object_id() const = 0;
    // Reads the operands after the opcode just read; resumable: Need_More_Data means call
    // again with the same opcode once the stream has more bytes.
    virtual WT_Result materialize(WT_Opcode const& opcode, WT_File& file) = 0;
    // Hands the object to the file's action for its class.
    virtual WT_Result process(WT_File& file) = 0;
    virtual WT_Result serialize(WT_File& file) const = 0;
    // Consumes the operands without keeping them; the base materializes.
    virtual WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file);

    WT_Boolean materialized() const { return m_materialized; }

protected:
    void set_materialized(WT_Boolean value) { m_materialized = value; }
    WT_Boolean m_materialized;
};

// The stream objects the file has finished with, one per class, each reset in place so that
// the next object of its class is that instance (a page repeats a few classes): no
// allocation, and a point list keeps its capacity. Only for objects the factory made.
class WT_Object_Storage {
public:
    // Resets an object of the class it was made for (true), or destroys it (false, its
    // storage then given back raw through store).
    typedef bool (*Recycler)(WT_Object* object);

    WT_Object_Storage() {}
    ~WT_Object_Storage() { release(); }
    WT_Object_Storage(WT_Object_Storage const&) = delete;
    WT_Object_Storage& operator=(WT_Object_Storage const&) = delete;

    // Keeps the object for its class when it is the last one made here; any other object
    // is deleted.
    void keep(WT_Object* object)
    {
        if (object && object == m_made && m_recycler && static_cast<unsigned>(m_made_slot) < static_cast<unsigned>(m_count) &&
            !m_slots[m_made_slot]) {
            Recycler const recycler = m_recycler;
            m_made = nullptr;
            m_recycler = nullptr;
            if (recycler(object))
                m_slots[m_made_slot] = object;
            return;
        }
        keep_slowly(object);
    }
    // The kept instance of a class slot, reset to a fresh one's state, given up to the
    // caller (null when none).
    WT_Object* take(int slot)
    {
        if (static_cast<unsigned>(slot) >= static_cast<unsigned>(m_count))
            return nullptr;
        WT_Object* object = m_slots[slot];
        m_slots[slot] = nullptr;
        return object;
    }
    // True when object is the last one made here, for slot: the next object of its class
    // can be that one, reset where it stands.
    bool is_last_made(WT_Object const* object, int slot) const { return object && object == m_made && m_made_slot == slot; }
    // Notes the object just made, with its class slot and how to reset it.
    void made(WT_Object* object, int slot, Recycler recycler)
    {
        m_made = object;
        m_made_slot = slot;
        m_recycler = recycler;
    }
    // Frees everything kept.
    void release();

    // A new class slot (each class takes one the first time it is made).
    static int new_slot();

private:
    static const int kSlots = 128;

    void keep_slowly(WT_Object* object);

    WT_Object** m_slots = nullptr;
    int m_count = 0;
    WT_Object* m_made = nullptr;
    int m_made_slot = -1;
    Recycler m_recycler = nullptr;
};

class WT_Attribute : public WT_Object {
public:
    WT_Attribute() {}
    WT_Attribute(WT_Attribute const&) = default;
    WT_Attribute& operator=(WT_Attribute const&) = default;
    virtual ~WT_Attribute() {}

    WT_Type object_type() const override { return Attribute; }
    // Writes the attribute when it differs from the same attribute in the rendition in effect
    // (and copies it there); writes nothing when they are equal.
    virtual WT_Result sync(WT_File& file) const = 0;
    // Same object id and same value.
    virtual WT_Boolean operator==(WT_Attribute const& other) const = 0;
    WT_Boolean operator!=(WT_Attribute const& other) const { return !(*this == other); }

protected:
    // The usual sync: in_effect is the rendition's member, reached through its marking
    // accessor (file.rendition().color() and so on).
    template <class T>
    static WT_Result sync_with(T const& self, T& in_effect, WT_File& file)
    {
        if (self == static_cast<WT_Attribute const&>(in_effect))
            return WT_Result::Ok;
        in_effect = self;
        return self.serialize(file);
    }
};

class WT_Drawable : public WT_Object {
public:
    WT_Drawable() : m_bounds(0, 0, 0, 0), m_bounds_set(false) {}
    WT_Drawable(WT_Drawable const&) = default;
    WT_Drawable& operator=(WT_Drawable const&) = default;
    virtual ~WT_Drawable() {}

    WT_Type object_type() const override { return Drawable; }
    // Keeps a heap copy in the file's delayed-drawable slot; the base cannot.
    virtual WT_Result delay(WT_File& file) const;
    // Writes opcode and operands at once; the base cannot.
    virtual WT_Result dump(WT_File& file) const;
    // Appends other (same object id) to this one; the base throws WT_Result::Not_Supported.
    virtual WT_Boolean merge(WT_Drawable const& other);
    virtual void update_bounds(WT_File* file);

    WT_Logical_Box bounds(WT_File* file);
    void update_bounds(WT_Logical_Point const& point, WT_File* file);
    void update_bounds(WT_Logical_Point const* points, WT_Integer32 count, WT_File* file);
    // Defined beside WT_Point_Set.
    void update_bounds(WT_Point_Set const& set, WT_File* file);

protected:
    // A fresh drawable's state, for objects reset in place.
    void reset_drawable()
    {
        set_materialized(false);
        m_bounds = WT_Logical_Box(0, 0, 0, 0);
        m_bounds_set = false;
    }

    WT_Logical_Box m_bounds;
    WT_Boolean m_bounds_set;
};

// A parenthesised operand group nested in an extended ASCII opcode, read and written by its
// owner. Derived options override the three owner forms and bring the object forms in with
// "using WT_Option::materialize;" (and serialize, skip_operands) to keep them visible.
class WT_Option : public WT_Object {
public:
    WT_Option() : m_stage(0) {}
    WT_Option(WT_Option const&) = default;
    WT_Option& operator=(WT_Option const&) = default;
    virtual ~WT_Option() {}

    WT_Type object_type() const override { return Option; }
    // An option cannot be read, processed or written on its own.
    WT_Result materialize(WT_Opcode const& opcode, WT_File& file) override;
    WT_Result process(WT_File& file) override;
    WT_Result serialize(WT_File& file) const override;
    WT_Result skip_operands(WT_Opcode const& opcode, WT_File& file) override;

    virtual WT_Result materialize(WT_Object& owner, WT_Optioncode const& optioncode, WT_File& file) = 0;
    virtual WT_Result serialize(WT_Object const& owner, WT_File& file) const = 0;
    // Skips to the closing parenthesis when the option code opened one; otherwise nothing.
    virtual WT_Result skip_operands(WT_Optioncode const& optioncode, WT_File& file);

protected:
    // 0 nothing read, 1 value read and the closing ")" pending, 2 complete (as a rule).
    WT_Integer32 m_stage;
};

class WT_Item {
public:
    WT_Item() : m_next(nullptr), m_prev(nullptr) {}
    WT_Item(WT_Item const&) : m_next(nullptr), m_prev(nullptr) {}
    WT_Item& operator=(WT_Item const&) { return *this; } // links are not values
    virtual ~WT_Item() {}

    // Destroys the given item through its complete object; nothing for null.
    virtual void delete_item(WT_Item* item) = 0;

    WT_Item* next() const { return m_next; }
    WT_Item* prev() const { return m_prev; }
    void set_next(WT_Item* item) { m_next = item; }
    void set_previous(WT_Item* item) { m_prev = item; }

protected:
    WT_Item* m_next;
    WT_Item* m_prev;
};

class WT_Item_List {
public:
    WT_Item_List() : m_head(nullptr), m_tail(nullptr) {}
    WT_Item_List(WT_Item_List const&) = delete;
    WT_Item_List& operator=(WT_Item_List const&) = delete;
    // Does not touch the items: each list class removes them in its own destructor.
    virtual ~WT_Item_List() {}

    WT_Item* head() const { return m_head; }
    WT_Item* tail() const { return m_tail; }
    WT_Boolean is_empty() const { return m_head == nullptr && m_tail == nullptr; }
    WT_Integer32 count() const;
    void set_head(WT_Item* item);
    void set_tail(WT_Item* item);
    // Links item behind the tail (the derived lists' insertion uses it).
    void add_back(WT_Item* item);
    void remove_all();

protected:
    WT_Item* m_head;
    WT_Item* m_tail;
};
