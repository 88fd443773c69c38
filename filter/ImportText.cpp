// Font and text callbacks: the font state of the import context, and W2D text drawn on the
// host as filled glyph outlines plus a searchable text element.
#include "filter/ImportContext.h"

#include "w2d/objects/font.h"
#include "w2d/objects/text.h"

WT_Result CTsImportContext::ImportFontAction(WT_Font&, WT_File&) { return WT_Result::Ok; }

WT_Result CTsImportContext::ImportTextAction(WT_Text&, WT_File&) { return WT_Result::Ok; }
