// The console's system-layer entries the title calls that have no other home: the console's language
// and region numbers, the debug trace, leaving the title, the start of the system's worker service, the
// program's command line and the module loader.
#pragma once

#include <cstdint>
#include <functional>

#include "rex/memory.h"
#include "rex/title_function.h"

namespace rex::platform {

// The console settings the title reads at start. The region is one for which the title picks its
// ordinary data for the language.
inline constexpr int32_t kConsoleLanguage = 1;
inline constexpr int32_t kConsoleRegion = 1;

// The console's language and region numbers (kConsoleLanguage, kConsoleRegion).
TITLE_FUNCTION(0x826163F0, int32_t, XGetLanguage, ());
TITLE_FUNCTION(0x826161F0, int32_t, XGetRegion, ());
// A named value for the debug trace (name: a C text, null for none): one trace line of the category
// "title trace".
TITLE_FUNCTION_AUTO(void, SysDebugPrint, (float value, GuestPtr<char> name));
// Starts the system's worker service the title's start-up asks for; 0 (nothing to start here).
TITLE_FUNCTION(0x822CB318, int32_t, SysStartWorkerService, (uint32_t options));
// Leaves the title for the image at path (a C text) as the host's quit does: the window closes and the
// program ends with exit code 0. The call does not return: the calling guest thread waits until the
// kernel ends it. Called outside a guest thread, it returns once the exit is requested.
TITLE_FUNCTION(0x822CA170, void, XLaunchNewImage, (GuestPtr<char> path, uint32_t flags));
// What XLaunchNewImage does once it has logged where the title goes: the same end for every way the
// title leaves (the C runtime's exit too).
void LeaveTitle();

// What leaving the title does: the application installs the host's quit here (on the UI thread's queue).
// Without one, leaving the title is only logged. Returns the previous handler.
using TitleExitHandler = std::function<void()>;
TitleExitHandler SetTitleExitHandler(TitleExitHandler handler);

// The program's command line: a C text; the first word is the program name.
TITLE_IMPORT(0x837FE670, GuestPtr<char>, GetCommandLine, ());
// The module loader: a module handle (0 when the module cannot be loaded), an entry's guest address by
// name (0 when missing), unloading.
TITLE_IMPORT(0x837FEA90, uint32_t, LoadLibraryA, (GuestPtr<char> name));
TITLE_IMPORT(0x837FEA94, uint32_t, GetProcAddress, (uint32_t module, GuestPtr<char> name));
TITLE_IMPORT(0x837FEA98, uint32_t, FreeLibrary, (uint32_t module));

}  // namespace rex::platform
