// Declaring title functions.
//
//   TITLE_FUNCTION(0x82139808, uint32_t, BoardToggleShovel, (GuestPtr<Board> board, int32_t player));
//     declares a title function with its body at a fixed guest address; the body is defined once in a
//     source file as `uint32_t BoardToggleShovelBody(GuestPtr<Board> board, int32_t player) { ... }`,
//     followed by `TITLE_ENTRY(BoardToggleShovel);` in the namespace of the declaration, which makes
//     the function's table entries there.
//   TITLE_FUNCTION_AUTO(void, ResetCounters, (GuestPtr<Stats> stats));
//     the same at a synthetic address, which generated/synthetic_addresses.txt gives it.
//   TITLE_IMPORT(0x825DDB78, uint32_t, OperatorNew, (uint32_t size));
//     a title function whose body is not ours (yet): every call goes through the function table.
//
// Calls are plain: BoardToggleShovel(board, 1). While nothing overrides the function, that is a direct
// C++ call; once an override stands in its slot, the call goes through the table so the override sees
// it. `BoardToggleShovel.From(caller, board, 1)` also sets the return address and caller registers
// that an override may recognise its caller by.
//
// Declarations live in headers; tools/generate_function_table.py collects them into the table, which
// names each function's TITLE_ENTRY. A test may declare functions of its own in its source file (at
// addresses of the test range, generated/synthetic_addresses.txt), with TITLE_ENTRY after each body,
// and registers them itself: FunctionTable::Get().Set(Fn.address(), Fn.entries(), Fn.name()).
#pragma once

#include <cstdint>

#include "rex/abi.h"
#include "rex/calls.h"
#include "rex/function_table.h"
#include "rex/title_entry.h"

namespace rex {

template <auto Body, typename Signature = decltype(Body)>
class TitleFunction;

template <auto Body, typename R, typename... Args>
class TitleFunction<Body, R (*)(Args...)> {
 public:
  using Signature = R(Args...);

  consteval TitleFunction(uint32_t address, const char* name, const TitleEntry* entries)
      : fixed_(address), assigned_(nullptr), name_(name), entries_(entries) {
    if (!detail::HasSlot(address)) throw "a title function lies word-aligned in the code or synthetic range";
  }
  constexpr TitleFunction(const uint32_t* assigned, const char* name, const TitleEntry* entries)
      : fixed_(0), assigned_(assigned), name_(name), entries_(entries) {}

  uint32_t address() const { return assigned_ ? *assigned_ : fixed_; }
  const char* name() const { return name_; }
  // The function's own entries, as TITLE_ENTRY made them.
  const TitleEntry& entries() const { return *entries_; }
  // Its own register entry.
  GuestFunc entry() const { return entries_->entry; }
  // The entry standing in its slot now, when that is not its own.
  GuestFunc Replacement() const {
    GuestFunc current = FunctionTable::Get().Lookup(address());
    return current == entry() ? nullptr : current;
  }
  bool overridden() const { return Replacement() != nullptr; }

  R operator()(Args... args) const {
    uint32_t address = this->address();
    const FunctionSlot& slot = detail::SlotOf(address);
    if (Own(slot)) [[likely]] return Body(args...);
    return detail::CallSlot<R, Args...>(address, &slot, args...);
  }

  R From(const CallerInfo& caller, Args... args) const {
    uint32_t address = this->address();
    const FunctionSlot& slot = detail::SlotOf(address);
    if (Own(slot)) [[likely]] return Body(args...);
    return detail::CallSlotFrom<R, Args...>(caller, address, &slot, args...);
  }

  // The body itself, bypassing any override (for the override's own use in tests).
  static R CallBody(Args... args) { return Body(args...); }

 private:
  // True when a call may run the body directly: the slot holds the function's own entry or is empty.
  bool Own(const FunctionSlot& slot) const {
    GuestFunc current = slot.entry;
    return current == entries_->entry || current == nullptr;
  }

  uint32_t fixed_;
  const uint32_t* assigned_;
  const char* name_;
  const TitleEntry* entries_;
};

template <typename Signature>
class TitleImport;

template <typename R, typename... Args>
class TitleImport<R(Args...)> {
 public:
  using Signature = R(Args...);

  consteval TitleImport(uint32_t address, const char* name) : address_(address), name_(name) {
    if (!detail::HasSlot(address)) throw "a title import lies word-aligned in the code or synthetic range";
  }

  uint32_t address() const { return address_; }
  const char* name() const { return name_; }

  R operator()(Args... args) const {
    return detail::CallSlot<R, Args...>(address_, &detail::SlotOf(address_), args...);
  }
  R From(const CallerInfo& caller, Args... args) const {
    return detail::CallSlotFrom<R, Args...>(caller, address_, detail::SlotFor(address_), args...);
  }

 private:
  uint32_t address_;
  const char* name_;
};

}  // namespace rex

#define TITLE_FUNCTION(ADDRESS, RET, NAME, PARAMS) \
  RET NAME##Body PARAMS;                           \
  extern const ::rex::TitleEntry NAME##Entry;      \
  inline constexpr ::rex::TitleFunction<&NAME##Body> NAME { ADDRESS, #NAME, &NAME##Entry }

#define TITLE_FUNCTION_AUTO(RET, NAME, PARAMS) \
  RET NAME##Body PARAMS;                       \
  extern const ::rex::TitleEntry NAME##Entry;  \
  extern const uint32_t NAME##Address;         \
  inline constexpr ::rex::TitleFunction<&NAME##Body> NAME { &NAME##Address, #NAME, &NAME##Entry }

#define TITLE_IMPORT(ADDRESS, RET, NAME, PARAMS) \
  inline constexpr ::rex::TitleImport<RET PARAMS> NAME { ADDRESS, #NAME }

// Written right after the body of a title function, in the namespace of its declaration: defines the
// function's table entries (its register entry, native entry and register shape) in that file.
#define TITLE_ENTRY(NAME)                      \
  extern const ::rex::TitleEntry NAME##Entry;  \
  const ::rex::TitleEntry NAME##Entry = ::rex::abi::MakeTitleEntry<&NAME##Body>()
