#include "rex/kernel/sha1.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "rex/log.h"

namespace rex::kernel {
namespace {

struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// One slot per running digest. A slot remembers the record that owns it, so a record that merely
// looks initialised (stale stack bytes, a copied record) never reaches another record's digest.
struct Slot {
  std::unique_ptr<EVP_MD_CTX, ContextFree> context;
  uint32_t owner = 0;  // guest address of the record; 0 while the slot is free
};

std::mutex& TableMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}
std::vector<Slot>& Table() {
  static auto* table = new std::vector<Slot>();
  return *table;
}

// Under the table lock: the slot of the record's running digest, or null.
Slot* RunningSlot(GuestPtr<ShaState> state) {
  if (!state || state->marker != kShaStateMarker) return nullptr;
  const uint32_t index = state->context;
  auto& table = Table();
  if (index >= table.size() || table[index].owner != state.address()) return nullptr;
  return &table[index];
}

bool StartDigest(EVP_MD_CTX* context) { return EVP_DigestInit_ex(context, EVP_sha1(), nullptr) == 1; }

// True when [address, address + size) lies in the guest space.
bool InGuestSpace(uint32_t address, uint32_t size) { return uint64_t{address} + size <= GuestMemory::kSize; }

}  // namespace

size_t LiveShaContexts() {
  std::lock_guard guard(TableMutex());
  return static_cast<size_t>(std::count_if(Table().begin(), Table().end(), [](const Slot& s) { return s.owner != 0; }));
}

void XeCryptShaInitBody(GuestPtr<ShaState> state) {
  if (!state) {
    RuntimeLog().error("SHA-1 digest started on a null state record");
    return;
  }
  std::lock_guard guard(TableMutex());
  if (Slot* slot = RunningSlot(state)) {
    if (!StartDigest(slot->context.get())) RuntimeLog().error("SHA-1 digest could not be restarted");
    return;
  }
  auto& table = Table();
  // A digest the record left unfinished (its bytes overwritten since) gives its slot back, so records
  // that are dropped without a final digest do not use up contexts.
  const uint32_t owner = state.address();
  auto free_slot = std::find_if(table.begin(), table.end(), [&](const Slot& s) { return s.owner == owner; });
  if (free_slot == table.end()) {
    free_slot = std::find_if(table.begin(), table.end(), [](const Slot& s) { return s.owner == 0; });
  }
  if (free_slot == table.end()) free_slot = table.insert(table.end(), Slot{});
  if (!free_slot->context) free_slot->context.reset(EVP_MD_CTX_new());
  if (!free_slot->context || !StartDigest(free_slot->context.get())) {
    RuntimeLog().error("SHA-1 digest could not be started for the record at {:08X}", state.address());
    state->marker = 0;
    return;
  }
  free_slot->owner = state.address();
  state->marker = kShaStateMarker;
  state->context = static_cast<uint32_t>(free_slot - table.begin());
}
TITLE_ENTRY(XeCryptShaInit);

void XeCryptShaUpdateBody(GuestPtr<ShaState> state, GuestPtr<uint8_t> input, uint32_t size) {
  std::lock_guard guard(TableMutex());
  Slot* slot = RunningSlot(state);
  if (!slot) {
    RuntimeLog().error("SHA-1 update on the record at {:08X}, which holds no running digest", state.address());
    return;
  }
  if (size == 0) return;
  if (!input || !InGuestSpace(input.address(), size)) {
    RuntimeLog().error("SHA-1 update with {} bytes at {:08X}, outside guest memory", size, input.address());
    return;
  }
  EVP_DigestUpdate(slot->context.get(), input.get(), size);
}
TITLE_ENTRY(XeCryptShaUpdate);

void XeCryptShaFinalBody(GuestPtr<ShaState> state, GuestPtr<uint8_t> output, uint32_t size) {
  std::lock_guard guard(TableMutex());
  Slot* slot = RunningSlot(state);
  if (!slot) {
    RuntimeLog().error("SHA-1 final on the record at {:08X}, which holds no running digest", state.address());
    return;
  }
  uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const bool done = EVP_DigestFinal_ex(slot->context.get(), digest, &length) == 1 && length == kShaDigestSize;
  slot->owner = 0;  // the context stays allocated for the next digest
  state->marker = 0;
  state->context = 0;
  if (!done) {
    RuntimeLog().error("SHA-1 digest of the record at {:08X} could not be finished", state.address());
    return;
  }
  const uint32_t count = std::min(size, kShaDigestSize);
  if (count == 0) return;
  if (!output || !InGuestSpace(output.address(), count)) {
    RuntimeLog().error("SHA-1 final into {:08X}, outside guest memory", output.address());
    return;
  }
  std::memcpy(output.get(), digest, count);
}
TITLE_ENTRY(XeCryptShaFinal);

}  // namespace rex::kernel
