/*
 * Fixes the numeric codes and the rectangle layout that both sides must agree on, with no
 * behaviour of its own.
 */
#pragma once
// Enumerations and records the host engine and the filter share.
#include "platform/com/Variant.h"
#include "platform/win32/windef.h"

using win32::POINT;

// The LONG base fixes the size, and a code converts to LONG implicitly, but a LONG needs a cast to
// come back. Numbers are written out with gaps, so adding a kind leaves the others unchanged.
enum TS_OBJECT_TYPE : LONG {
    TS_VAPI = 1000,
    TS_DOCUMENT = 1100,
    TS_CONTENTS = 1101,
    TS_CONTAINER = 1102,
    TS_TEXT_BLOCK = 1200,
    TS_META_BLOCK = 1201,
    TS_RASTER_BLOCK = 1202,
    TS_VECTOR_BLOCK = 1203,
    TS_VECTOR_BLOCK_3D = 1204,
    TS_TABLE_BLOCK = 1205,
    TS_VECTOR_BLOCKD = 1206,
    TS_ATTRIBUTE = 2000,
    TS_COLLECTION = 2001,
    TS_BLOCK_REFS = 3000,
    TS_DATA_OBJECT = 3001,
    TS_DESCRIPTOR = 3002,
    TS_FILTERS = 3003,
    TS_LAYERS = 3004,
    TS_PALETTE = 3005,
    TS_PEN_TABLE = 3006,
};

enum TS_STORAGE_TYPE : LONG {
    TS_STORAGE_FILE = 0,
    TS_STORAGE_STREAM = 1,
};

enum TS_MATRIX_OPERATION : LONG {
    TS_PRE_MULTIPLY = 0,
    TS_POST_MULTIPLY = 1,
    TS_REPLACE = 2,
};

enum TS_RECT_TYPE : LONG {
    TS_RECT_SOURCE = 0,
    TS_RECT_DEST = 1,
};

// Doubles keep fractions that integer coordinates would lose, such as 10.5.
struct RECTD {
    double left;
    double top;
    double right;
    double bottom;
};
