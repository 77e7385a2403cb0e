// Text drawn through a drawing context: single lines with inline colour codes, and word-wrapped blocks.
//
// Colour codes (read while the context's colorCodes flag is set): "^^" is one literal '^'; '^' followed
// by six hexadecimal digits and one closing character switches to that colour (red, green, blue; the
// alpha stays); '^' followed by the restore keyword and one closing character switches back to the
// line's initial colour. A code is eight characters; a malformed digit counts as 0, and any other word
// that begins with 'o' gives black. Colours handed between the text routines are packed 0xAARRGGBB;
// -1 means the context's current colour. Justification 0 centres, 1 right-aligns, anything else
// left-aligns.
#pragma once

#include <cstdint>

#include "framework/graphics/graphics.h"
#include "framework/widgets/rect.h"
#include "rex/containers/string.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace title::framework {

// The six characters of the restore code after its '^'.
inline constexpr char16_t kRestoreColorKeyword[] = u"oldclr";
inline constexpr uint32_t kCurrentColor = 0xFFFFFFFF;

// Lays out characters start .. start + count - 1 of text (a negative count: to the end; a range past
// the end is cut there) at pen (x, baseline y) and returns their width; draws them only when draw is
// set. Drawing leaves the last code's colour in the context. The context must have a font.
TITLE_FUNCTION_AUTO(int32_t, GraphicsWriteColorCodedLine,
                    (GuestPtr<Graphics> graphics, GuestPtr<rex::stl::StlWString> text, int32_t x, int32_t y,
                     int32_t width, int32_t justification, bool draw, int32_t start, int32_t count,
                     uint32_t initialColor));
// The same with an upper character index: the count is cut at limit; -1 when nothing is left.
TITLE_FUNCTION_AUTO(int32_t, GraphicsWriteColorCodedLineLimited,
                    (GuestPtr<Graphics> graphics, GuestPtr<rex::stl::StlWString> text, int32_t x, int32_t y,
                     int32_t width, int32_t justification, bool draw, int32_t start, int32_t count,
                     uint32_t initialColor, int32_t limit));
// The whole text drawn left-aligned at (x, y); returns its width.
TITLE_FUNCTION_AUTO(int32_t, GraphicsDrawColorCodedString,
                    (GuestPtr<Graphics> graphics, GuestPtr<rex::stl::StlWString> text, int32_t x, int32_t y,
                     uint32_t initialColor));

// Lays text out as lines broken at spaces and newlines within rect's width (its x, y and width; the
// height is ignored) and returns the block's height. lineSpacing -1 takes the font's. maxWidthOut
// receives the widest line; maxChars (negative: all) limits the characters drawn; lastWidth is on
// entry the first line's indent and on return the last line's width; keepWords never splits a word.
// The context's colour is the same afterwards.
TITLE_FUNCTION(0x8249E900, int32_t, GraphicsWriteString,
               (GuestPtr<Graphics> graphics, GuestPtr<Rect> rect, GuestPtr<rex::stl::StlWString> text,
                int32_t lineSpacing, int32_t justification, GuestPtr<rex::be<int32_t>> maxWidthOut,
                int32_t maxChars, GuestPtr<rex::be<int32_t>> lastWidth, bool keepWords));
// WriteString with the first baseline at y.
TITLE_FUNCTION_AUTO(int32_t, GraphicsWriteStringAtBaseline,
                    (GuestPtr<Graphics> graphics, GuestPtr<rex::stl::StlWString> text, int32_t x, int32_t y,
                     int32_t width, int32_t lineSpacing, int32_t justification,
                     GuestPtr<rex::be<int32_t>> maxWidthOut, bool keepWords));
// The height text takes wrapped to width in this context's font, measured on a scratch context
// (colour codes always read there).
TITLE_FUNCTION(0x8249EF58, int32_t, GraphicsMeasureWrapped,
               (GuestPtr<Graphics> graphics, int32_t width, GuestPtr<rex::stl::StlWString> text,
                int32_t lineSpacing, GuestPtr<rex::be<int32_t>> maxWidthOut, bool keepWords));

}  // namespace title::framework
