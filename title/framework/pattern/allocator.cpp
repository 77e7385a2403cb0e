#include "framework/pattern/allocator.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/guest_data.h"
#include "framework/pattern/pattern_data.h"
#include "framework/pattern/pattern_globals.h"
#include "rex/calls.h"
#include "rex/crt.h"

namespace title {

namespace pattern_globals {
Addresses& Get() {
  static Addresses addresses;
  return addresses;
}
}  // namespace pattern_globals

using pattern_globals::Get;

uint32_t DefaultPatternEngineAllocatorAllocateBody(uint32_t self, uint32_t size) {
  uint32_t block = rex::crt::Malloc(size);
  if (block == 0) {
    std::snprintf(rex::GuestToHost<char>(Get().message_buffer), pattern_data::kMessageBufferSize, "%s",
                  pattern_data::kOutOfMemory);
    rex::CallVirtual<void>(self, kAllocatorReportErrorSlot, rex::GuestPtr<char>(Get().message_buffer));
  }
  return block;
}

uint32_t DefaultPatternEngineAllocatorReallocateBody(uint32_t self, uint32_t block, uint32_t size) {
  uint32_t fresh = rex::crt::Malloc(size);
  if (fresh == 0) {
    std::snprintf(rex::GuestToHost<char>(Get().message_buffer), pattern_data::kMessageBufferSize, "%s",
                  pattern_data::kOutOfMemory);
    rex::CallVirtual<void>(self, kAllocatorReportErrorSlot, rex::GuestPtr<char>(Get().message_buffer));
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
  Get().installed_allocator = allocator ? allocator : Get().default_allocator;
  return previous;
}

uint32_t PatternEngineGetAllocatorBody() { return Get().installed_allocator; }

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
  char* buffer = rex::GuestToHost<char>(Get().message_buffer);
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, pattern_data::kMessageBufferSize, format, args);
  va_end(args);
  std::string text(buffer);
  rex::CallVirtual<void>(PatternEngineGetAllocator(), kAllocatorReportErrorSlot, rex::GuestPtr<char>(Get().message_buffer));
  throw PatternEngineFatal(text);
}

void PatternEngineInstallGlobals() {
  auto& g = Get();
  uint32_t vtable = PlaceGuestVtable({DefaultPatternEngineAllocatorAllocate.address(),
                                      DefaultPatternEngineAllocatorReallocate.address(),
                                      DefaultPatternEngineAllocatorRelease.address(),
                                      DefaultPatternEngineAllocatorReportError.address()});
  g.default_allocator = rex::crt::OperatorNew(sizeof(PatternEngineAllocator));
  rex::Store<uint32_t>(g.default_allocator, vtable);
  g.installed_allocator = g.default_allocator;
  g.message_buffer = rex::crt::OperatorNew(pattern_data::kMessageBufferSize);
  std::memset(rex::GuestToHost(g.message_buffer), 0, pattern_data::kMessageBufferSize);
  g.end_text = PlaceGuestText(pattern_data::kEndDisplayText);  // the empty text is its terminator
  pattern_globals::InstallLexerVtable();
  pattern_globals::InstallEngineVtables();
}

}  // namespace title
