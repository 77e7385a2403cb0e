// The title's command line: options as name=value pairs separated by blanks, double quotes around text
// that holds blanks. Each pair goes to the application's option handler, which switches demo recording
// and playback and a few flags.
#pragma once

#include <cstdint>

#include "app/app_base.h"
#include "rex/containers/string.h"
#include "rex/title_function.h"

namespace title::app {

// The parser and the option handler are reached through the function table, so an application that
// replaces them installs an override at their addresses.
// (AppBaseReadCommandLine, which reads the program's command line and hands the rest to the parser, is
// declared with the application's vtable in app_base.h.)
TITLE_FUNCTION_AUTO(void, AppBaseParseCommandLine, (GuestPtr<AppBase> app, GuestPtr<StlString> text));
// Acts on one option; an unknown name is reported and ends the start-up (AppFatalError).
TITLE_FUNCTION_AUTO(void, AppBaseHandleCommandLineParam,
                    (GuestPtr<AppBase> app, GuestPtr<StlString> name, GuestPtr<StlString> value));

}  // namespace title::app
