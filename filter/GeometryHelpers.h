#pragma once
// Small geometry, URL and packed-DIB helpers shared by the import callbacks and the export's
// raster object.
#include "platform/win32/windef.h"

// Even-odd test: 1 when (x, y) lies inside the closed polygon of count points, else 0.
int32_t PointInPolygon(int32_t count, const win32::POINT* points, LONG x, LONG y);

// Percent-decodes source into destination, one unit per source unit or escape ("+" is a
// space). No terminator is written: destination is zeroed and at least as long as source.
void DecodeUrlEscapes(const WCHAR* source, WCHAR* destination);

// The extents of a width x height rectangle turned by angle degrees.
bool GetRotatedExtents(double angle, double& width, double& height);

// A packed DIB's colour count, colour table bytes and pixel bits.
WORD GetDibColorCount(const void* dib);
DWORD GetDibPaletteSize(const void* dib);
const BYTE* GetDibBitsPointer(const void* dib);
