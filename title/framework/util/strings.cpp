#include "framework/util/strings.h"

#include <string>
#include <vector>

#include "rex/containers/frame_text.h"
#include "rex/crt/char_classes.h"
#include "framework/util/util_data.h"
#include "rex/crt/exceptions.h"
#include "rex/image.h"
#include "rex/startup/startup.h"

namespace title::framework {

namespace {

using rex::stl::Read;
using rex::stl::StringValue;
using rex::stl::WideStringValue;

const rex::image::Data kNarrowFailureText{kNarrowFailureTextAddress, rex::image::Text(""), "narrowFailureText"};

template <typename Int, typename Text>
bool ParseInteger(const Text& text, Int* result) {
  using Unsigned = std::make_unsigned_t<Int>;
  Unsigned value = 0;
  *result = 0;
  if (text.empty()) return false;
  size_t i = 0;
  const bool negative = text[0] == '-';
  if (negative) i = 1;
  unsigned radix = 10;
  for (; i < text.size(); ++i) {
    const uint32_t c = static_cast<std::make_unsigned_t<typename Text::value_type>>(text[i]);
    if (c >= '0' && c <= '9') {
      value = value * radix + (c - '0');
    } else if (radix == 16 && c >= 'A' && c <= 'F') {
      value = value * 16 + (c - 'A' + 10);
    } else if (radix == 16 && c >= 'a' && c <= 'f') {
      value = value * 16 + (c - 'a' + 10);
    } else if ((c == 'x' || c == 'X') && i == 1 && value == 0 && radix == 10) {
      radix = 16;
    } else {
      return false;
    }
  }
  if (negative) value = Unsigned{0} - value;
  *result = static_cast<Int>(value);
  return true;
}

template <typename Text>
bool ParseDouble(const Text& text, double* result) {
  *result = 0.0;
  if (text.empty()) return false;
  size_t i = 0;
  const bool negative = text[0] == '-';
  if (negative) i = 1;
  double value = 0.0;
  for (; i < text.size(); ++i) {
    const uint32_t c = static_cast<std::make_unsigned_t<typename Text::value_type>>(text[i]);
    if (c == '.') {
      ++i;
      break;
    }
    if (c < '0' || c > '9') return false;
    value = value * 10.0 + (c - '0');
  }
  double place = 0.1;
  for (; i < text.size(); ++i) {
    const uint32_t c = static_cast<std::make_unsigned_t<typename Text::value_type>>(text[i]);
    if (c < '0' || c > '9') return false;
    value = value + (c - '0') * place;
    place = place / 10.0;
  }
  *result = negative ? -value : value;
  return true;
}

std::u16string Widen(const std::string& text) {
  std::u16string wide;
  wide.reserve(text.size());
  for (char c : text) wide.push_back(static_cast<unsigned char>(c));
  return wide;
}

template <typename Text, typename Map>
Text Mapped(Text text, Map map) {
  for (auto& c : text) c = static_cast<typename Text::value_type>(map(static_cast<std::make_unsigned_t<typename Text::value_type>>(c)));
  return text;
}

template <typename Text, typename IsSpace>
Text Trimmed(const Text& text, IsSpace is_space) {
  size_t first = 0;
  while (first < text.size() && is_space(static_cast<std::make_unsigned_t<typename Text::value_type>>(text[first]))) ++first;
  size_t end = text.size();
  while (end > first && is_space(static_cast<std::make_unsigned_t<typename Text::value_type>>(text[end - 1]))) --end;
  return text.substr(first, end - first);
}

// Characters 0..255 become their byte; false when another character is met.
bool NarrowLatin1(const std::u16string& text, std::string* out) {
  out->clear();
  out->reserve(text.size());
  for (char16_t c : text) {
    if (c > 0xFF) return false;
    out->push_back(static_cast<char>(c));
  }
  return true;
}

}  // namespace

bool StringToIntBody(GuestPtr<StlString> text, GuestPtr<be<int32_t>> result) {
  int32_t value;
  const bool ok = ParseInteger(Read(text), &value);
  *result = value;
  return ok;
}
TITLE_ENTRY(StringToInt);
bool WStringToIntBody(GuestPtr<StlWString> text, GuestPtr<be<int32_t>> result) {
  int32_t value;
  const bool ok = ParseInteger(Read(text), &value);
  *result = value;
  return ok;
}
TITLE_ENTRY(WStringToInt);
bool WStringToInt64Body(GuestPtr<StlWString> text, GuestPtr<be<int64_t>> result) {
  int64_t value;
  const bool ok = ParseInteger(Read(text), &value);
  *result = value;
  return ok;
}
TITLE_ENTRY(WStringToInt64);
bool StringToDoubleBody(GuestPtr<StlString> text, GuestPtr<be<double>> result) {
  double value;
  const bool ok = ParseDouble(Read(text), &value);
  *result = value;
  return ok;
}
TITLE_ENTRY(StringToDouble);
bool WStringToDoubleBody(GuestPtr<StlWString> text, GuestPtr<be<double>> result) {
  double value;
  const bool ok = ParseDouble(Read(text), &value);
  *result = value;
  return ok;
}
TITLE_ENTRY(WStringToDouble);

StlWString StringToWStringBody(GuestPtr<StlString> text) { return WideStringValue(Widen(Read(text))); }
TITLE_ENTRY(StringToWString);
StlWString StringToWStringForwardBody(GuestPtr<StlString> text) { return StringToWString(text); }
TITLE_ENTRY(StringToWStringForward);
StlWString WStringCopyABody(GuestPtr<StlWString> text) { return WideStringValue(Read(text)); }
TITLE_ENTRY(WStringCopyA);
StlWString WStringCopyBBody(GuestPtr<StlWString> text) { return WideStringValue(Read(text)); }
TITLE_ENTRY(WStringCopyB);
StlString CopyNarrowStringBody(GuestPtr<StlString> text) { return StringValue(Read(text)); }
TITLE_ENTRY(CopyNarrowString);
StlWString WidenStringBody(GuestPtr<StlString> text) { return StringToWString(text); }
TITLE_ENTRY(WidenString);
StlWString CopyWideStringBody(GuestPtr<StlWString> text) { return WideStringValue(Read(text)); }
TITLE_ENTRY(CopyWideString);
StlWString WidenStringForwardBody(GuestPtr<StlString> text) { return StringToWStringForward(text); }
TITLE_ENTRY(WidenStringForward);
StlWString CopyWideStringForwardBody(GuestPtr<StlWString> text) { return WStringCopyA(text); }
TITLE_ENTRY(CopyWideStringForward);

StlString StringToUpperBody(GuestPtr<StlString> text) {
  return StringValue(Mapped(Read(text), rex::crt::FoldToUpper));
}
TITLE_ENTRY(StringToUpper);
StlString StringToLowerBody(GuestPtr<StlString> text) {
  return StringValue(Mapped(Read(text), rex::crt::FoldToLower));
}
TITLE_ENTRY(StringToLower);
StlWString WStringToUpperBody(GuestPtr<StlWString> text) {
  return WideStringValue(Mapped(Read(text), rex::crt::FoldToUpper));
}
TITLE_ENTRY(WStringToUpper);
StlWString WStringToLowerBody(GuestPtr<StlWString> text) {
  return WideStringValue(Mapped(Read(text), rex::crt::FoldToLower));
}
TITLE_ENTRY(WStringToLower);
StlString ToUpperCopyBody(GuestPtr<StlString> text) { return StringToUpper(text); }
TITLE_ENTRY(ToUpperCopy);
StlString ToLowerCopyBody(GuestPtr<StlString> text) { return StringToLower(text); }
TITLE_ENTRY(ToLowerCopy);
StlWString ToUpperCopyWBody(GuestPtr<StlWString> text) { return WStringToUpper(text); }
TITLE_ENTRY(ToUpperCopyW);
StlWString ToLowerCopyWBody(GuestPtr<StlWString> text) { return WStringToLower(text); }
TITLE_ENTRY(ToLowerCopyW);

StlString TrimWhitespaceBody(GuestPtr<StlString> text) {
  return StringValue(Trimmed(Read(text), rex::crt::IsNarrowSpace));
}
TITLE_ENTRY(TrimWhitespace);
StlWString TrimWhitespaceWBody(GuestPtr<StlWString> text) {
  return WideStringValue(Trimmed(Read(text), rex::crt::IsWideSpace));
}
TITLE_ENTRY(TrimWhitespaceW);

int32_t Utf8DecodeCharBody(GuestPtr<GuestPtr<uint8_t>> cursor, int32_t available, GuestPtr<be<uint16_t>> out) {
  if (available <= 0) return 0;
  const uint8_t* bytes = cursor->get();
  const uint32_t lead = bytes[0];
  int length;
  uint32_t value;
  if (lead < 0x80) {
    length = 1;
    value = lead;
  } else if (lead < 0xC0 || lead >= 0xFC) {
    return 0;
  } else if (lead < 0xE0) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead < 0xF0) {
    length = 3;
    value = lead & 0x0F;
  } else if (lead < 0xF8) {
    length = 4;
    value = lead & 0x07;
  } else {
    length = 5;
    value = lead & 0x03;
  }
  for (int i = 1; i < length; ++i) {
    if (i >= available) return 0;
    if ((bytes[i] & 0xC0) != 0x80) return 0;
    value = (value << 6) | (bytes[i] & 0x3F);
  }
  const uint32_t second = length > 1 ? bytes[1] : 0;
  if ((length == 2 && (lead & 0x3E) == 0) || (length == 3 && (lead & 0x1F) == 0 && (second & 0x20) == 0) ||
      (length == 4 && (lead & 0x0F) == 0 && (second & 0x30) == 0) ||
      (length == 5 && (lead & 0x07) == 0 && (second & 0x38) == 0)) {
    return 0;
  }
  if ((value >= 0xD800 && value <= 0xDFFF) || value == 0xFFFE || value == 0xFFFF) return 0;
  *out = static_cast<uint16_t>(value);
  *cursor = GuestPtr<uint8_t>(cursor->address() + static_cast<uint32_t>(length));
  return length;
}
TITLE_ENTRY(Utf8DecodeChar);

