#pragma once
// Result of every stream operation. Returned by value; allocation failures, misuse and
// unsupported transforms are thrown as a WT_Result::Enum. In a conditional expression
// spell both arms as WT_Result (WT_Result(WT_Result::Ok)): the two convert into each other.

class WT_Result {
public:
    enum Enum {
        Ok = 0,
        Need_More_Data = 1,
        Corrupt_Data = 2,
        End_Of_Stream = 3,
        Read_Failed = 4,
        No_Memory = 5,
        Already_Open = 6,
        Not_Open = 7,
        Write_Failed = 8,
        Open_Failed = 9,
        Not_Supported = 10,
        Bad_Header = 11,
        Unknown_Opcode = 14,
        Unknown_Format = 15,
        End_Marker_Reached = 16,
        Item_Not_Found = 17,
        Bad_Usage = 18,
        End_Of_Compressed_Block = 19,
        Version_Too_Low = 20,
        Wrong_Opcode_Kind = 21,
        Version_Not_Supported = 22
    };

    WT_Result(Enum value = Ok) : m_value(value) {}
    WT_Result(WT_Result const&) = default;
    WT_Result& operator=(WT_Result const&) = default;

    bool operator==(Enum value) const { return m_value == value; }
    bool operator!=(Enum value) const { return m_value != value; }
    bool operator==(WT_Result const& other) const { return m_value == other.m_value; }
    bool operator!=(WT_Result const& other) const { return m_value != other.m_value; }
    operator Enum() const { return m_value; }

    // The enumerator's name ("Need_More_Data"); "Unknown_Result" for a value outside the list.
    static const char* name(Enum value);
    const char* name() const { return name(m_value); }

private:
    Enum m_value;
};
