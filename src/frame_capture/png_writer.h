// Writing an RGB picture as a PNG file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace vesk {

// rgb holds width * height pixels of 3 bytes (red, green, blue), rows from the top without gaps.
// False when the file cannot be written; a partial file is removed.
bool WritePngRgb(const std::filesystem::path& path, uint32_t width, uint32_t height, std::span<const uint8_t> rgb);

}  // namespace vesk