StlString WStringToNarrowBody(GuestPtr<StlWString> text) {
  std::string narrow;
  if (!NarrowLatin1(Read(text), &narrow)) return StringValue(kNarrowFailureText.As<char>().get());
  return StringValue(narrow);
}
TITLE_ENTRY(WStringToNarrow);
StlString VFormatForwardBody(GuestPtr<StlWString> text) { return WStringToString(text); }
TITLE_ENTRY(VFormatForward);
StlString WStringToStringForwardBBody(GuestPtr<StlWString> text) { return WStringToString(text); }
TITLE_ENTRY(WStringToStringForwardB);

StlString WideToNarrowBody(GuestPtr<char16_t> text) {
  std::string narrow;
  for (const be<uint16_t>* c = reinterpret_cast<const be<uint16_t>*>(text.get()); *c != 0; ++c) {
    const uint16_t value = *c;
    narrow.push_back(value > 0xFF ? '?' : static_cast<char>(value));
  }
  return StringValue(narrow);
}
TITLE_ENTRY(WideToNarrow);

namespace {
const rex::image::SyntheticData kLocaleName{std::vector<uint8_t>(sizeof(StlString)), "LocaleName"};
const rex::image::SyntheticData kCurrentLocale{std::vector<uint8_t>(sizeof(rex::crt::Locale)), "CurrentLocale"};
}  // namespace

