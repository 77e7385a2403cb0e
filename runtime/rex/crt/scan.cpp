#include "rex/crt/scan.h"

#include <cstdlib>
#include <string>

#include "rex/abi.h"

namespace rex::crt {

namespace {

bool IsSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int DigitValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// Stores value at a guest address by size.
void StoreInteger(uint32_t address, uint64_t value, int size_bits) {
  if (size_bits == 64) Store<uint64_t>(address, value);
  else if (size_bits == 16) Store<uint16_t>(address, static_cast<uint16_t>(value));
  else Store<uint32_t>(address, static_cast<uint32_t>(value));
}

struct Field {
  ScanInput& input;
  int limit;  // characters this field may still read
  int Get() {
    if (limit <= 0) return -1;
    int c = input.Get();
    if (c >= 0) --limit;
    return c;
  }
  void Unget(int c) {
    if (c < 0) return;
    input.Unget(c);
    ++limit;
  }
};

// Reads an integer; false when no digit was read.
bool ReadInteger(Field& field, int base, uint64_t* out) {
  int c = field.Get();
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    c = field.Get();
  }
  bool any = false;
  if ((base == 0 || base == 16) && c == '0') {
    any = true;
    c = field.Get();
    if (c == 'x' || c == 'X') {
      base = 16;
      any = false;
      c = field.Get();
    } else if (base == 0) {
      base = 8;
    }
  }
  if (base == 0) base = 10;
  uint64_t value = 0;
  while (c >= 0 && DigitValue(c) < base) {
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(DigitValue(c));
    any = true;
    c = field.Get();
  }
  field.Unget(c);
  *out = negative ? 0 - value : value;
  return any;
}

bool ReadReal(Field& field, double* out) {
  std::string text;
  int c = field.Get();
  if (c == '+' || c == '-') {
    text.push_back(static_cast<char>(c));
    c = field.Get();
  }
  bool digits = false;
  while (c >= '0' && c <= '9') {
    text.push_back(static_cast<char>(c));
    digits = true;
    c = field.Get();
  }
  if (c == '.') {
    text.push_back('.');
    c = field.Get();
    while (c >= '0' && c <= '9') {
      text.push_back(static_cast<char>(c));
      digits = true;
      c = field.Get();
    }
  }
  if (digits && (c == 'e' || c == 'E')) {
    std::string exponent(1, 'e');
    int d = field.Get();
    if (d == '+' || d == '-') {
      exponent.push_back(static_cast<char>(d));
      d = field.Get();
    }
    bool exponent_digits = false;
    while (d >= '0' && d <= '9') {
      exponent.push_back(static_cast<char>(d));
      exponent_digits = true;
      d = field.Get();
    }
    field.Unget(d);
    if (exponent_digits) text += exponent;  // a bare "e" is left unread only in part: as glibc does
    c = -1;
  }
  field.Unget(c);
  if (!digits) return false;
  *out = std::strtod(text.c_str(), nullptr);
  return true;
}

template <typename C>
int32_t ScanEngine(ScanInput& input, std::basic_string_view<C> format, FormatArgs& args) {
  constexpr bool kWide = sizeof(C) == 2;
  int32_t assigned = 0;
  bool ended = false;  // the input ran out
  int32_t consumed = 0;
  struct Counting final : ScanInput {
    ScanInput& inner;
    int32_t& count;
    Counting(ScanInput& i, int32_t& n) : inner(i), count(n) {}
    int Get() override {
      int c = inner.Get();
      if (c >= 0) ++count;
      return c;
    }
    void Unget(int c) override {
      inner.Unget(c);
      --count;
    }
  } in(input, consumed);
  auto finish = [&] { return assigned == 0 && ended ? -1 : assigned; };

  size_t i = 0;
  const size_t n = format.size();
  while (i < n) {
    int f = format[i];
    if (IsSpace(f)) {
      while (i < n && IsSpace(format[i])) ++i;
      int c;
      while ((c = in.Get()) >= 0 && IsSpace(c)) {
      }
      if (c < 0) ended = true;
      else in.Unget(c);
      continue;
    }
    if (f != '%' || (i + 1 < n && format[i + 1] == C('%'))) {
      i += f == '%' ? 2 : 1;
      int c = in.Get();
      if (c < 0) {
        ended = true;
        return finish();
      }
      if (c != f) {
        in.Unget(c);
        return finish();
      }
      continue;
    }
    ++i;
    bool store = true;
    if (i < n && format[i] == C('*')) {
      store = false;
      ++i;
    }
    int width = 0;
    while (i < n && format[i] >= C('0') && format[i] <= C('9')) width = std::min(width * 10 + (format[i++] - C('0')), 1 << 20);
    int size_bits = 32;
    int text_width = 0;
    bool long_real = false;
    if (i < n && format[i] == C('h')) {
      size_bits = 16;
      text_width = -1;
      ++i;
    } else if (i < n && (format[i] == C('l') || format[i] == C('w'))) {
      ++i;
      text_width = 1;
      long_real = true;
      if (i < n && format[i] == C('l')) {
        size_bits = 64;
        ++i;
      }
    } else if (i + 2 < n && format[i] == C('I') && format[i + 1] == C('6') && format[i + 2] == C('4')) {
      size_bits = 64;
      i += 3;
    }
    if (i >= n) return finish();
    int conversion = format[i++];
    if (conversion == 'n') {
      if (store) StoreInteger(static_cast<uint32_t>(args.NextInteger()), static_cast<uint32_t>(consumed), size_bits);
      continue;
    }
    // Every conversion but %c and %[ skips white space first.
    if (conversion != 'c' && conversion != 'C' && conversion != '[') {
      int c;
      while ((c = in.Get()) >= 0 && IsSpace(c)) {
      }
      if (c < 0) {
        ended = true;
        return finish();
      }
      in.Unget(c);
    }
    Field field{in, width > 0 ? width : (conversion == 'c' || conversion == 'C' ? 1 : 1 << 30)};
    switch (conversion) {
      case 'd': case 'i': case 'u': case 'o': case 'x': case 'X': case 'p': {
        int base = conversion == 'i' ? 0 : conversion == 'o' ? 8 : (conversion == 'x' || conversion == 'X' || conversion == 'p') ? 16 : 10;
        uint64_t value;
        if (!ReadInteger(field, base, &value)) return finish();
        if (store) {
          StoreInteger(static_cast<uint32_t>(args.NextInteger()), value, conversion == 'p' ? 32 : size_bits);
          ++assigned;
        }
        break;
      }
      case 'e': case 'E': case 'f': case 'g': case 'G': {
        double value;
        if (!ReadReal(field, &value)) return finish();
        if (store) {
          uint32_t address = static_cast<uint32_t>(args.NextInteger());
          if (long_real) Store<double>(address, value);
          else Store<float>(address, static_cast<float>(value));
          ++assigned;
        }
        break;
      }
      case 'c': case 'C': case 's': case 'S': case '[': {
        bool is_char = conversion == 'c' || conversion == 'C';
        bool wide_dest = text_width != 0 ? text_width > 0
                         : conversion == '[' ? kWide
                                             : ((conversion == 'c' || conversion == 's') == kWide);
        std::u16string set;
        bool negated = false;
        if (conversion == '[') {
          if (i < n && format[i] == C('^')) {
            negated = true;
            ++i;
          }
          size_t set_start = i;
          while (i < n && (format[i] != C(']') || i == set_start)) set.push_back(static_cast<char16_t>(format[i++]));
          if (i >= n) return finish();
          ++i;
        }
        auto in_set = [&](int c) {
          bool found = false;
          for (size_t k = 0; k < set.size() && !found; ++k) {
            if (k + 2 < set.size() && set[k + 1] == u'-') {
              found = c >= set[k] && c <= set[k + 2];
              k += 2;
            } else {
              found = c == set[k];
            }
          }
          return found != negated;
        };
        uint32_t address = store ? static_cast<uint32_t>(args.NextInteger()) : 0;
        int count = 0;
        int c;
        while ((c = field.Get()) >= 0) {
          bool take = is_char || (conversion == '[' ? in_set(c) : !IsSpace(c));
          if (!take) {
            field.Unget(c);
            break;
          }
          if (store) {
            if (wide_dest) Store<uint16_t>(address + 2 * count, static_cast<uint16_t>(c));
            else Store<uint8_t>(address + count, c <= 0xFF ? static_cast<uint8_t>(c) : '?');
          }
          ++count;
        }
        if (c < 0 && field.limit > 0) ended = true;
        if (count == 0 || (is_char && count < (width > 0 ? width : 1))) {
          if (count == 0) return finish();
        }
        if (store) {
          if (!is_char) {
            if (wide_dest) Store<uint16_t>(address + 2 * count, 0);
            else Store<uint8_t>(address + count, 0);
          }
          ++assigned;
        }
        break;
      }
      default:
        return finish();
    }
  }
  return assigned;
}

template <typename C>
class TextInput final : public ScanInput {
 public:
  explicit TextInput(uint32_t address) : address_(address) {}
  int Get() override {
    int c = sizeof(C) == 1 ? Load<uint8_t>(address_) : Load<uint16_t>(address_);
    if (c == 0) return -1;
    address_ += sizeof(C);
    return c;
  }
  void Unget(int) override { address_ -= sizeof(C); }

