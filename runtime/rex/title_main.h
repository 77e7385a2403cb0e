// The title's main thread: it runs the start-up list, calls the program main, runs the exit list and
// ends with main's result.
#pragma once

#include <cstdint>

#include "rex/title_function.h"

namespace rex {

// The main thread's start routine; program_main is the guest address of the program main (a title
// function taking no arguments and returning its exit code).
TITLE_FUNCTION_AUTO(int32_t, TitleMainThread, (uint32_t program_main));

// The program main until the game's own exists: logs that it ran and returns 0.
TITLE_FUNCTION_AUTO(int32_t, EmptyProgramMain, ());

// Creates the main thread suspended, with the stack size given (0: the default); returns its handle,
// 0 on failure. The caller resumes it when the host is ready.
uint32_t CreateTitleMainThread(uint32_t program_main, uint32_t stack_size = 0);

// Creates, resumes and waits for the main thread; returns its exit code (0xFFFFFFFF when it could not
// start or ended by an exception, which is logged).
uint32_t RunTitleMainThread(uint32_t program_main, uint32_t stack_size = 0);

}  // namespace rex
