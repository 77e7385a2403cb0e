// Overrides: host functions that stand in the function table in place of title functions.
#pragma once

#include <cstdint>
#include <functional>

#include "rex/function_table.h"

namespace rex {

// The entry an override replaced. Calling it runs the title's function (or the next override down
// the chain) on the context as given.
struct Original {
  uint32_t address = 0;
  GuestFunc entry = nullptr;

  void operator()(PPCContext& ctx, uint8_t* base) const {
    if (entry) {
      entry(ctx, base);
    } else {
      UnresolvedGuestCall(address, ctx, base);
    }
  }
};

using OverrideFn = std::function<void(PPCContext& ctx, uint8_t* base, const Original& original)>;

// Installs an override at a guest address; a second override at the same address chains on top of
// the first and receives it as its original. Refused (false, logged) once the title has started or
// when the address has no slot.
bool InstallOverride(uint32_t address, OverrideFn fn, const char* name = nullptr);

// By function identity: anything with address(), such as a declared title function.
template <typename Function>
  requires requires(const Function& f) { f.address(); }
bool InstallOverride(const Function& function, OverrideFn fn, const char* name = nullptr) {
  return InstallOverride(function.address(), std::move(fn), name ? name : function.name());
}

namespace detail {
void ResetOverrides();
}  // namespace detail

// Saves a guest field, writes a value for the length of a scope and writes the saved value back on
// exit, also when an exception leaves the scope.
template <typename Field>
class ScopedGuestValue {
 public:
  using Value = decltype(std::declval<const Field&>().get());
  ScopedGuestValue(Field& field, Value value) : field_(field), saved_(field.get()) { field_.set(value); }
  ~ScopedGuestValue() { field_.set(saved_); }
  ScopedGuestValue(const ScopedGuestValue&) = delete;
  ScopedGuestValue& operator=(const ScopedGuestValue&) = delete;
  Value saved() const { return saved_; }

 private:
  Field& field_;
  Value saved_;
};

}  // namespace rex