 private:
  uint32_t address_;
};

}  // namespace

int32_t ScanText(ScanInput& input, std::string_view format, FormatArgs& args) {
  return ScanEngine<char>(input, format, args);
}
int32_t ScanWideText(ScanInput& input, std::u16string_view format, FormatArgs& args) {
  return ScanEngine<char16_t>(input, format, args);
}

int32_t Scan(GuestPtr<char> input, GuestPtr<char> format, FormatArgs& args) {
  if (!input || !format) return -1;
  TextInput<char> text(input.address());
  return ScanText(text, ReadText(format), args);
}

int32_t ScanWide(GuestPtr<char16_t> input, GuestPtr<char16_t> format, FormatArgs& args) {
  if (!input || !format) return -1;
  TextInput<char16_t> text(input.address());
  return ScanWideText(text, ReadWideText(format), args);
}

int32_t StrScanBody(GuestPtr<char> input, GuestPtr<char> format) {
  ListArgs args{std::span<const FormatArg>()};
  return Scan(input, format, args);
}
int32_t WideStrScanBody(GuestPtr<char16_t> input, GuestPtr<char16_t> format) {
  ListArgs args{std::span<const FormatArg>()};
  return ScanWide(input, format, args);
}

const TitleEntry StrScanEntry{[](PPCContext& ctx, uint8_t* base) {
                                detail::ActiveContextSwitch active(ctx);
                                RegisterArgs args(ctx, base, 2);
                                ctx.r[3] = abi::ToRegister(Scan(GuestPtr<char>(static_cast<uint32_t>(ctx.r[3])),
                                                                GuestPtr<char>(static_cast<uint32_t>(ctx.r[4])), args));
                              },
                              nullptr, 0, reinterpret_cast<NativeEntry>(&StrScanBody)};
const TitleEntry WideStrScanEntry{
    [](PPCContext& ctx, uint8_t* base) {
      detail::ActiveContextSwitch active(ctx);
      RegisterArgs args(ctx, base, 2);
      ctx.r[3] = abi::ToRegister(ScanWide(GuestPtr<char16_t>(static_cast<uint32_t>(ctx.r[3])),
                                          GuestPtr<char16_t>(static_cast<uint32_t>(ctx.r[4])), args));
    },
    nullptr, 0, reinterpret_cast<NativeEntry>(&WideStrScanBody)};

}  // namespace rex::crt
