// The framework's stopwatch (milliseconds). The layout is complete.
#pragma once

#include <cstdint>

#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace title::framework {

using rex::be;
using rex::GuestPtr;
using rex::Pad;

struct PerfTimer {
  be<uint64_t> startCounter;  // the performance counter at the start
  be<double> duration;        // milliseconds, as last computed
  uint8_t running;
  Pad<7> pad17;
};
GUEST_FIELD(PerfTimer, startCounter, 0);
GUEST_FIELD(PerfTimer, duration, 8);
GUEST_FIELD(PerfTimer, running, 16);
GUEST_SIZE(PerfTimer, 24);

TITLE_IMPORT(0x824B7CB0, GuestPtr<PerfTimer>, PerfTimerConstruct, (GuestPtr<PerfTimer> timer));
TITLE_IMPORT(0x824B7D38, void, PerfTimerStart, (GuestPtr<PerfTimer> timer));
TITLE_IMPORT(0x824B7D48, void, PerfTimerStop, (GuestPtr<PerfTimer> timer));
TITLE_IMPORT(0x824B7D88, double, PerfTimerGetDuration, (GuestPtr<PerfTimer> timer));

}  // namespace title::framework
