// The guest function table: every guest code address (and every synthetic one) maps to its entries.
// Vtables, function pointers, overrides and host calls all go through it.
#pragma once

#include <bit>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "rex/memory.h"
#include "rex/ppc_context.h"
#include "rex/title_entry.h"

namespace rex {

// A slot of the table: the register-path entry, and the typed native entry with its register shape
// (abi.h). A raw entry, a raw override or an empty slot has no native entry and shape 0. A typed
// override has a native entry of its own (a thunk of the override in the function's shape); overridden
// is set for any override, so that calls which carry guest registers for it take the register path.
struct FunctionSlot {
  GuestFunc entry;
  NativeEntry native;
  uint32_t shape;
  bool overridden;
};

namespace detail {
// One array of slots from the first code address to the end of the synthetic range, one per word;
// the addresses between the two ranges never receive an entry. The table is made before any other
// static initialiser runs, and the pointer and count are constant-initialised, so a call reads them
// without a guard.
struct SlotArray {
  FunctionSlot* slots = nullptr;
  uint32_t count = 0;
};
extern constinit SlotArray g_slot_array;

// True for a word-aligned address in the code range or the synthetic range: one with a slot.
constexpr bool HasSlot(uint32_t address) {
  bool code = address - guest_map::kCodeBase < guest_map::kCodeEnd - guest_map::kCodeBase;
  bool synthetic = address - guest_map::kSyntheticBase < guest_map::kSyntheticEnd - guest_map::kSyntheticBase;
  return (code || synthetic) && (address & 3) == 0;
}
constexpr uint32_t SlotIndex(uint32_t address) { return (address - guest_map::kCodeBase) >> 2; }

// The slot a call reads for a guest address, or null when there is none to read (a misaligned
// address or one outside the table).
inline const FunctionSlot* SlotFor(uint32_t address) {
  // Rotating the offset moves misaligned bits to the top, so one comparison also refuses them.
  uint32_t index = std::rotr(address - guest_map::kCodeBase, 2);
  const SlotArray& array = g_slot_array;
  return index < array.count ? &array.slots[index] : nullptr;
}
// The slot of an address that has one (HasSlot).
inline const FunctionSlot& SlotOf(uint32_t address) { return g_slot_array.slots[SlotIndex(address)]; }
}  // namespace detail

class FunctionTable {
 public:
  static FunctionTable& Get();

  // The slot of a guest address, or null when the address is outside both ranges or misaligned.
  FunctionSlot* Slot(uint32_t address) const {
    return detail::HasSlot(address) ? &slots_[detail::SlotIndex(address)] : nullptr;
  }
  GuestFunc Lookup(uint32_t address) const {
    FunctionSlot* slot = Slot(address);
    return slot ? slot->entry : nullptr;
  }
  // The entry for a call: the registered one, else the resolver's answer, else null.
  GuestFunc Resolve(uint32_t address) const;

  // Registers a raw entry (no native form); returns false (and logs) when the address has no slot.
  bool Set(uint32_t address, GuestFunc entry, const char* name = nullptr);
  // Registers a title function's entries.
  bool Set(uint32_t address, const TitleEntry& entry, const char* name = nullptr);
  // Registers every row of a generated table.
  void Install(std::span<const FunctionTableEntry> rows);
  // The name registered for an address ("" when none).
  std::string_view NameOf(uint32_t address) const;
  // The name of the title function at address for reports: the registered name, else sub_XXXXXXXX.
  std::string FunctionName(uint32_t address) const;
  // The guest address of the title function whose host code starts at host_start: its body, register
  // entry or native entry as registered; 0 when no function's code starts there, or when that code
  // stands at more than one guest address (a shared entry names no single function).
  uint32_t FunctionAtHostCode(uintptr_t host_start) const;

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
  FunctionSlot* slots_ = nullptr;
  Resolver resolver_;
  Describer describer_ = nullptr;
  bool overrides_locked_ = false;
};

// The entry that empty slots resolve to: logs "unresolved guest call XXXXXXXX" at error level (with
// what the address stands for, when known, and the caller's return address), then returns 0 in r3 and
// f1 so the caller goes on with a defined value.
void UnresolvedGuestCall(uint32_t address, PPCContext& ctx, uint8_t* base);

namespace detail {
// An empty slot: the resolver's entry, else the unresolved call.
void CallUnregistered(uint32_t address, PPCContext& ctx, uint8_t* base);
}  // namespace detail

// Calls the entry at a guest address with the context as it stands.
inline void CallGuest(uint32_t address, PPCContext& ctx, uint8_t* base) {
  const FunctionSlot* slot = detail::SlotFor(address);
  if (slot && slot->entry) [[likely]] {
    slot->entry(ctx, base);
  } else {
    detail::CallUnregistered(address, ctx, base);
  }
}

}  // namespace rex
