#include "framework/graphics/text.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "rex/calls.h"
#include "rex/numeric.h"

namespace title::framework {

namespace {

using rex::stl::StlWString;

constexpr char16_t kCodeMark = u'^';
constexpr int32_t kCodeLength = 8;  // '^', six characters, the closing character

// Wrapping int arithmetic, as the title's own integer adds.
int32_t Add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t Sub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }

// Packed 0xAARRGGBB, the components unmasked.
uint32_t PackArgb(const Color& c) {
  return (static_cast<uint32_t>(static_cast<int32_t>(c.alpha)) << 24) |
         (static_cast<uint32_t>(static_cast<int32_t>(c.red)) << 16) |
         (static_cast<uint32_t>(static_cast<int32_t>(c.green)) << 8) |
         static_cast<uint32_t>(static_cast<int32_t>(c.blue));
}

int32_t HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return 0;
}

// The colour a code selects from its six characters after the '^'.
uint32_t CodeColor(std::u16string_view six, uint32_t initial) {
  if (six[0] == u'o') {
    return six == std::u16string_view(kRestoreColorKeyword, 6) ? (initial & 0xFFFFFF) : 0;
  }
  uint32_t color = 0;
  for (int k = 0; k < 6; ++k) color += static_cast<uint32_t>(HexDigit(six[k])) << (20 - 4 * k);
  return color;
}

// A missing font measures 0 and draws nothing.
int32_t StringWidth(GuestPtr<Font> font, GuestPtr<StlWString> text) {
  return font ? FontVt::StringWidth(font, text) : 0;
}

struct Metrics {
  int32_t ascent = 0;
  int32_t ascentOverhang = 0;
  int32_t descent = 0;
  int32_t lineSpacing = 0;
};
Metrics FontMetrics(GuestPtr<Font> font) {
  if (!font) return {};
  return {FontVt::GetAscent(font), FontVt::GetAscentOverhang(font), FontVt::GetDescent(font),
          FontVt::GetLineSpacing(font)};
}

}  // namespace

void GraphicsDrawStringBody(GuestPtr<Graphics> graphics, GuestPtr<StlWString> text, int32_t x, int32_t y) {
  const GuestPtr<Font> font = graphics->font;
  if (!font) return;
  FontVt::DrawString(font, graphics, x, y, text, GuestPtr<Color>::FromHost(&graphics->color),
                     GuestPtr<Rect>::FromHost(&graphics->clipRect));
}
TITLE_ENTRY(GraphicsDrawString);

int32_t GraphicsWriteColorCodedLineBody(GuestPtr<Graphics> graphics, GuestPtr<StlWString> text, int32_t x,
                                        int32_t y, int32_t width, int32_t justification, bool draw,
                                        int32_t start, int32_t count, uint32_t initialColor) {
  if (initialColor == kCurrentColor) initialColor = PackArgb(graphics->color);
  if (draw && (justification == 0 || justification == 1)) {
    const int32_t measured =
        GraphicsWriteColorCodedLine(graphics, text, x, y, width, -1, false, start, count, initialColor);
    x = Add(x, justification == 0 ? Sub(width, measured) / 2 : Sub(width, measured));
  }

  const std::u16string chars = rex::stl::Read(text);
  const int32_t length = static_cast<int32_t>(chars.size());
  const int32_t end = count < 0 ? length : static_cast<int32_t>(std::min<int64_t>(int64_t{start} + count, length));
  const GuestPtr<Font> font = graphics->font;
  const bool codes = graphics->colorCodes != 0;

  rex::GuestFrame frame(rex::CallingContext());
  const GuestPtr<StlWString> run = frame.Allocate<StlWString>();
  rex::stl::Construct(run);
  std::u16string pending;
  int32_t advance = 0;
  const auto flush = [&] {
    rex::stl::Assign(run, pending);
    if (draw && font) {
      FontVt::DrawString(font, graphics, Add(x, advance), y, run, GuestPtr<Color>::FromHost(&graphics->color),
                         GuestPtr<Rect>::FromHost(&graphics->clipRect));
    }
  };

  // A negative start reads nothing before the string.
  int32_t i = std::max(start, 0);
  while (i < end) {
    const char16_t c = chars[static_cast<size_t>(i)];
    if (c != kCodeMark || !codes) {
      pending.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 < end && chars[static_cast<size_t>(i) + 1] == kCodeMark) {
      pending.push_back(kCodeMark);
      i += 2;
      continue;
    }
    if (i > end - kCodeLength) break;  // too short for a code: it and the rest are dropped
    const uint32_t color = CodeColor(std::u16string_view(chars).substr(static_cast<size_t>(i) + 1, 6), initialColor);
    flush();
    if (draw) {
      graphics->color.red = static_cast<int32_t>((color >> 16) & 0xFF);
      graphics->color.green = static_cast<int32_t>((color >> 8) & 0xFF);
      graphics->color.blue = static_cast<int32_t>(color & 0xFF);
    }
    advance = Add(advance, StringWidth(font, run));
    pending.clear();
    i += kCodeLength;
  }
  flush();
  const int32_t result = Add(advance, StringWidth(font, run));
  rex::stl::Destroy(run);
  return result;
}
TITLE_ENTRY(GraphicsWriteColorCodedLine);

