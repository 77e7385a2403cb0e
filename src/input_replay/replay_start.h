// Starting the input replay: when the replay path setting names a file, its loader runs on a worker
// thread from start-up until the replay is over or the program stops it.
#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

namespace vesk {

// The value of vesk_input_replay: the setting's parse accessor stores a text (always valid), its read
// accessor returns a copy.
void SetInputReplayPath(std::string_view path);
std::string InputReplayPath();

// The loader's body: runs the replay of the file at path until it is over or stop is requested.
using InputReplayLoader = std::function<void(std::stop_token stop, std::string path)>;

// Starts loader with a copy of the stored path; an empty thread when the path is empty. Destroying
// the thread requests stop and joins it.
std::jthread StartInputReplay(const InputReplayLoader& loader);

}  // namespace vesk
