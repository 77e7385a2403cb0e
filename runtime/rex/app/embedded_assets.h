// Assets compiled into the program (icons, images), registered by name at static initialisation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace rex {

struct EmbeddedAsset {
  std::string_view name;
  std::span<const uint8_t> bytes;
};

// The assets must outlive the program (static arrays). A later asset of the same name wins.
void RegisterEmbeddedAssets(std::span<const EmbeddedAsset> assets);
std::optional<std::span<const uint8_t>> FindEmbeddedMetadataAsset(std::string_view name);

}  // namespace rex
