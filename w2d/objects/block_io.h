#pragma once
// Small pieces the block classes share: the closing byte of a binary record, an embedded
// opcode made on demand, and lists that own copies of their items.
#include <memory>
#include <new>

#include "w2d/stream/file.h"
#include "w2d/stream/opcode.h"

namespace wt_block_io {

inline WT_Result expect_byte(WT_File& file, WT_Byte expected)
{
    WT_Byte byte;
    WT_Result result = file.read_byte(byte);
    if (result != WT_Result::Ok)
        return result;
    return byte == expected ? WT_Result(WT_Result::Ok) : WT_Result(WT_Result::Corrupt_Data);
}

// A binary record ends with "}"; an extended ASCII one at its opcode's ")".
inline WT_Result read_record_end(WT_Opcode const& opcode, WT_File& file)
{
    if (opcode.type() == WT_Opcode::Extended_ASCII)
        return opcode.skip_to_closing_paren(file);
    return expect_byte(file, '}');
}

// Makes opcode when needed, then reads it (resumable).
inline WT_Result read_embedded_opcode(std::unique_ptr<WT_Opcode>& opcode, WT_File& file)
{
    if (!opcode) {
        opcode.reset(new (std::nothrow) WT_Opcode());
        if (!opcode)
            return WT_Result::No_Memory;
    }
    return opcode->read_next(file);
}

// Appends a copy of item to list (T derives from WT_Item).
template <class T>
WT_Result append_copy(WT_Item_List& list, T const& item)
{
    T* copy = new (std::nothrow) T(item);
    if (!copy)
        return WT_Result::No_Memory;
    list.add_back(copy);
    return WT_Result::Ok;
}

// Replaces the items of to by copies of those of from; throws No_Memory.
template <class T>
void copy_items(WT_Item_List& to, WT_Item_List const& from)
{
    if (&to == &from)
        return;
    to.remove_all();
    for (WT_Item* item = from.head(); item; item = item->next())
        if (append_copy(to, *static_cast<T*>(item)) != WT_Result::Ok)
            throw WT_Result::No_Memory;
}

// Same length, and equal items position by position.
template <class T>
WT_Boolean same_items(WT_Item_List const& a, WT_Item_List const& b)
{
    WT_Item* x = a.head();
    WT_Item* y = b.head();
    for (; x && y; x = x->next(), y = y->next())
        if (*static_cast<T*>(x) != *static_cast<T*>(y))
            return false;
    return !x && !y;
}

} // namespace wt_block_io
