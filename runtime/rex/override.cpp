#include "rex/override.h"

#include <array>
#include <mutex>
#include <utility>

#include "rex/log.h"

namespace rex {
namespace {

// The table holds plain function pointers, so each installed override takes one entry of a fixed
// pool, bound to its handler and original. The pool holds what a process installs at most: a few
// overrides in the program, about 200 test doubles in the application tests. Installing one more
// than it holds is refused.
constexpr size_t kOverrideEntries = 256;

struct OverrideRecord {
  detail::OverrideHandler handler;
  Original original;
};

constinit std::array<OverrideRecord, kOverrideEntries> g_records{};
size_t g_used = 0;
std::mutex g_mutex;

template <size_t I>
void OverrideEntry(PPCContext& ctx, uint8_t* base) {
  const OverrideRecord& record = g_records[I];
  // Title code the override calls works on the register file the override received.
  detail::ActiveContextSwitch active(ctx);
  record.handler.run(record.handler.state, ctx, base, record.original);
}

template <size_t... I>
constexpr std::array<GuestFunc, sizeof...(I)> MakeEntries(std::index_sequence<I...>) {
  return {&OverrideEntry<I>...};
}
constexpr auto kEntries = MakeEntries(std::make_index_sequence<kOverrideEntries>());

void Release(detail::OverrideHandler& handler) {
  if (handler.destroy) handler.destroy(handler.state);
  handler = detail::OverrideHandler{};
}

}  // namespace

namespace detail {

bool InstallOverride(uint32_t address, OverrideHandler handler, const char* name) {
  FunctionTable& table = FunctionTable::Get();
  std::lock_guard lock(g_mutex);
  const char* shown = name ? name : "?";
  const char* refusal = nullptr;
  FunctionSlot* slot = table.Slot(address);
  if (table.overrides_locked()) {
    refusal = "the title has already started";
  } else if (!slot) {
    refusal = "no such guest function slot";
  } else if (g_used == kOverrideEntries) {
    refusal = "all override entries are in use";
  }
  if (refusal) {
    RuntimeLog().error("override {} of {:08X} refused: {}", shown, address, refusal);
    Release(handler);
    return false;
  }
  size_t index = g_used++;
  g_records[index] = OverrideRecord{handler, Original{address, slot->entry}};
  // From now on every call to the address takes the register path, where the override sees it.
  *slot = FunctionSlot{kEntries[index], nullptr, 0};
  return true;
}

void ResetOverrides() {
  std::lock_guard lock(g_mutex);
  for (size_t i = 0; i < g_used; ++i) {
    Release(g_records[i].handler);
    g_records[i] = OverrideRecord{};
  }
  g_used = 0;
}

}  // namespace detail

bool InstallOverride(uint32_t address, OverrideFn fn, const char* name) {
  detail::OverrideHandler handler{
      [](void* state, PPCContext& ctx, uint8_t* base, const Original& original) {
        (*static_cast<OverrideFn*>(state))(ctx, base, original);
      },
      new OverrideFn(std::move(fn)), [](void* state) { delete static_cast<OverrideFn*>(state); }};
  return detail::InstallOverride(address, handler, name);
}

}  // namespace rex
