#include "w2d/stream/compressor.h"

// The codecs join here; until then no block can be written or read.
WT_Compressor* WT_Compressor::create(WT_File&)
{
    return nullptr;
}

WT_Decompressor* WT_Decompressor::create(WT_File&, WT_Integer32)
{
    return nullptr;
}
