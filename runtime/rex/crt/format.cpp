#include "rex/crt/format.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "rex/abi.h"
#include "rex/crt.h"
#include "rex/log.h"

namespace rex::crt {

uint64_t ListArgs::NextInteger() {
  if (next_ >= args_.size()) return 0;
  const FormatArg& arg = args_[next_++];
  return arg.is_double ? static_cast<uint64_t>(static_cast<int64_t>(arg.real)) : arg.integer;
}

double ListArgs::NextDouble() {
  if (next_ >= args_.size()) return 0;
  const FormatArg& arg = args_[next_++];
  return arg.is_double ? arg.real : static_cast<double>(static_cast<int64_t>(arg.integer));
}

uint64_t RegisterArgs::NextInteger() {
  int position = position_++;
  if (position < abi::kIntegerRegisters) return ctx_.r[3 + position];
  return LoadBE<uint64_t>(base_ + abi::HomeAddress(ctx_, position));
}

double RegisterArgs::NextDouble() {
  int position = position_++;
  if (next_fpr_ <= abi::kFloatRegisters) return ctx_.f[next_fpr_++];
  return LoadBE<double>(base_ + abi::HomeAddress(ctx_, position));
}

uint64_t VaListArgs::NextInteger() {
  uint64_t value = Load<uint64_t>(address_);
  address_ += 8;
  return value;
}

double VaListArgs::NextDouble() {
  double value = Load<double>(address_);
  address_ += 8;
  return value;
}

namespace {

// Text of the other width: narrow bytes widen as Latin-1; wide units beyond 0xFF become '?'.
template <typename Out>
void AppendNarrow(std::basic_string<Out>& out, uint32_t address, int limit) {
  const uint8_t* p = GuestToHost<uint8_t>(address);
  for (int i = 0; limit < 0 || i < limit; ++i) {
    if (p[i] == 0) break;
    out.push_back(static_cast<Out>(p[i]));
  }
}

template <typename Out>
void AppendWide(std::basic_string<Out>& out, uint32_t address, int limit) {
  const uint8_t* p = GuestToHost<uint8_t>(address);
  for (int i = 0; limit < 0 || i < limit; ++i) {
    char16_t unit = LoadBE<uint16_t>(p + 2 * i);
    if (unit == 0) break;
    if constexpr (sizeof(Out) == 1) {
      out.push_back(unit <= 0xFF ? static_cast<char>(unit) : '?');
    } else {
      out.push_back(unit);
    }
  }
}

template <typename Out>
void AppendAscii(std::basic_string<Out>& out, std::string_view text) {
  for (char c : text) out.push_back(static_cast<Out>(static_cast<uint8_t>(c)));
}

template <typename Out>
void Pad(std::basic_string<Out>& out, std::basic_string<Out> piece, int width, bool left) {
  int fill = width - static_cast<int>(piece.size());
  if (fill > 0 && !left) out.append(static_cast<size_t>(fill), Out(' '));
  out += piece;
  if (fill > 0 && left) out.append(static_cast<size_t>(fill), Out(' '));
}

// At least three exponent digits in a host-formatted number.
void WidenExponent(std::string& number) {
  size_t e = number.find_first_of("eE");
  if (e == std::string::npos || e + 1 >= number.size()) return;
  size_t digits = e + 2;  // after the sign
  size_t count = number.size() - digits;
  if (count < 3) number.insert(digits, 3 - count, '0');
}

std::string FormatDouble(double value, char conversion, const std::string& flags, int width, int precision) {
  std::string spec = "%";
  for (char flag : flags)
    if (flag == '+' || flag == ' ' || flag == '#') spec.push_back(flag);
  if (precision >= 0) spec += "." + std::to_string(precision);
  spec.push_back(conversion);
  int size = std::snprintf(nullptr, 0, spec.c_str(), value);
  std::string number(static_cast<size_t>(size), '\0');
  std::snprintf(number.data(), number.size() + 1, spec.c_str(), value);
  bool finite = std::isfinite(value);
  if (finite && conversion != 'f') WidenExponent(number);
  int fill = width - static_cast<int>(number.size());
  if (fill <= 0) return number;
  if (flags.find('-') != std::string::npos) return number + std::string(static_cast<size_t>(fill), ' ');
  if (finite && flags.find('0') != std::string::npos) {
    size_t after_sign = (!number.empty() && (number[0] == '-' || number[0] == '+' || number[0] == ' ')) ? 1 : 0;
    number.insert(after_sign, static_cast<size_t>(fill), '0');
    return number;
  }
  return std::string(static_cast<size_t>(fill), ' ') + number;
}

std::string FormatInteger(uint64_t raw, char conversion, const std::string& flags, int width, int precision,
                          int size_bits) {
  // The plain forms (no flags, width or precision) need no host formatter.
  if (flags.empty() && width <= 0 && precision < 0 &&
      (conversion == 'd' || conversion == 'i' || conversion == 'u' || conversion == 'x' || conversion == 'X')) {
    char digits[24];
    std::to_chars_result end;
    if (conversion == 'd' || conversion == 'i') {
      const long long value = size_bits == 64   ? static_cast<long long>(raw)
                              : size_bits == 16 ? static_cast<int16_t>(raw)
                                                : static_cast<int32_t>(raw);
      end = std::to_chars(digits, digits + sizeof(digits), value);
    } else {
      const unsigned long long value = size_bits == 64   ? raw
                                       : size_bits == 16 ? static_cast<uint16_t>(raw)
                                                         : static_cast<uint32_t>(raw);
      end = std::to_chars(digits, digits + sizeof(digits), value, conversion == 'u' ? 10 : 16);
      if (conversion == 'X') {
        for (char* c = digits; c != end.ptr; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
      }
    }
    return std::string(digits, end.ptr);
  }
  std::string spec = "%" + flags;
  if (width > 0) spec += std::to_string(width);
  if (precision >= 0) spec += "." + std::to_string(precision);
  spec += "ll";
  spec.push_back(conversion == 'i' ? 'd' : conversion);
  // A wide field or precision needs more than the small buffer: measure, then write.
  auto print = [&](auto value) {
    char small[96];
    const int length = std::snprintf(small, sizeof(small), spec.c_str(), value);
    if (length < static_cast<int>(sizeof(small))) return std::string(small, static_cast<size_t>(std::max(length, 0)));
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), spec.c_str(), value);
    text.pop_back();
    return text;
  };
  if (conversion == 'd' || conversion == 'i') {
    long long value = size_bits == 64   ? static_cast<long long>(raw)
                      : size_bits == 16 ? static_cast<int16_t>(raw)
                                        : static_cast<int32_t>(raw);
    return print(value);
  }
  unsigned long long value = size_bits == 64   ? raw
                             : size_bits == 16 ? static_cast<uint16_t>(raw)
                                               : static_cast<uint32_t>(raw);
  return print(value);
}

constexpr int kMaxField = 1 << 20;  // widths and precisions are cut to this, so a text stays bounded

template <typename C>
std::basic_string<C> Format(std::basic_string_view<C> format, FormatArgs& args) {
  constexpr bool kWide = sizeof(C) == 2;
  std::basic_string<C> out;
  out.reserve(format.size() + 16);
  size_t i = 0;
  const size_t n = format.size();
  while (i < n) {
    C c = format[i];
    if (c != C('%')) {
      size_t next = format.find(C('%'), i);
      if (next == std::basic_string_view<C>::npos) next = n;
      out.append(format.substr(i, next - i));
      i = next;
      continue;
    }
    size_t start = i++;
    std::string flags;
    while (i < n && (format[i] == C('-') || format[i] == C('+') || format[i] == C(' ') || format[i] == C('#') ||
                     format[i] == C('0'))) {
      if (flags.find(static_cast<char>(format[i])) == std::string::npos) flags.push_back(static_cast<char>(format[i]));
      ++i;
    }
    int width = 0;
    if (i < n && format[i] == C('*')) {
      width = static_cast<int32_t>(args.NextInteger());
      if (width < 0) {
        if (flags.find('-') == std::string::npos) flags.push_back('-');
        width = width == INT32_MIN ? kMaxField : -width;
      }
      ++i;
    } else {
      while (i < n && format[i] >= C('0') && format[i] <= C('9')) width = std::min(width * 10 + (format[i++] - C('0')), kMaxField);
    }
    int precision = -1;
    if (i < n && format[i] == C('.')) {
      ++i;
      precision = 0;
      if (i < n && format[i] == C('*')) {
        precision = static_cast<int32_t>(args.NextInteger());
        if (precision < 0) precision = -1;
        ++i;
      } else {
        while (i < n && format[i] >= C('0') && format[i] <= C('9'))
          precision = std::min(precision * 10 + (format[i++] - C('0')), kMaxField);
      }
    }
    width = std::min(width, kMaxField);
    precision = std::min(precision, kMaxField);
    int size_bits = 32;
    int text_width = 0;  // -1 narrow, 1 wide, 0 the format's own
    if (i < n && format[i] == C('h')) {
      size_bits = 16;
      text_width = -1;
      ++i;
    } else if (i < n && (format[i] == C('l') || format[i] == C('w'))) {
      ++i;
      text_width = 1;
      if (i < n && format[i] == C('l')) {
        size_bits = 64;
        ++i;
      }
    } else if (i + 2 < n + 0 && format[i] == C('I') && format[i + 1] == C('6') && format[i + 2] == C('4')) {
      size_bits = 64;
      i += 3;
    } else if (i + 2 < n + 0 && format[i] == C('I') && format[i + 1] == C('3') && format[i + 2] == C('2')) {
      i += 3;
    }
    if (i >= n) {
      out.append(format.substr(start));
      break;
    }
    C conversion = format[i++];
    bool left = flags.find('-') != std::string::npos;
    switch (conversion) {
      case C('%'):
        out.push_back(C('%'));
        break;
      case C('d'): case C('i'): case C('u'): case C('o'): case C('x'): case C('X'):
        AppendAscii(out, FormatInteger(args.NextInteger(), static_cast<char>(conversion), flags, width, precision,
                                       size_bits));
        break;
      case C('p'): {
        char text[16];
        std::snprintf(text, sizeof(text), "%08X", static_cast<uint32_t>(args.NextInteger()));
        std::basic_string<C> piece;
        AppendAscii(piece, text);
        Pad(out, piece, width, left);
        break;
      }
      case C('e'): case C('E'): case C('f'): case C('g'): case C('G'):
        AppendAscii(out, FormatDouble(args.NextDouble(), static_cast<char>(conversion), flags, width, precision));
        break;
      case C('c'): case C('C'): {
        bool wide_arg = text_width != 0 ? text_width > 0 : ((conversion == C('c')) == kWide);
        uint32_t value = static_cast<uint32_t>(args.NextInteger());
        std::basic_string<C> piece;
        if (wide_arg) {
          char16_t unit = static_cast<char16_t>(value);
          if constexpr (kWide) piece.push_back(unit);
          else piece.push_back(unit <= 0xFF ? static_cast<char>(unit) : '?');
        } else {
          piece.push_back(static_cast<C>(static_cast<uint8_t>(value)));
        }
        Pad(out, piece, width, left);
        break;
      }
      case C('s'): case C('S'): {
        bool wide_arg = text_width != 0 ? text_width > 0 : ((conversion == C('s')) == kWide);
        uint32_t address = static_cast<uint32_t>(args.NextInteger());
        std::basic_string<C> piece;
        if (address == 0) {
          AppendAscii(piece, std::string_view("(null)").substr(0, precision < 0 ? 6 : std::min(precision, 6)));
        } else if (wide_arg) {
          AppendWide(piece, address, precision);
        } else {
          AppendNarrow(piece, address, precision);
        }
        Pad(out, std::move(piece), width, left);
        break;
      }
      default:
        out.append(format.substr(start, i - start));
        break;
    }
  }
  return out;
}

}  // namespace

