#pragma once
// Global memory blocks: a handle to a block that can grow, be locked for its address and
// be freed. Blocks are made with malloc, so a block made by one module may be freed by
// another.
#include <cstddef>

#include "platform/com/ComTypes.h"

namespace win32 {

struct GlobalBlock;
using HGLOBAL = GlobalBlock*;

constexpr DWORD GMEM_FIXED = 0x0000;
constexpr DWORD GMEM_MOVEABLE = 0x0002;
constexpr DWORD GMEM_ZEROINIT = 0x0040;
constexpr DWORD GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// Null when memory runs out. A block of size 0 has a handle and no bytes.
HGLOBAL GlobalAlloc(DWORD flags, size_t size);
// Null (the block kept as it was) when memory runs out; new bytes are zeroed with
// GMEM_ZEROINIT.
HGLOBAL GlobalReAlloc(HGLOBAL block, size_t size, DWORD flags);
// The block's bytes, counting one more lock; null for a null handle or a block of size 0.
void* GlobalLock(HGLOBAL block);
// Nonzero while locks remain.
BOOL GlobalUnlock(HGLOBAL block);
size_t GlobalSize(HGLOBAL block);
// Null on success (a null handle included).
HGLOBAL GlobalFree(HGLOBAL block);

} // namespace win32
