#include "rex/override.h"

#include <array>
#include <mutex>
#include <utility>
#include <vector>

#include "rex/log.h"

namespace rex {
namespace {

// The table holds plain function pointers, so an installed override needs an entry function bound
// to it. A typed override has one of its own, made with it (DedicatedEntry); the register form and a
// second override of the same kind take one of a fixed pool. The pool holds what a process installs
// at most: a few overrides in the program, about 200 test doubles in the application tests.
// Installing one more than it holds is refused.
constexpr size_t kPoolEntries = 256;

constinit std::array<detail::OverrideBinding, kPoolEntries> g_pool{};
size_t g_pool_used = 0;
std::vector<const detail::DedicatedEntry*> g_dedicated_used;
std::mutex g_mutex;

template <size_t I>
void PoolEntry(PPCContext& ctx, uint8_t* base) {
  const detail::OverrideBinding& binding = g_pool[I];
  binding.handler.run(binding.handler.state, ctx, base, binding.original);
}

template <size_t... I>
constexpr std::array<GuestFunc, sizeof...(I)> MakeEntries(std::index_sequence<I...>) {
  return {&PoolEntry<I>...};
}
constexpr auto kPoolEntryFunctions = MakeEntries(std::make_index_sequence<kPoolEntries>());

void Release(detail::OverrideBinding& binding) {
  if (binding.handler.destroy) binding.handler.destroy(binding.handler.state);
  binding = detail::OverrideBinding{};
}

}  // namespace

namespace detail {

bool InstallOverride(uint32_t address, OverrideHandler handler, const char* name, const DedicatedEntry* dedicated) {
  FunctionTable& table = FunctionTable::Get();
  std::lock_guard lock(g_mutex);
  const char* shown = name ? name : "?";
  const char* refusal = nullptr;
  FunctionSlot* slot = table.Slot(address);
  bool own_entry = dedicated && !*dedicated->in_use;
  if (table.overrides_locked()) {
    refusal = "the title has already started";
  } else if (!slot) {
    refusal = "no such guest function slot";
  } else if (!own_entry && g_pool_used == kPoolEntries) {
    refusal = "all override entries are in use";
  }
  if (refusal) {
    RuntimeLog().error("override {} of {:08X} refused: {}", shown, address, refusal);
    OverrideBinding unused{handler, {}};
    Release(unused);
    return false;
  }
  OverrideBinding binding{handler, Original{address, slot->entry, slot->native, slot->shape, slot->overridden}};
  GuestFunc entry;
  NativeEntry native = nullptr;
  uint32_t shape = 0;
  if (own_entry) {
    *dedicated->binding = binding;
    *dedicated->in_use = true;
    g_dedicated_used.push_back(dedicated);
    entry = dedicated->entry;
    if (dedicated->native && dedicated->shape != 0) {
      native = dedicated->native;
      shape = dedicated->shape;
    }
  } else {
    g_pool[g_pool_used] = binding;
    entry = kPoolEntryFunctions[g_pool_used++];
  }
  // From now on every call to the address reaches the override: natively when it has a native form
  // and the call's shape matches, else on the register path.
  *slot = FunctionSlot{entry, native, shape, true};
  return true;
}

void ResetOverrides() {
  std::lock_guard lock(g_mutex);
  for (size_t i = 0; i < g_pool_used; ++i) Release(g_pool[i]);
  g_pool_used = 0;
  for (const DedicatedEntry* dedicated : g_dedicated_used) {
    Release(*dedicated->binding);
    *dedicated->in_use = false;
  }
  g_dedicated_used.clear();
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
