#include "rex/crt.h"

#include <atomic>

#include "rex/calls.h"
#include "rex/log.h"
#include "rex/memory.h"

namespace rex::crt {
namespace {
std::atomic<uint32_t> g_new_handler{0};

void Release(uint32_t block, const char* what) {
  if (block == 0) return;
  if (!CrtHeap().Free(block)) RuntimeLog().error("{} of {:08X}, which is not a live heap block", what, block);
}
}  // namespace

GuestHeap& CrtHeap() {
  static auto* heap = new GuestHeap("crt", guest_map::kHeapBase, guest_map::kHeapEnd);
  return *heap;
}

uint32_t SetNewHandler(uint32_t handler) { return g_new_handler.exchange(handler); }

uint32_t OperatorNewBody(uint32_t size) {
  for (;;) {
    if (uint32_t block = Malloc(size)) return block;
    uint32_t handler = g_new_handler.load();
    if (handler == 0 || CallIndirect<int32_t>(handler, size) == 0) throw GuestBadAlloc();
  }
}
TITLE_ENTRY(OperatorNew);

void OperatorDeleteBody(uint32_t block) { Release(block, "OperatorDelete"); }
TITLE_ENTRY(OperatorDelete);

uint32_t OperatorNewArrayBody(uint32_t size) { return OperatorNew(size); }
TITLE_ENTRY(OperatorNewArray);

void OperatorDeleteArrayBody(uint32_t block) { OperatorDelete(block); }
TITLE_ENTRY(OperatorDeleteArray);

uint32_t MallocBody(uint32_t size) { return CrtHeap().Allocate(size); }
TITLE_ENTRY(Malloc);

void FreeBody(uint32_t block) { Release(block, "Free"); }
TITLE_ENTRY(Free);

}  // namespace rex::crt
