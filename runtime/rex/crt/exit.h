// Ending the program from title code: the C runtime's exit.
#pragma once

#include <cstdint>

#include "rex/title_function.h"

namespace rex::crt {

// Runs the exit list (rex::startup, last registered first), then leaves as XLaunchNewImage does: the
// program ends with exit code 0 and the status is logged. On a guest thread it does not return (the
// thread waits until the kernel ends it); elsewhere it returns once the exit is requested. An exit
// function that calls Exit again runs what is left of the list (nothing runs twice) and leaves.
TITLE_FUNCTION_AUTO(void, Exit, (int32_t status));

}  // namespace rex::crt
