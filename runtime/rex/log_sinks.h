// Adding and removing the sinks that every log category writes to. Included only where sinks are
// made (the program's kit overlays, tests that capture lines).
#pragma once

#include <spdlog/sinks/sink.h>

#include <memory>

namespace rex {

// Sinks shared by every category. The program adds its console and file sinks at start;
// tests add a capturing sink.
void AddLogSink(std::shared_ptr<spdlog::sinks::sink> sink);
void RemoveLogSink(const std::shared_ptr<spdlog::sinks::sink>& sink);
// Adds a sink that first gets the lines written before logging started (StartLogging), at the current
// level or above; then every line, as AddLogSink.
void AddLogSinkWithHeldLines(std::shared_ptr<spdlog::sinks::sink> sink);

// Back to the state at process start, for a test that runs the start-up again: no console or file
// sink, no held lines, and lines held until StartLogging.
void RestartLoggingForTesting();

}  // namespace rex
