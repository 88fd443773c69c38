/*
 * Implements memory handles as a small header that points to separately allocated bytes. The
 * handle is the header's address, so it stays the same when a resize moves the bytes; addresses
 * from GlobalLock do not.
 */
#include "platform/win32/global_memory.h"

#include <cstdlib>
#include <cstring>

namespace win32 {

struct GlobalBlock {
    size_t size;
    unsigned locks;
    unsigned char* data;
};

HGLOBAL GlobalAlloc(DWORD flags, size_t size)
{
    auto* block = static_cast<GlobalBlock*>(std::malloc(sizeof(GlobalBlock)));
    if (!block)
        return nullptr;
    block->size = size;
    block->locks = 0;
    block->data = nullptr;
    if (size) {
        block->data = static_cast<unsigned char*>((flags & GMEM_ZEROINIT) ? std::calloc(1, size) : std::malloc(size));
        if (!block->data) {
            std::free(block);
            return nullptr;
        }
    }
    return block;
}

HGLOBAL GlobalReAlloc(HGLOBAL block, size_t size, DWORD flags)
{
    if (!block)
        return nullptr;
    // Handled apart because realloc with size 0 may answer null, which would look like a failure.
    if (size == 0) {
        std::free(block->data);
        block->data = nullptr;
        block->size = 0;
        return block;
    }
    auto* data = static_cast<unsigned char*>(std::realloc(block->data, size));
    if (!data)
        return nullptr;
    // Must run before the stored size is updated, as only the bytes beyond the old size are
    // cleared.
    if ((flags & GMEM_ZEROINIT) && size > block->size)
        std::memset(data + block->size, 0, size - block->size);
    block->data = data;
    block->size = size;
    return block;
}

void* GlobalLock(HGLOBAL block)
{
    if (!block || !block->data)
        return nullptr;
    ++block->locks;
    return block->data;
}

BOOL GlobalUnlock(HGLOBAL block)
{
    if (!block || block->locks == 0)
        return 0;
    --block->locks;
    // After two locks the first unlock answers nonzero and the second 0.
    return block->locks != 0;
}

size_t GlobalSize(HGLOBAL block) { return block ? block->size : 0; }

HGLOBAL GlobalFree(HGLOBAL block)
{
    if (block) {
        std::free(block->data);
        std::free(block);
    }
    return nullptr;
}

} // namespace win32
