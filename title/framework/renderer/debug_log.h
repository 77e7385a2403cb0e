// The renderer's diagnostic report.
#pragma once

#include "rex/title_function.h"

namespace title::framework {

// Writes a time-stamped report.
TITLE_IMPORT(0x824AAD48, void, DiagnosticReportWrite, ());

}  // namespace title::framework
