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

}  // namespace rex
