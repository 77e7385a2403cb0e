#include "rex/function_table.h"

#include <sys/mman.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

#include <fmt/format.h>

#include "rex/log.h"
#include "rex/override.h"

namespace rex {
namespace {

constexpr size_t kSlotCount = (guest_map::kSyntheticEnd - guest_map::kCodeBase) / 4;
static_assert(guest_map::kCodeBase < guest_map::kCodeEnd && guest_map::kCodeEnd <= guest_map::kSyntheticBase &&
              guest_map::kSyntheticBase < guest_map::kSyntheticEnd);

FunctionSlot* MapSlots(size_t count) {
  // Untouched pages cost nothing: the table is sparse.
  void* p = mmap(nullptr, count * sizeof(FunctionSlot), PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) std::abort();
  return static_cast<FunctionSlot*>(p);
}

std::mutex g_names_mutex;
std::map<uint32_t, std::string>& Names() {
  static auto* names = new std::map<uint32_t, std::string>();
  return *names;
}

// Host code start -> the guest address whose function it is (kSharedCode when more than one).
constexpr uint32_t kSharedCode = 1;
std::unordered_map<uintptr_t, uint32_t>& HostCode() {
  static auto* code = new std::unordered_map<uintptr_t, uint32_t>();
  return *code;
}

void RememberHostCode(uintptr_t host, uint32_t address) {
  if (host == 0) return;
  auto [it, added] = HostCode().emplace(host, address);
  if (!added && it->second != address) it->second = kSharedCode;
}

void Remember(uint32_t address, const TitleEntry& entry, const char* name) {
  std::lock_guard lock(g_names_mutex);
  if (name) Names()[address] = name;
  RememberHostCode(reinterpret_cast<uintptr_t>(entry.entry), address);
  RememberHostCode(reinterpret_cast<uintptr_t>(entry.native), address);
  RememberHostCode(reinterpret_cast<uintptr_t>(entry.body), address);
}

// The table exists before any other static initialiser could run title code.
__attribute__((constructor(101))) void MakeTableFirst() { FunctionTable::Get(); }

}  // namespace

namespace detail {
constinit SlotArray g_slot_array{};
}  // namespace detail

FunctionTable& FunctionTable::Get() {
  static FunctionTable* table = new FunctionTable();
  return *table;
}

FunctionTable::FunctionTable() : slots_(MapSlots(kSlotCount)) {
  detail::g_slot_array = detail::SlotArray{slots_, static_cast<uint32_t>(kSlotCount)};
}

GuestFunc FunctionTable::Resolve(uint32_t address) const {
  if (GuestFunc f = Lookup(address)) return f;
  if (resolver_) return resolver_(address);
  return nullptr;
}

bool FunctionTable::Set(uint32_t address, GuestFunc entry, const char* name) {
  return Set(address, TitleEntry{entry, nullptr, 0}, name);
}

bool FunctionTable::Set(uint32_t address, const TitleEntry& entry, const char* name) {
  FunctionSlot* slot = Slot(address);
  if (!slot) {
    RuntimeLog().error("guest function {:08X} ({}) lies outside the function table", address, name ? name : "?");
    return false;
  }
  bool native = entry.native != nullptr && entry.shape != 0;
  *slot = FunctionSlot{entry.entry, native ? entry.native : nullptr, native ? entry.shape : 0, false};
  Remember(address, entry, name);
  return true;
}

void FunctionTable::Install(std::span<const FunctionTableEntry> rows) {
  for (const FunctionTableEntry& row : rows) Set(row.address, *row.entry, row.name);
}

std::string_view FunctionTable::NameOf(uint32_t address) const {
  std::lock_guard lock(g_names_mutex);
  auto it = Names().find(address);
  return it == Names().end() ? std::string_view() : std::string_view(it->second);
}

std::string FunctionTable::FunctionName(uint32_t address) const {
  std::string_view name = NameOf(address);
  return name.empty() ? fmt::format("sub_{:08X}", address) : std::string(name);
}

uint32_t FunctionTable::FunctionAtHostCode(uintptr_t host_start) const {
  std::lock_guard lock(g_names_mutex);
  auto it = HostCode().find(host_start);
  return it == HostCode().end() || it->second == kSharedCode ? 0 : it->second;
}

void FunctionTable::Reset() {
  madvise(slots_, kSlotCount * sizeof(FunctionSlot), MADV_DONTNEED);
  {
    std::lock_guard lock(g_names_mutex);
    Names().clear();
    HostCode().clear();
  }
  resolver_ = nullptr;
  describer_ = nullptr;
  overrides_locked_ = false;
  detail::ResetOverrides();
}

void UnresolvedGuestCall(uint32_t address, PPCContext& ctx, uint8_t*) {
  FunctionTable::Describer describe = FunctionTable::Get().describer();
  std::string what = describe ? describe(address) : std::string();
  if (what.empty()) {
    RuntimeLog().error("unresolved guest call {:08X} (caller {:08X})", address, static_cast<uint32_t>(ctx.lr));
  } else {
    RuntimeLog().error("unresolved guest call {:08X}: {} (caller {:08X})", address, what,
                       static_cast<uint32_t>(ctx.lr));
  }
  ctx.r[3] = 0;
  ctx.f[1] = 0.0;
}

namespace detail {
void CallUnregistered(uint32_t address, PPCContext& ctx, uint8_t* base) {
  GuestFunc f = FunctionTable::Get().Resolve(address);
  if (!f) {
    UnresolvedGuestCall(address, ctx, base);
    return;
  }
  f(ctx, base);
}
}  // namespace detail

}  // namespace rex
