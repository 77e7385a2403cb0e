// The renderer's diagnostic report and the framework's nesting counter.
#pragma once

#include <cstdint>

#include "rex/title_function.h"

namespace title::framework {

// Writes a time-stamped report.
TITLE_IMPORT(0x824AAD48, void, DiagnosticReportWrite, ());
// Steps the framework's nesting counter: up by one when decrement is 0, else down by one while above 0.
TITLE_IMPORT(0x837FEF80, void, AppCounterStep, (uint32_t decrement));

}  // namespace title::framework
