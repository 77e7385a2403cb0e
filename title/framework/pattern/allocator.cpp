#include "framework/pattern/allocator.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/framework_data.h"
#include "rex/crt.h"
#include "rex/image.h"
#include "rex/startup/startup.h"

namespace title::framework {

namespace {

const rex::image::SyntheticVtable kDefaultAllocatorVtable(
    "DefaultPatternEngineAllocator",
    PatternEngineAllocatorVt::ImageFor<DefaultPatternEngineAllocator>(
        PatternEngineAllocatorVt::Allocate.Bind(DefaultPatternEngineAllocatorAllocate),
        PatternEngineAllocatorVt::Reallocate.Bind(DefaultPatternEngineAllocatorReallocate),
        PatternEngineAllocatorVt::Release.Bind(DefaultPatternEngineAllocatorRelease),
        PatternEngineAllocatorVt::ReportError.Bind(DefaultPatternEngineAllocatorReportError)));
// The default allocator object (its vtable word is set at start-up), the word holding the installed
// allocator, and the buffer fatal reports are formatted in.
const rex::image::SyntheticData kDefaultAllocator(std::vector<uint8_t>(sizeof(DefaultPatternEngineAllocator)),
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

constexpr uint32_t kHeaderSize = sizeof(PatternEngineBlockHeader);

DefaultPatternEngineAllocatorPtr DefaultAllocator() { return kDefaultAllocator.As<DefaultPatternEngineAllocator>(); }
rex::GuestPtr<PatternEngineAllocatorPtr> InstalledAllocator() {
  return kInstalledAllocator.As<PatternEngineAllocatorPtr>();
}
rex::GuestPtr<char> MessageBuffer() { return kMessageBuffer.As<char>(); }

rex::GuestPtr<PatternEngineBlockHeader> HeaderOf(rex::GuestPtr<void> block) {
  return rex::GuestPtr<PatternEngineBlockHeader>(block.address() - kHeaderSize);
}
rex::GuestPtr<void> BlockAfter(rex::GuestPtr<PatternEngineBlockHeader> header) { return (header + 1).cast<void>(); }

}  // namespace

rex::GuestPtr<void> DefaultPatternEngineAllocatorAllocateBody(DefaultPatternEngineAllocatorPtr self, uint32_t size) {
  rex::GuestPtr<void> block(rex::crt::Malloc(size));
  if (!block) {
    std::snprintf(MessageBuffer().get(), kPatternEngineMessageBufferSize, "%s", data::kPatternEngineOutOfMemory);
    PatternEngineAllocatorVt::ReportError(self, MessageBuffer());
  }
  return block;
}
TITLE_ENTRY(DefaultPatternEngineAllocatorAllocate);

rex::GuestPtr<void> DefaultPatternEngineAllocatorReallocateBody(DefaultPatternEngineAllocatorPtr self,
                                                                rex::GuestPtr<void> block, uint32_t size) {
  rex::GuestPtr<void> fresh(rex::crt::Malloc(size));
  if (!fresh) {
    std::snprintf(MessageBuffer().get(), kPatternEngineMessageBufferSize, "%s", data::kPatternEngineOutOfMemory);
    PatternEngineAllocatorVt::ReportError(self, MessageBuffer());
    return nullptr;
  }
  if (block) {
    uint32_t old_size = rex::crt::CrtHeap().SizeOf(block.address());
    std::memcpy(fresh.get(), block.get(), old_size < size ? old_size : size);
    rex::crt::Free(block.address());
  }
  return fresh;
}
TITLE_ENTRY(DefaultPatternEngineAllocatorReallocate);

void DefaultPatternEngineAllocatorReleaseBody(DefaultPatternEngineAllocatorPtr, rex::GuestPtr<void> block) {
  if (block) rex::crt::Free(block.address());
}
TITLE_ENTRY(DefaultPatternEngineAllocatorRelease);

void DefaultPatternEngineAllocatorReportErrorBody(DefaultPatternEngineAllocatorPtr, rex::GuestPtr<char> text) {
  std::printf("%s\n", text ? text.get() : "");
  std::fflush(stdout);
  std::exit(EXIT_FAILURE);
}
TITLE_ENTRY(DefaultPatternEngineAllocatorReportError);

PatternEngineAllocatorPtr PatternEngineSetAllocatorBody(PatternEngineAllocatorPtr allocator) {
  PatternEngineAllocatorPtr previous = PatternEngineGetAllocator();
  *InstalledAllocator() = allocator ? allocator : DefaultAllocator();
  return previous;
}
TITLE_ENTRY(PatternEngineSetAllocator);

PatternEngineAllocatorPtr PatternEngineGetAllocatorBody() { return *InstalledAllocator(); }
TITLE_ENTRY(PatternEngineGetAllocator);

rex::GuestPtr<void> PatternEngineAllocBody(uint32_t size) {
  PatternEngineAllocatorPtr allocator = PatternEngineGetAllocator();
  auto header = PatternEngineAllocatorVt::Allocate(allocator, size + kHeaderSize).cast<PatternEngineBlockHeader>();
  if (!header) return nullptr;
  header->allocator = allocator;
  return BlockAfter(header);
}
TITLE_ENTRY(PatternEngineAlloc);

rex::GuestPtr<void> PatternEngineReallocBody(rex::GuestPtr<void> block, uint32_t size) {
  if (!block) return PatternEngineAlloc(size);
  rex::GuestPtr<PatternEngineBlockHeader> header = HeaderOf(block);
  PatternEngineAllocatorPtr allocator = header->allocator;
  auto moved = PatternEngineAllocatorVt::Reallocate(allocator, header.cast<void>(), size + kHeaderSize)
                   .cast<PatternEngineBlockHeader>();
  if (!moved) return nullptr;
  moved->allocator = allocator;
  return BlockAfter(moved);
}
TITLE_ENTRY(PatternEngineRealloc);

void PatternEngineFreeBody(rex::GuestPtr<void> block) {
  if (!block) return;
  rex::GuestPtr<PatternEngineBlockHeader> header = HeaderOf(block);
  PatternEngineAllocatorVt::Release(header->allocator, header.cast<void>());
}
TITLE_ENTRY(PatternEngineFree);

void PatternEngineLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(MessageBuffer().get(), kPatternEngineMessageBufferSize, format, args);
  va_end(args);
  std::string text(MessageBuffer().get());
  PatternEngineAllocatorVt::ReportError(PatternEngineGetAllocator(), MessageBuffer());
  throw PatternEngineFatal(text);
}

void PatternEngineInitAllocatorBody() {
  DefaultAllocator()->allocator.vtable = kDefaultAllocatorVtable.address();
  *InstalledAllocator() = DefaultAllocator();
}
TITLE_ENTRY(PatternEngineInitAllocator);

}  // namespace title::framework