std::string FormatText(std::string_view format, FormatArgs& args) { return Format<char>(format, args); }
std::u16string FormatWideText(std::u16string_view format, FormatArgs& args) { return Format<char16_t>(format, args); }

std::string ReadText(GuestPtr<char> text) {
  if (!text) return {};
  return std::string(text.get());
}

std::u16string ReadWideText(GuestPtr<char16_t> text) {
  std::u16string out;
  if (!text) return out;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text.get());
  for (size_t i = 0;; ++i) {
    char16_t unit = LoadBE<uint16_t>(p + 2 * i);
    if (unit == 0) break;
    out.push_back(unit);
  }
  return out;
}

void WriteText(GuestPtr<char> buffer, std::string_view text) {
  std::memcpy(buffer.get(), text.data(), text.size());
  buffer.get()[text.size()] = 0;
}

void WriteWideText(GuestPtr<char16_t> buffer, std::u16string_view text) {
  uint8_t* p = reinterpret_cast<uint8_t*>(buffer.get());
  for (size_t i = 0; i < text.size(); ++i) StoreBE<uint16_t>(p + 2 * i, text[i]);
  StoreBE<uint16_t>(p + 2 * text.size(), 0);
}

namespace {

// Copies what fits of text into buffer by the counted formatter's rule.
template <typename C>
int32_t StoreCounted(uint8_t* buffer, uint32_t count, const std::basic_string<C>& text) {
  size_t length = text.size();
  size_t written = std::min<size_t>(length, count);
  for (size_t k = 0; k < written; ++k) {
    if constexpr (sizeof(C) == 1) buffer[k] = static_cast<uint8_t>(text[k]);
    else StoreBE<uint16_t>(buffer + 2 * k, text[k]);
  }
  if (length < count) {
    if constexpr (sizeof(C) == 1) buffer[length] = 0;
    else StoreBE<uint16_t>(buffer + 2 * length, 0);
  }
  return length <= count ? static_cast<int32_t>(length) : -1;
}

}  // namespace

