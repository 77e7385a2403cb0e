// Critical sections: recursive locks kept in 28-byte guest records that title objects embed. The record
// holds the lock's whole state in big-endian words; nothing of the host lives in guest memory. Waiting
// threads sleep on a host condition variable beside the records.
#pragma once

#include <cstdint>

#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace rex::kernel {

// The record. The first 16 bytes are a header the lock does not interpret beyond the marker word.
struct CriticalSection {
  be<uint32_t> marker;           // kCriticalSectionMarker once initialised
  be<uint32_t> spin_count;       // kept, not used
  Pad<8> reserved;               // zero
  be<int32_t> lock_count;        // -1 when free; entries held (recursion included) plus waiters, minus 1
  be<int32_t> recursion_count;   // entries of the owner not yet left
  be<uint32_t> owning_thread;    // thread id of the owner, 0 when free
};
GUEST_FIELD(CriticalSection, marker, 0);
GUEST_FIELD(CriticalSection, spin_count, 4);
GUEST_FIELD(CriticalSection, lock_count, 16);
GUEST_FIELD(CriticalSection, recursion_count, 20);
GUEST_FIELD(CriticalSection, owning_thread, 24);
GUEST_SIZE(CriticalSection, 28);

inline constexpr uint32_t kCriticalSectionMarker = 0x43534543;  // "CSEC"

TITLE_FUNCTION_AUTO(void, RtlInitializeCriticalSection, (GuestPtr<CriticalSection> section));
TITLE_FUNCTION_AUTO(uint32_t, RtlInitializeCriticalSectionAndSpinCount,
                    (GuestPtr<CriticalSection> section, uint32_t spin_count));
// Blocks while another thread owns it; the owner enters again at once.
TITLE_FUNCTION_AUTO(void, RtlEnterCriticalSection, (GuestPtr<CriticalSection> section));
// 1 when entered, 0 when another thread owns it.
TITLE_FUNCTION_AUTO(uint32_t, RtlTryEnterCriticalSection, (GuestPtr<CriticalSection> section));
// A leave by a thread that does not own the section is logged and changes nothing.
TITLE_FUNCTION_AUTO(void, RtlLeaveCriticalSection, (GuestPtr<CriticalSection> section));
TITLE_FUNCTION_AUTO(void, RtlDeleteCriticalSection, (GuestPtr<CriticalSection> section));

namespace detail {
void WakeCriticalSectionWaiters();
}  // namespace detail

}  // namespace rex::kernel