GuestPtr<StlString> LocaleName() { return kLocaleName.As<StlString>(); }
GuestPtr<rex::crt::Locale> CurrentLocale() { return kCurrentLocale.As<rex::crt::Locale>(); }

void SetLocaleByNameBody(GuestPtr<StlWString> name) {
  rex::GuestFrame frame(rex::CallingContext());
  const rex::stl::FrameText<StlString> narrow(frame, WStringToString(name));
  rex::stl::Assign(LocaleName(), Read(narrow.get()));
  const GuestPtr<rex::crt::Locale> made = frame.Allocate<rex::crt::Locale>();
  try {
    rex::crt::LocaleConstruct(made, rex::stl::CStr(LocaleName()));
  } catch (const rex::crt::GuestLocaleError&) {
    rex::crt::LocaleConstruct(made, rex::stl::FrameCText(frame, data::kFallbackLocaleName));
  }
  rex::crt::LocaleAssign(CurrentLocale(), made);
  rex::crt::LocaleDestroy(made);
}
TITLE_ENTRY(SetLocaleByName);

void InitLocaleGlobalsBody() {
  rex::stl::Construct(LocaleName());
  rex::stl::Assign(LocaleName(), data::kInitialLocaleName);
  rex::GuestFrame frame(rex::CallingContext());
  rex::crt::LocaleConstruct(CurrentLocale(), rex::stl::FrameCText(frame, data::kInitialLocaleName));
}
TITLE_ENTRY(InitLocaleGlobals);

namespace {
struct InitialiserRegistrar {
  InitialiserRegistrar() { rex::startup::AddInitialiser(rex::startup::InitGroup::kFramework, InitLocaleGlobals); }
};
const InitialiserRegistrar g_initialiser_registrar;
}  // namespace

}  // namespace title::framework
