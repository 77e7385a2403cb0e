#include "framework/pattern/allocator.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/framework_data.h"
#include "rex/calls.h"
#include "rex/crt.h"
#include "rex/image.h"
#include "rex/startup/startup.h"

namespace title::framework {

namespace {

const rex::image::SyntheticVtable kDefaultAllocatorVtable(
    "DefaultPatternEngineAllocator",
    {DefaultPatternEngineAllocatorAllocate.address(), DefaultPatternEngineAllocatorReallocate.address(),
     DefaultPatternEngineAllocatorRelease.address(), DefaultPatternEngineAllocatorReportError.address()});
// The default allocator object (its vtable word is set at start-up), the word holding the installed
// allocator, and the buffer fatal reports are formatted in.
const rex::image::SyntheticData kDefaultAllocator(std::vector<uint8_t>(sizeof(PatternEngineAllocator)),
                                                  "PatternEngineDefaultAllocator");
const rex::image::SyntheticData kInstalledAllocator(rex::image::Words({0}), "PatternEngineInstalledAllocator");
const rex::image::SyntheticData kMessageBuffer(std::vector<uint8_t>(kPatternEngineMessageBufferSize),
                                               "PatternEngineMessageBuffer");

// Adds the allocator's initialiser to the start-up list when the program starts.
struct InitialiserRegistrar {
  InitialiserRegistrar() {
    rex::startup::AddInitialiser(rex::startup::InitGroup::kFramework, PatternEngineInitAllocator);
  }
};
const InitialiserRegistrar g_initialiser_registrar;

}  // namespace

uint32_t DefaultPatternEngineAllocatorAllocateBody(uint32_t self, uint32_t size) {
  uint32_t block = rex::crt::Malloc(size);
  if (block == 0) {
    std::snprintf(rex::GuestToHost<char>(kMessageBuffer.address()), kPatternEngineMessageBufferSize, "%s",
                  data::kPatternEngineOutOfMemory);
    rex::CallVirtual<void>(self, kAllocatorReportErrorSlot, rex::GuestPtr<char>(kMessageBuffer.address()));
  }
  return block;
}

uint32_t DefaultPatternEngineAllocatorReallocateBody(uint32_t self, uint32_t block, uint32_t size) {
  uint32_t fresh = rex::crt::Malloc(size);
  if (fresh == 0) {
    std::snprintf(rex::GuestToHost<char>(kMessageBuffer.address()), kPatternEngineMessageBufferSize, "%s",
                  data::kPatternEngineOutOfMemory);
    rex::CallVirtual<void>(self, kAllocatorReportErrorSlot, rex::GuestPtr<char>(kMessageBuffer.address()));
    return 0;
  }
  if (block) {
    uint32_t old_size = rex::crt::CrtHeap().SizeOf(block);
    std::memcpy(rex::GuestToHost(fresh), rex::GuestToHost(block), old_size < size ? old_size : size);
    rex::crt::Free(block);
  }
  return fresh;
}

void DefaultPatternEngineAllocatorReleaseBody(uint32_t, uint32_t block) {
  if (block) rex::crt::Free(block);
}

void DefaultPatternEngineAllocatorReportErrorBody(uint32_t, rex::GuestPtr<char> text) {
  std::printf("%s\n", text ? text.get() : "");
  std::fflush(stdout);
  std::exit(EXIT_FAILURE);
}

uint32_t PatternEngineSetAllocatorBody(uint32_t allocator) {
  uint32_t previous = PatternEngineGetAllocator();
  rex::Store<uint32_t>(kInstalledAllocator.address(), allocator ? allocator : kDefaultAllocator.address());
  return previous;
}

uint32_t PatternEngineGetAllocatorBody() { return rex::Load<uint32_t>(kInstalledAllocator.address()); }

uint32_t PatternEngineAllocBody(uint32_t size) {
  uint32_t allocator = PatternEngineGetAllocator();
  uint32_t block = rex::CallVirtual<uint32_t>(allocator, kAllocatorAllocateSlot, size + 4);
  if (block == 0) return 0;
  rex::Store<uint32_t>(block, allocator);
  return block + 4;
}

uint32_t PatternEngineReallocBody(uint32_t block, uint32_t size) {
  if (block == 0) return PatternEngineAlloc(size);
  uint32_t header = block - 4;
  uint32_t allocator = rex::Load<uint32_t>(header);
  uint32_t moved = rex::CallVirtual<uint32_t>(allocator, kAllocatorReallocateSlot, header, size + 4);
  if (moved == 0) return 0;
  rex::Store<uint32_t>(moved, allocator);
  return moved + 4;
}

void PatternEngineFreeBody(uint32_t block) {
  if (block == 0) return;
  uint32_t header = block - 4;
  rex::CallVirtual<void>(rex::Load<uint32_t>(header), kAllocatorReleaseSlot, header);
}

void PatternEngineLog(const char* format, ...) {
  char* buffer = rex::GuestToHost<char>(kMessageBuffer.address());
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, kPatternEngineMessageBufferSize, format, args);
  va_end(args);
  std::string text(buffer);
  rex::CallVirtual<void>(PatternEngineGetAllocator(), kAllocatorReportErrorSlot,
                         rex::GuestPtr<char>(kMessageBuffer.address()));
  throw PatternEngineFatal(text);
}

void PatternEngineInitAllocatorBody() {
  rex::Store<uint32_t>(kDefaultAllocator.address(), kDefaultAllocatorVtable.address());
  rex::Store<uint32_t>(kInstalledAllocator.address(), kDefaultAllocator.address());
}

}  // namespace title::framework