int32_t GraphicsWriteColorCodedLineLimitedBody(GuestPtr<Graphics> graphics, GuestPtr<StlWString> text, int32_t x,
                                               int32_t y, int32_t width, int32_t justification, bool draw,
                                               int32_t start, int32_t count, uint32_t initialColor, int32_t limit) {
  if (limit < Add(start, count)) {
    count = Sub(limit, start);
    if (count <= 0) return -1;
  }
  return GraphicsWriteColorCodedLine(graphics, text, x, y, width, justification, draw, start, count, initialColor);
}
TITLE_ENTRY(GraphicsWriteColorCodedLineLimited);

int32_t GraphicsDrawColorCodedStringBody(GuestPtr<Graphics> graphics, GuestPtr<StlWString> text, int32_t x,
                                         int32_t y, uint32_t initialColor) {
  return GraphicsWriteColorCodedLine(graphics, text, x, y, -1, -1, true, 0, -1, initialColor);
}
TITLE_ENTRY(GraphicsDrawColorCodedString);

int32_t GraphicsWriteStringBody(GuestPtr<Graphics> graphics, GuestPtr<Rect> rect, GuestPtr<StlWString> text,
                                int32_t lineSpacing, int32_t justification, GuestPtr<rex::be<int32_t>> maxWidthOut,
                                int32_t maxChars, GuestPtr<rex::be<int32_t>> lastWidth, bool keepWords) {
  const GuestPtr<Font> font = graphics->font;
  const Color savedColor = graphics->color;
  uint32_t packed = PackArgb(savedColor);
  if ((packed >> 24) == 0xFF) packed &= 0xFFFFFF;

  const std::u16string chars = rex::stl::Read(text);
  const int32_t length = static_cast<int32_t>(chars.size());
  const int32_t limit = maxChars < 0 ? length : maxChars;
  const Metrics metrics = FontMetrics(font);
  int32_t yOffset = Sub(metrics.ascent, metrics.ascentOverhang);
  if (lineSpacing == -1) lineSpacing = metrics.lineSpacing;
  const int32_t rectX = rect->x;
  const int32_t rectY = rect->y;
  const int32_t rectWidth = rect->width;
  const bool codes = graphics->colorCodes != 0;

  int32_t indent = lastWidth ? static_cast<int32_t>(*lastWidth) : 0;
  int32_t lineWidth = indent;
  int32_t lineStart = 0;
  int32_t lastBreak = -1;
  char16_t prevChar = 0;
  char16_t lastLooked = 0;
  int32_t maxWidth = 0;
  int32_t i = 0;

  const auto writeLine = [&](int32_t start, int32_t count) {
    return GraphicsWriteColorCodedLine(graphics, text, Add(rectX, indent), Add(rectY, yOffset), rectWidth,
                                       justification, true, start, count, packed);
  };
  // The count of characters from start, cut at the limit.
  const auto cut = [&](int32_t start, int32_t count) { return Add(start, count) > limit ? Sub(limit, start) : count; };

  while (i < length) {
    char16_t c = chars[static_cast<size_t>(i)];
    lastLooked = c;
    if (c == kCodeMark && codes && i + 1 < length) {
      if (chars[static_cast<size_t>(i) + 1] != kCodeMark) {
        i += kCodeLength;
        continue;
      }
      i += 1;  // "^^": one '^' measured
    } else if (c == u' ') {
      lastBreak = i;
    } else if (c == u'\n') {
      lastBreak = i;
      i += 1;
      lineWidth = Add(rectWidth, 1);
    }
    lineWidth = Add(lineWidth, font ? FontVt::CharWidthKerned(font, c, prevChar) : 0);
    prevChar = c;
    if (lineWidth <= rectWidth) {
      i += 1;
      continue;
    }
    if (keepWords && lastBreak == -1) {
      i += 1;
      continue;
    }
    int32_t w;
    if (lastBreak == -1) {
      if (i <= lineStart) i += 1;
      const int32_t count = cut(lineStart, i - lineStart);
      if (count < 1) break;
      w = writeLine(lineStart, count);
      if (w < 0) break;
      if (lastWidth) *lastWidth = w;
    } else {
      const float baselineF = static_cast<float>(Add(rectY, yOffset)) + static_cast<float>(graphics->transY);
      const int32_t baseline = rex::TruncateToInt32(baselineF);
      const int32_t clipY = graphics->clipRect.y;
      const int32_t clipBottom = Add(Add(clipY, graphics->clipRect.height), lineSpacing);
      const int32_t count = cut(lineStart, lastBreak - lineStart);
      if (clipY <= baseline && baseline < clipBottom && count >= 1) writeLine(lineStart, count);
      // The measured width up to the character that overflowed, plus the indent (counted twice on the
      // first line): callers rely on this figure as it stands.
      w = Add(lineWidth, indent);
      if (w < 0) break;
      i = lastBreak + 1;
      if (c != u'\n') {
        while (i < length && chars[static_cast<size_t>(i)] == u' ') ++i;
      }
    }
    maxWidth = std::max(maxWidth, w);
    lineStart = i;
    lastBreak = -1;
    lineWidth = 0;
    prevChar = 0;
    indent = 0;
    yOffset = Add(yOffset, lineSpacing);
  }

  if (lineStart < length) {
    const int32_t count = cut(lineStart, length - lineStart);
    if (count > 0) {
      const int32_t w = writeLine(lineStart, count);
      if (w >= 0) {
        maxWidth = std::max(maxWidth, w);
        if (lastWidth) *lastWidth = w;
        yOffset = Add(yOffset, lineSpacing);
      }
    }
  } else if (lastLooked == u'\n') {
    yOffset = Add(yOffset, lineSpacing);
    if (lastWidth) *lastWidth = 0;
  }

  graphics->color = savedColor;
  if (maxWidthOut) *maxWidthOut = maxWidth;
  return Add(Sub(yOffset, lineSpacing), metrics.descent);
}
TITLE_ENTRY(GraphicsWriteString);

