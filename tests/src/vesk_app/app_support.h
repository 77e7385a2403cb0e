// Shared pieces of the host shell's tests: a temporary folder, captured log lines, settings that a test
// changes and gets back, and a headless UI thread.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "rex/cvar/cvar.h"
#include "support/log_capture.h"

namespace vesk::test {

inline std::filesystem::path MakeTempFolder(const std::string& stem) {
  auto base = std::filesystem::temp_directory_path();
  for (int i = 0;; ++i) {
    auto path = base / (stem + "-" + std::to_string(::getpid()) + "-" + std::to_string(i));
    if (std::filesystem::create_directory(path)) return path;
  }
}

inline void WriteStubImage(const std::filesystem::path& path) {
  std::ofstream(path, std::ios::binary) << std::string("XEX2\0\0\0\0", 8);
}

// Sets settings for one test and puts the old values back.
class SettingsScope {
 public:
  void Set(const std::string& name, const std::string& value) {
    if (!saved_.count(name)) saved_[name] = rex::cvar::GetFlagText(name).value_or("");
    EXPECT_TRUE(rex::cvar::SetFlagByName(name, value)) << name;
  }
  ~SettingsScope() {
    for (auto& [name, value] : saved_) rex::cvar::SetFlagByName(name, value);
  }

 private:
  std::map<std::string, std::string> saved_;
};

using rex::test::LogCapture;

inline void UseHeadlessSdl() {
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
}

}  // namespace vesk::test