int32_t FormatCounted(GuestPtr<char> buffer, uint32_t count, GuestPtr<char> format, FormatArgs& args) {
  std::string text = FormatText(ReadText(format), args);
  if (count == 0) return text.empty() ? 0 : -1;
  return StoreCounted(reinterpret_cast<uint8_t*>(buffer.get()), count, text);
}

int32_t FormatWideCounted(GuestPtr<char16_t> buffer, uint32_t count, GuestPtr<char16_t> format, FormatArgs& args) {
  std::u16string text = FormatWideText(ReadWideText(format), args);
  if (count == 0) return text.empty() ? 0 : -1;
  return StoreCounted(reinterpret_cast<uint8_t*>(buffer.get()), count, text);
}

void FormatIntoString(GuestPtr<stl::StlString> out, GuestPtr<char> format, std::initializer_list<FormatArg> args) {
  ListArgs list(std::span(args.begin(), args.size()));
  stl::Construct(out);
  stl::Assign(out, FormatText(ReadText(format), list));
}

// Direct C++ calls: no variadic arguments.
namespace {

void LogStandardOutput(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  RuntimeLog().info("stdout: {}", text);
}

// A register entry that reads the named arguments by type and the rest as variadic arguments.
template <typename Body>
void Variadic(PPCContext& ctx, uint8_t* base, int named, Body body) {
  detail::ActiveContextSwitch active(ctx);
  RegisterArgs args(ctx, base, named);
  ctx.r[3] = abi::ToRegister(body(args));
}
GuestPtr<char> Narrow(const PPCContext& ctx, int position) { return GuestPtr<char>(static_cast<uint32_t>(ctx.r[3 + position])); }
GuestPtr<char16_t> Wide(const PPCContext& ctx, int position) {
  return GuestPtr<char16_t>(static_cast<uint32_t>(ctx.r[3 + position]));
}
uint32_t Word(const PPCContext& ctx, int position) { return static_cast<uint32_t>(ctx.r[3 + position]); }

}  // namespace