int32_t GraphicsWriteStringAtBaselineBody(GuestPtr<Graphics> graphics, GuestPtr<StlWString> text, int32_t x,
                                          int32_t y, int32_t width, int32_t lineSpacing, int32_t justification,
                                          GuestPtr<rex::be<int32_t>> maxWidthOut, bool keepWords) {
  const Metrics metrics = FontMetrics(graphics->font);
  rex::GuestFrame frame(rex::CallingContext());
  const GuestPtr<Rect> rect = frame.Allocate<Rect>();
  rect->x = x;
  rect->y = Add(Sub(y, metrics.ascent), metrics.ascentOverhang);
  rect->width = width;
  rect->height = 0;
  return GraphicsWriteString(graphics, rect, text, lineSpacing, justification, maxWidthOut, -1,
                             GuestPtr<rex::be<int32_t>>(), keepWords);
}
TITLE_ENTRY(GraphicsWriteStringAtBaseline);

int32_t GraphicsMeasureWrappedBody(GuestPtr<Graphics> graphics, int32_t width, GuestPtr<StlWString> text,
                                     int32_t lineSpacing, GuestPtr<rex::be<int32_t>> maxWidthOut, bool keepWords) {
  rex::GuestFrame frame(rex::CallingContext());
  const GuestPtr<Graphics> scratch = GraphicsForImage(frame.Allocate<Graphics>(), GuestPtr<Image>());
  GraphicsSetFont(scratch, graphics->font);
  const GuestPtr<Rect> rect = frame.Allocate<Rect>();
  rect->width = width;
  const int32_t height = GraphicsWriteString(scratch, rect, text, lineSpacing, -1, maxWidthOut, -1,
                                             GuestPtr<rex::be<int32_t>>(), keepWords);
  GraphicsDestruct(scratch);
  return height;
}
TITLE_ENTRY(GraphicsMeasureWrapped);

}  // namespace title::framework
