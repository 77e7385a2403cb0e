// The C runtime's printf family, narrow and wide, over one engine.
//
// Formats and texts live in guest memory: narrow ones as bytes, wide ones as big-endian 16-bit units.
// The conversions are d i u o x X c C s S e E f g G p and %%, with the flags - + space # 0, a width
// and a precision (either may be *), and the sizes h, l, ll, I32 and I64. `long` is 32 bits; 64-bit
// integers take ll or I64. In a narrow format %s and %c are narrow and %S and %C wide; in a wide format
// the other way round; h always means narrow and l wide. Exponents have at least three digits. A null
// string prints "(null)". %p prints the address as eight upper-case hex digits. Any other directive,
// %n included, is copied to the output as it stands.
//
// The counted forms write at most count characters: when the text is shorter a terminator follows;
// when it fills the count exactly it has no terminator; when it does not fit they write the first
// count characters and return -1. A count of 0 writes nothing.
//
// Native callers pass typed argument lists (FormatArg); the table entries read the guest's variadic
// arguments by the calling convention: integers and pointers take the next integer position, a double
// the next f register and an integer position as well. A guest argument list (va_list) points at the
// arguments laid out as doublewords, one per argument.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "rex/containers/string.h"
#include "rex/memory.h"
#include "rex/ppc_context.h"
#include "rex/title_function.h"

namespace rex::crt {

// One argument of a typed list: an integer or pointer as the register holds it, or a double.
struct FormatArg {
  bool is_double = false;
  uint64_t integer = 0;
  double real = 0;

  template <typename T>
    requires(std::is_integral_v<T> || std::is_enum_v<T>)
  FormatArg(T value) : integer(abi::ToRegister(value)) {}
  FormatArg(double value) : is_double(true), real(value) {}
  FormatArg(float value) : is_double(true), real(value) {}
  template <typename T>
  FormatArg(GuestPtr<T> pointer) : integer(pointer.address()) {}
};

// Where the arguments of one call come from.
class FormatArgs {
 public:
  virtual ~FormatArgs() = default;
  virtual uint64_t NextInteger() = 0;
  virtual double NextDouble() = 0;
};

// A typed list; arguments past its end read as 0.
class ListArgs final : public FormatArgs {
 public:
  explicit ListArgs(std::span<const FormatArg> args) : args_(args) {}
  ListArgs(const ListArgs&) = delete;
  // Keeps a copy of the list.
  ListArgs(std::initializer_list<FormatArg> args) : owned_(args), args_(owned_) {}
  uint64_t NextInteger() override;
  double NextDouble() override;

 private:
  std::vector<FormatArg> owned_;
  std::span<const FormatArg> args_;
  size_t next_ = 0;
};

// The variadic arguments of a register-path call, from integer position first_position on.
class RegisterArgs final : public FormatArgs {
 public:
  RegisterArgs(const PPCContext& ctx, uint8_t* base, int first_position)
      : ctx_(ctx), base_(base), position_(first_position) {}
  uint64_t NextInteger() override;
  double NextDouble() override;

 private:
  const PPCContext& ctx_;
  uint8_t* base_;
  int position_;
  int next_fpr_ = 1;
};

// A guest argument list: doublewords from address on.
class VaListArgs final : public FormatArgs {
 public:
  explicit VaListArgs(uint32_t address) : address_(address) {}
  uint64_t NextInteger() override;
  double NextDouble() override;

 private:
  uint32_t address_;
};

// The engine: the whole text, however long.
std::string FormatText(std::string_view format, FormatArgs& args);
std::u16string FormatWideText(std::u16string_view format, FormatArgs& args);
// The same over a typed list, for formats that the host holds.
inline std::string FormatText(std::string_view format, std::initializer_list<FormatArg> args) {
  ListArgs list(std::span(args.begin(), args.size()));
  return FormatText(format, list);
}

// Guest texts read into host strings (wide units in host order).
std::string ReadText(GuestPtr<char> text);
std::u16string ReadWideText(GuestPtr<char16_t> text);
// Writes text and a terminator at buffer (wide units big-endian).
void WriteText(GuestPtr<char> buffer, std::string_view text);
void WriteWideText(GuestPtr<char16_t> buffer, std::u16string_view text);

// The counted formatter over a typed list.
int32_t FormatCounted(GuestPtr<char> buffer, uint32_t count, GuestPtr<char> format, FormatArgs& args);
int32_t FormatWideCounted(GuestPtr<char16_t> buffer, uint32_t count, GuestPtr<char16_t> format, FormatArgs& args);
inline int32_t FormatCounted(GuestPtr<char> buffer, uint32_t count, GuestPtr<char> format,
                             std::initializer_list<FormatArg> args) {
  ListArgs list(std::span(args.begin(), args.size()));
  return FormatCounted(buffer, count, format, list);
}
inline int32_t FormatWideCounted(GuestPtr<char16_t> buffer, uint32_t count, GuestPtr<char16_t> format,
                                 std::initializer_list<FormatArg> args) {
  ListArgs list(std::span(args.begin(), args.size()));
  return FormatWideCounted(buffer, count, format, list);
}
// The text into a new guest string at out (constructed here; the caller destroys it).
void FormatIntoString(GuestPtr<stl::StlString> out, GuestPtr<char> format, std::initializer_list<FormatArg> args);

// The table entries. Each is variadic after its last named argument; a direct C++ call passes no
// variadic arguments (native callers use the typed forms above).
// The counted formatter: characters written, or -1 when the text does not fit.
TITLE_FUNCTION_AUTO(int32_t, Snprintf, (GuestPtr<char> buffer, uint32_t count, GuestPtr<char> format));
TITLE_FUNCTION_AUTO(int32_t, VSnprintf,
                    (GuestPtr<char> buffer, uint32_t count, GuestPtr<char> format, uint32_t va_list));
TITLE_FUNCTION_AUTO(int32_t, WideSnprintf, (GuestPtr<char16_t> buffer, uint32_t count, GuestPtr<char16_t> format));
TITLE_FUNCTION_AUTO(int32_t, WideVSnprintf,
                    (GuestPtr<char16_t> buffer, uint32_t count, GuestPtr<char16_t> format, uint32_t va_list));
// Unbounded: the whole text and its terminator; the caller's buffer must hold them.
TITLE_FUNCTION_AUTO(int32_t, Sprintf, (GuestPtr<char> buffer, GuestPtr<char> format));
TITLE_FUNCTION_AUTO(int32_t, WideSprintf, (GuestPtr<char16_t> buffer, GuestPtr<char16_t> format));
// The text as a new guest string.
TITLE_FUNCTION_AUTO(stl::StlString, StringPrintf, (GuestPtr<char> format));
// Standard output: the text goes to the log. Returns its length.
TITLE_FUNCTION_AUTO(int32_t, Printf, (GuestPtr<char> format));

}  // namespace rex::crt
