// Compares a picture with a golden PNG under tests/data/golden/.
//
// Pixels match when no channel (red, green, blue, alpha) differs by more than the tolerance; the picture
// matches when the share of pixels that do not is at most the allowed share. On a mismatch the actual
// picture and a difference image (differing pixels red over a dimmed copy of the golden) are written
// under the build folder and their paths are part of the failure message. With the environment variable
// VESK_UPDATE_GOLDENS set to 1, the golden is written (or rewritten) from the picture and the check passes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "rex/gfx/backend.h"

namespace rex::test {

// Pixels as red, green, blue, alpha bytes, row after row.
struct RgbaImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;

  // The texels of a view (any colour format; alpha-8 reads as white with its alpha).
  static RgbaImage From(const rex::gfx::ImageView& view);
  const uint8_t* At(uint32_t x, uint32_t y) const { return pixels.data() + (size_t{y} * width + x) * 4; }
};

struct GoldenTolerance {
  int channel = 1;                // largest difference of one channel that still matches
  double differing_share = 0.0;   // share of pixels (0..1) allowed to exceed it
};

// Reads an 8-bit RGBA (or RGB, grey) PNG; false when it cannot be read.
bool ReadPng(const std::filesystem::path& path, RgbaImage& image, std::string* error = nullptr);
// Writes an 8-bit RGBA PNG (folders are created); false on failure.
bool WritePng(const std::filesystem::path& path, const RgbaImage& image);

// name: the golden's file name without the extension ("frame_modes" for tests/data/golden/frame_modes.png).
::testing::AssertionResult MatchesGolden(const std::string& name, const RgbaImage& actual,
                                         GoldenTolerance tolerance = {});
::testing::AssertionResult MatchesGolden(const std::string& name, const rex::gfx::ImageView& actual,
                                         GoldenTolerance tolerance = {});

std::filesystem::path GoldenDirectory();
std::filesystem::path GoldenOutputDirectory();

}  // namespace rex::test
