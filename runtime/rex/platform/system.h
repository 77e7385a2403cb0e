// The console's system-layer entries the title calls that have no other home yet: the console's locale
// and language numbers, the debug trace, the program's command line and the module loader.
#pragma once

#include <cstdint>

#include "rex/memory.h"
#include "rex/title_function.h"

namespace rex::platform {

// The console locale and language numbers that the application stores at its construction.
TITLE_IMPORT(0x826163F0, int32_t, XGetLocale, ());
TITLE_IMPORT(0x826161F0, int32_t, XGetLanguage, ());
// A named value for the debugger's trace (name: guest address of a C text).
TITLE_IMPORT(0x837FE044, void, SysDebugPrint, (float value, GuestPtr<char> name));
// The program's command line: a C text; the first word is the program name.
TITLE_IMPORT(0x837FE670, GuestPtr<char>, GetCommandLine, ());
// The module loader: a module handle (0 when the module cannot be loaded), an entry's guest address by
// name (0 when missing), unloading.
TITLE_IMPORT(0x837FEA90, uint32_t, LoadLibraryA, (GuestPtr<char> name));
TITLE_IMPORT(0x837FEA94, uint32_t, GetProcAddress, (uint32_t module, GuestPtr<char> name));
TITLE_IMPORT(0x837FEA98, uint32_t, FreeLibrary, (uint32_t module));

}  // namespace rex::platform
