#include "framework/util/text_format.h"

#include <cstring>
#include <string>
#include <vector>

#include "framework/util/util_data.h"
#include "rex/containers/frame_text.h"
#include "rex/image.h"
#include "rex/startup/startup.h"

namespace title::framework {

namespace {

using rex::crt::FormatArgs;

std::vector<uint8_t> LocaleSeparatorBytes() {
  std::vector<uint8_t> bytes;
  for (std::u16string_view text : data::kLocaleThousandsSeparators) {
    const std::vector<uint8_t> one = rex::image::WideText(text);
    bytes.insert(bytes.end(), one.begin(), one.end());
  }
  return bytes;
}
static_assert([] {
  for (std::u16string_view text : data::kLocaleThousandsSeparators) {
    if ((text.size() + 1) * sizeof(char16_t) != kLocaleThousandsSeparatorStride) return false;
  }
  return true;
}());

const rex::image::Data kLocaleSeparators{kLocaleThousandsSeparatorsAddress, LocaleSeparatorBytes(),
                                         "localeThousandsSeparators"};
const rex::image::Data kSeparatorPointer{kThousandsSeparatorAddress, rex::image::Words({0}), "ThousandsSeparator"};
const rex::image::SyntheticData kDefaultSeparator{rex::image::WideText(data::kDefaultThousandsSeparator),
                                                  "defaultThousandsSeparator"};

// Cut to the longest text the formatters produce.
template <typename Text>
Text Bounded(Text text) {
  if (text.size() > data::kMaxFormattedLength) text.resize(data::kMaxFormattedLength);
  return text;
}

// The separator text on the host side.
std::u16string SeparatorText() {
  const GuestPtr<char16_t> text = *ThousandsSeparator();
  return text ? rex::crt::ReadWideText(text) : std::u16string();
}

// The whole result string at result, built from text.
template <typename String, typename Text>
void StoreResult(GuestPtr<String> result, const Text& text) {
  rex::stl::Construct(result);
  rex::stl::Assign(result, text);
}

// A register entry: result and format named, the rest variadic.
template <typename String, typename Format>
void VariadicFormatEntry(rex::PPCContext& ctx, uint8_t* base) {
  rex::detail::ActiveContextSwitch active(ctx);
  rex::crt::RegisterArgs args(ctx, base, 2);
  const GuestPtr<String> result(static_cast<uint32_t>(ctx.r[3]));
  const GuestPtr<Format> format(static_cast<uint32_t>(ctx.r[4]));
  if constexpr (std::is_same_v<Format, char16_t>) {
    StoreResult(result, Bounded(rex::crt::FormatWideText(rex::crt::ReadWideText(format), args)));
  } else {
    StoreResult(result, Bounded(rex::crt::FormatText(rex::crt::ReadText(format), args)));
  }
  ctx.r[3] = result.address();
}

}  // namespace

GuestPtr<GuestPtr<char16_t>> ThousandsSeparator() { return kSeparatorPointer.As<GuestPtr<char16_t>>(); }
GuestPtr<char16_t> LocaleThousandsSeparator(int index) {
  return GuestPtr<char16_t>(kLocaleSeparators.address() + kLocaleThousandsSeparatorStride * static_cast<uint32_t>(index));
}
GuestPtr<char16_t> DefaultThousandsSeparator() { return kDefaultSeparator.As<char16_t>(); }

void InitThousandsSeparatorBody() { *ThousandsSeparator() = DefaultThousandsSeparator(); }
TITLE_ENTRY(InitThousandsSeparator);

namespace {
struct InitialiserRegistrar {
  InitialiserRegistrar() {
    rex::startup::AddInitialiser(rex::startup::InitGroup::kFramework, InitThousandsSeparator);
  }
};
const InitialiserRegistrar g_initialiser_registrar;
}  // namespace

StlWString FormatWideString(GuestPtr<char16_t> format, FormatArgs& args) {
  return rex::stl::WideStringValue(Bounded(rex::crt::FormatWideText(rex::crt::ReadWideText(format), args)));
}
StlString FormatNarrowString(GuestPtr<char> format, FormatArgs& args) {
  return rex::stl::StringValue(Bounded(rex::crt::FormatText(rex::crt::ReadText(format), args)));
}

void WStrFormatBody(GuestPtr<StlWString> result, GuestPtr<char16_t> format, int32_t first, int32_t second,
                    int32_t third) {
  rex::crt::ListArgs args{first, second, third};
  StoreResult(result, Bounded(rex::crt::FormatWideText(rex::crt::ReadWideText(format), args)));
}
const rex::TitleEntry WStrFormatEntry{&VariadicFormatEntry<StlWString, char16_t>, nullptr, 0,
                                      reinterpret_cast<rex::NativeEntry>(&WStrFormatBody)};

void StrFormat8Body(GuestPtr<StlString> result, GuestPtr<char> format) {
  rex::crt::ListArgs args{std::span<const rex::crt::FormatArg>()};
  StoreResult(result, Bounded(rex::crt::FormatText(rex::crt::ReadText(format), args)));
}
const rex::TitleEntry StrFormat8Entry{&VariadicFormatEntry<StlString, char>, nullptr, 0,
                                      reinterpret_cast<rex::NativeEntry>(&StrFormat8Body)};

StlWString WStrVFormatBody(GuestPtr<char16_t> format, uint32_t va_list) {
  rex::crt::VaListArgs args(va_list);
  return FormatWideString(format, args);
}
TITLE_ENTRY(WStrVFormat);

StlString StrVFormat8Body(GuestPtr<char> format, uint32_t va_list) {
  rex::crt::VaListArgs args(va_list);
  return FormatNarrowString(format, args);
}
TITLE_ENTRY(StrVFormat8);

StlWString CommaSeparateBody(int32_t value) {
  if (value == 0) return rex::stl::WideStringValue(data::kCommaSeparateZero);
  const std::u16string separator_text = SeparatorText();
  const char16_t separator = separator_text.empty() ? u'\0' : separator_text[0];
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  char16_t buffer[16];
  int first = 16;
  int in_group = 0;
  for (;;) {
    buffer[--first] = static_cast<char16_t>(u'0' + magnitude % 10);
    magnitude /= 10;
    if (magnitude == 0) break;
    if (++in_group == 3) {
      if (separator != u'\0') buffer[--first] = separator;
      in_group = 0;
    }
  }
  if (value < 0) buffer[--first] = u'-';
  return rex::stl::WideStringValue(std::u16string_view(buffer + first, static_cast<size_t>(16 - first)));
}
TITLE_ENTRY(CommaSeparate);

StlWString CommaSeparate64Body(int64_t value) {
  if (value == 0) return rex::stl::WideStringValue(data::kCommaSeparate64Zero);
  const std::u16string separator = SeparatorText();
  uint64_t magnitude = value < 0 ? 0ull - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::u16string text;
  for (int i = 0; magnitude > 0; ++i) {
    if (i != 0 && i % 3 == 0) text.insert(0, separator);
    text.insert(text.begin(), static_cast<char16_t>(u'0' + magnitude % 10));
    magnitude /= 10;
  }
  if (value < 0) text.insert(text.begin(), u'-');
  return rex::stl::WideStringValue(text);
}
TITLE_ENTRY(CommaSeparate64);

}  // namespace title::framework
