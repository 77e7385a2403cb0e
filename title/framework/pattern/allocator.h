// Memory and fatal reports of the pattern engine and its lexer: one replaceable allocator object
// serves every engine and lexer and receives every fatal report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "rex/layout.h"
#include "rex/title_function.h"
#include "rex/virtual.h"

namespace title::framework {

// The buffer fatal reports are formatted in.
inline constexpr uint32_t kPatternEngineMessageBufferSize = 4096;

// A polymorphic guest object with no bodies of its own: an allocator class derived from it fills
// its interface (PatternEngineAllocatorVt below).
struct PatternEngineAllocator {
  rex::be<uint32_t> vtable;
};
GUEST_SIZE(PatternEngineAllocator, 4);

// Raised when an installed ReportError returns from a fatal report: the operation that hit the
// condition cannot go on (it would write past a table). It never leaves the engine or the lexer: each
// of their operations that can meet a fatal condition catches it (detail::StopOnFatal) and returns its
// failure result.
class PatternEngineFatal : public std::runtime_error {
 public:
  explicit PatternEngineFatal(const std::string& text) : std::runtime_error(text) {}
};

using PatternEngineAllocatorPtr = rex::GuestPtr<PatternEngineAllocator>;

// The allocator's operations: a block of size bytes (null when there is none), a block moved to
// size bytes (null when there is none; the old block stays), a block given back, and a fatal report.
#define PATTERN_ENGINE_ALLOCATOR_VIRTUALS(X)                                                        \
  X(0, Allocate, rex::GuestPtr<void>, (PatternEngineAllocatorPtr self, uint32_t size), REX_NO_BASE) \
  X(4, Reallocate, rex::GuestPtr<void>,                                                             \
    (PatternEngineAllocatorPtr self, rex::GuestPtr<void> block, uint32_t size), REX_NO_BASE)        \
  X(8, Release, void, (PatternEngineAllocatorPtr self, rex::GuestPtr<void> block), REX_NO_BASE)     \
  X(12, ReportError, void, (PatternEngineAllocatorPtr self, rex::GuestPtr<char> text), REX_NO_BASE)
REX_VIRTUAL_INTERFACE(PatternEngineAllocatorVt, 4, PATTERN_ENGINE_ALLOCATOR_VIRTUALS);

// The allocator installed when no other is: the C-runtime heap; its report prints the text and ends
// the program.
struct DefaultPatternEngineAllocator {
  using GuestBase = PatternEngineAllocator;
  PatternEngineAllocator allocator;
};
GUEST_SIZE(DefaultPatternEngineAllocator, 4);
using DefaultPatternEngineAllocatorPtr = rex::GuestPtr<DefaultPatternEngineAllocator>;

// Every block the engine hands out follows this header, which names the allocator that made it.
struct PatternEngineBlockHeader {
  PatternEngineAllocatorPtr allocator;
};
GUEST_SIZE(PatternEngineBlockHeader, 4);

// The default allocator's operations, its vtable's slots.
TITLE_FUNCTION_AUTO(rex::GuestPtr<void>, DefaultPatternEngineAllocatorAllocate,
                    (DefaultPatternEngineAllocatorPtr self, uint32_t size));
TITLE_FUNCTION_AUTO(rex::GuestPtr<void>, DefaultPatternEngineAllocatorReallocate,
                    (DefaultPatternEngineAllocatorPtr self, rex::GuestPtr<void> block, uint32_t size));
TITLE_FUNCTION_AUTO(void, DefaultPatternEngineAllocatorRelease,
                    (DefaultPatternEngineAllocatorPtr self, rex::GuestPtr<void> block));
TITLE_FUNCTION_AUTO(void, DefaultPatternEngineAllocatorReportError,
                    (DefaultPatternEngineAllocatorPtr self, rex::GuestPtr<char> text));

// Installs an allocator (null installs the default one); returns the one installed before.
TITLE_FUNCTION_AUTO(PatternEngineAllocatorPtr, PatternEngineSetAllocator, (PatternEngineAllocatorPtr allocator));
TITLE_FUNCTION_AUTO(PatternEngineAllocatorPtr, PatternEngineGetAllocator, ());
// Blocks of raw memory, each behind a PatternEngineBlockHeader; null when the allocator gives nothing.
TITLE_FUNCTION_AUTO(rex::GuestPtr<void>, PatternEngineAlloc, (uint32_t size));
TITLE_FUNCTION_AUTO(rex::GuestPtr<void>, PatternEngineRealloc, (rex::GuestPtr<void> block, uint32_t size));
TITLE_FUNCTION_AUTO(void, PatternEngineFree, (rex::GuestPtr<void> block));

// Formats a fatal report (printf rules, cut to the 4,096-byte message buffer) and hands it to the
// installed allocator's ReportError. Does not return: when ReportError returns, PatternEngineFatal
// is thrown.
[[noreturn]] void PatternEngineLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Start-up of the process-wide allocator state: gives the default allocator object its vtable and
// installs it. Run by the start-up list.
TITLE_FUNCTION_AUTO(void, PatternEngineInitAllocator, ());

namespace detail {

// PatternEngineAlloc and PatternEngineFree for the engine's and the lexer's own records: count
// records of T (a guest layout, so sizeof(T) is its guest size).
template <typename T>
rex::GuestPtr<T> AllocateRecords(uint32_t count = 1) {
  return PatternEngineAlloc(count * static_cast<uint32_t>(sizeof(T))).template cast<T>();
}
template <typename T>
void FreeRecords(rex::GuestPtr<T> records) {
  PatternEngineFree(records.template cast<void>());
}

// Runs the body of an engine or lexer operation. When a fatal report's ReportError returns, the
// operation ends with `failure`, and the report's text goes to error_text (size bytes, when given).
template <typename R, typename Body>
R StopOnFatal(R failure, char* error_text, size_t size, Body&& body) {
  try {
    return body();
  } catch (const PatternEngineFatal& fatal) {
    if (error_text != nullptr && size > 0) std::snprintf(error_text, size, "%s", fatal.what());
    return failure;
  }
}

}  // namespace detail

}  // namespace title::framework
