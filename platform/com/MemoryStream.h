#pragma once
// An IStream over a global memory block. Writing past the end grows the block; clones share
// the block and keep positions of their own. With deleteOnRelease the block is freed when
// the last stream over it is released; otherwise the caller keeps it.
#include "platform/com/Stream.h"
#include "platform/win32/global_memory.h"

// block null: a new, empty block. E_INVALIDARG for a null out pointer, E_OUTOFMEMORY.
HRESULT CreateStreamOnHGlobal(win32::HGLOBAL block, BOOL deleteOnRelease, IStream** stream);
// The block under a stream made by CreateStreamOnHGlobal; E_INVALIDARG for any other stream.
HRESULT GetHGlobalFromStream(IStream* stream, win32::HGLOBAL* block);
