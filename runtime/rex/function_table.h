// The guest function table: every guest code address (and every synthetic one) maps to its native entry.
// Vtables, function pointers, overrides and host calls all go through it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "rex/memory.h"
#include "rex/ppc_context.h"

namespace rex {

// The form every entry of the table has.
using GuestFunc = void (*)(PPCContext& ctx, uint8_t* base);

// One row of a generated table.
struct FunctionTableEntry {
  uint32_t address;
  GuestFunc entry;
  const char* name;
};

class FunctionTable {
 public:
  static FunctionTable& Get();

  // The slot of a guest address, or null when the address is outside both ranges or misaligned.
  GuestFunc* Slot(uint32_t address) const {
    uint32_t code = address - guest_map::kCodeBase;
    if (code < guest_map::kCodeEnd - guest_map::kCodeBase && (address & 3) == 0) return &code_[code >> 2];
    uint32_t synthetic = address - guest_map::kSyntheticBase;
    if (synthetic < guest_map::kSyntheticEnd - guest_map::kSyntheticBase && (address & 3) == 0) {
      return &synthetic_[synthetic >> 2];
    }
    return nullptr;
  }
  GuestFunc Lookup(uint32_t address) const {
    GuestFunc* slot = Slot(address);
    return slot ? *slot : nullptr;
  }
  // The entry for a call: the registered one, else the resolver's answer, else null.
  GuestFunc Resolve(uint32_t address) const;

  // Registers an entry; returns false (and logs) when the address has no slot.
  bool Set(uint32_t address, GuestFunc entry, const char* name = nullptr);
  // Registers every row of a generated table.
  void Install(std::span<const FunctionTableEntry> rows);
  // The name registered for an address ("" when none).
  std::string_view NameOf(uint32_t address) const;

  // A resolver may supply an entry for an empty slot (null: none). The default has none.
  using Resolver = std::function<GuestFunc(uint32_t address)>;
  void SetResolver(Resolver resolver) { resolver_ = std::move(resolver); }
  // Says what an unresolved address stands for (a vtable slot, say), for the error line; "" if nothing.
  using Describer = std::string (*)(uint32_t address);
  void SetUnresolvedDescriber(Describer describer) { describer_ = describer; }
  Describer describer() const { return describer_; }

  // Overrides must stand before the title starts; after this, installing one is refused.
  void LockOverrides() { overrides_locked_ = true; }
  bool overrides_locked() const { return overrides_locked_; }

  // Empties every slot and forgets every override (tests).
  void Reset();

  FunctionTable(const FunctionTable&) = delete;
  FunctionTable& operator=(const FunctionTable&) = delete;

 private:
  FunctionTable();
  GuestFunc* code_ = nullptr;
  GuestFunc* synthetic_ = nullptr;
  Resolver resolver_;
  Describer describer_ = nullptr;
  bool overrides_locked_ = false;
};

// Calls the entry at a guest address with the context as it stands.
void CallGuest(uint32_t address, PPCContext& ctx, uint8_t* base);

// The entry that empty slots resolve to: logs "unresolved guest call XXXXXXXX" at error level (with
// what the address stands for, when known, and the caller's return address), then returns 0 in r3 and
// f1 so the caller goes on with a defined value.
void UnresolvedGuestCall(uint32_t address, PPCContext& ctx, uint8_t* base);

}  // namespace rex