int32_t SnprintfBody(GuestPtr<char> buffer, uint32_t count, GuestPtr<char> format) {
  ListArgs args{std::span<const FormatArg>()};
  return FormatCounted(buffer, count, format, args);
}
int32_t VSnprintfBody(GuestPtr<char> buffer, uint32_t count, GuestPtr<char> format, uint32_t va_list) {
  VaListArgs args(va_list);
  return FormatCounted(buffer, count, format, args);
}
int32_t WideSnprintfBody(GuestPtr<char16_t> buffer, uint32_t count, GuestPtr<char16_t> format) {
  ListArgs args{std::span<const FormatArg>()};
  return FormatWideCounted(buffer, count, format, args);
}
int32_t WideVSnprintfBody(GuestPtr<char16_t> buffer, uint32_t count, GuestPtr<char16_t> format, uint32_t va_list) {
  VaListArgs args(va_list);
  return FormatWideCounted(buffer, count, format, args);
}
int32_t SprintfBody(GuestPtr<char> buffer, GuestPtr<char> format) {
  ListArgs args{std::span<const FormatArg>()};
  std::string text = FormatText(ReadText(format), args);
  WriteText(buffer, text);
  return static_cast<int32_t>(text.size());
}
int32_t WideSprintfBody(GuestPtr<char16_t> buffer, GuestPtr<char16_t> format) {
  ListArgs args{std::span<const FormatArg>()};
  std::u16string text = FormatWideText(ReadWideText(format), args);
  WriteWideText(buffer, text);
  return static_cast<int32_t>(text.size());
}
// A direct call builds the string in a scratch holder and returns its bytes (the text stays on the heap
// when it does not fit in place).
stl::StlString StringPrintfBody(GuestPtr<char> format) {
  ListArgs args{std::span<const FormatArg>()};
  GuestPtr<stl::StlString> holder(OperatorNew(sizeof(stl::StlString)));
  stl::Construct(holder);
  stl::Assign(holder, FormatText(ReadText(format), args));
  stl::StlString result;
  std::memcpy(&result, holder.get(), sizeof(result));
  OperatorDelete(holder.address());
  return result;
}
int32_t PrintfBody(GuestPtr<char> format) {
  ListArgs args{std::span<const FormatArg>()};
  std::string text = FormatText(ReadText(format), args);
  LogStandardOutput(text);
  return static_cast<int32_t>(text.size());
}

