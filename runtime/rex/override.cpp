#include "rex/override.h"

#include <array>
#include <mutex>
#include <utility>

#include "rex/log.h"

namespace rex {
namespace {

// A fixed pool of entries, each bound to one installed override, so the table keeps plain function
// pointers while an override carries state and its original.
constexpr size_t kMaxOverrides = 2048;

struct OverrideRecord {
  OverrideFn fn;
  Original original;
};

std::array<OverrideRecord, kMaxOverrides>& Records() {
  static auto* records = new std::array<OverrideRecord, kMaxOverrides>();
  return *records;
}
size_t g_used = 0;
std::mutex g_mutex;

template <size_t I>
void OverrideEntry(PPCContext& ctx, uint8_t* base) {
  const OverrideRecord& record = Records()[I];
  record.fn(ctx, base, record.original);
}

template <size_t... I>
constexpr std::array<GuestFunc, sizeof...(I)> MakeEntries(std::index_sequence<I...>) {
  return {&OverrideEntry<I>...};
}
constexpr auto kEntries = MakeEntries(std::make_index_sequence<kMaxOverrides>());

}  // namespace

bool InstallOverride(uint32_t address, OverrideFn fn, const char* name) {
  FunctionTable& table = FunctionTable::Get();
  std::lock_guard lock(g_mutex);
  const char* shown = name ? name : "?";
  if (table.overrides_locked()) {
    RuntimeLog().error("override {} of {:08X} refused: the title has already started", shown, address);
    return false;
  }
  GuestFunc* slot = table.Slot(address);
  if (!slot) {
    RuntimeLog().error("override {} of {:08X} refused: no such guest function slot", shown, address);
    return false;
  }
  if (g_used == kMaxOverrides) {
    RuntimeLog().error("override {} of {:08X} refused: too many overrides", shown, address);
    return false;
  }
  size_t index = g_used++;
  Records()[index] = OverrideRecord{std::move(fn), Original{address, *slot}};
  *slot = kEntries[index];
  return true;
}

namespace detail {
void ResetOverrides() {
  std::lock_guard lock(g_mutex);
  for (size_t i = 0; i < g_used; ++i) Records()[i] = OverrideRecord{};
  g_used = 0;
}
}  // namespace detail

}  // namespace rex