const TitleEntry SnprintfEntry{[](PPCContext& ctx, uint8_t* base) {
                                 Variadic(ctx, base, 3, [&](FormatArgs& args) {
                                   return FormatCounted(Narrow(ctx, 0), Word(ctx, 1), Narrow(ctx, 2), args);
                                 });
                               },
                               nullptr, 0, reinterpret_cast<NativeEntry>(&SnprintfBody)};
const TitleEntry VSnprintfEntry = abi::MakeTitleEntry<&VSnprintfBody>();
const TitleEntry WideSnprintfEntry{[](PPCContext& ctx, uint8_t* base) {
                                     Variadic(ctx, base, 3, [&](FormatArgs& args) {
                                       return FormatWideCounted(Wide(ctx, 0), Word(ctx, 1), Wide(ctx, 2), args);
                                     });
                                   },
                                   nullptr, 0, reinterpret_cast<NativeEntry>(&WideSnprintfBody)};
const TitleEntry WideVSnprintfEntry = abi::MakeTitleEntry<&WideVSnprintfBody>();
const TitleEntry SprintfEntry{[](PPCContext& ctx, uint8_t* base) {
                                Variadic(ctx, base, 2, [&](FormatArgs& args) {
                                  std::string text = FormatText(ReadText(Narrow(ctx, 1)), args);
                                  WriteText(Narrow(ctx, 0), text);
                                  return static_cast<int32_t>(text.size());
                                });
                              },
                              nullptr, 0, reinterpret_cast<NativeEntry>(&SprintfBody)};
const TitleEntry WideSprintfEntry{[](PPCContext& ctx, uint8_t* base) {
                                    Variadic(ctx, base, 2, [&](FormatArgs& args) {
                                      std::u16string text = FormatWideText(ReadWideText(Wide(ctx, 1)), args);
                                      WriteWideText(Wide(ctx, 0), text);
                                      return static_cast<int32_t>(text.size());
                                    });
                                  },
                                  nullptr, 0, reinterpret_cast<NativeEntry>(&WideSprintfBody)};
// The result string travels through the hidden address in r3; the format is the next position.
const TitleEntry StringPrintfEntry{[](PPCContext& ctx, uint8_t* base) {
                                     detail::ActiveContextSwitch active(ctx);
                                     uint32_t result = Word(ctx, 0);
                                     RegisterArgs args(ctx, base, 2);
                                     GuestPtr<stl::StlString> out(result);
                                     stl::Construct(out);
                                     stl::Assign(out, FormatText(ReadText(Narrow(ctx, 1)), args));
                                     ctx.r[3] = result;
                                   },
                                   nullptr, 0, reinterpret_cast<NativeEntry>(&StringPrintfBody)};
const TitleEntry PrintfEntry{[](PPCContext& ctx, uint8_t* base) {
                               Variadic(ctx, base, 1, [&](FormatArgs& args) {
                                 std::string text = FormatText(ReadText(Narrow(ctx, 0)), args);
                                 LogStandardOutput(text);
                                 return static_cast<int32_t>(text.size());
                               });
                             },
                             nullptr, 0, reinterpret_cast<NativeEntry>(&PrintfBody)};

}  // namespace rex::crt
