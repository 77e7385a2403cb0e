#include "rex/app/embedded_assets.h"

#include <map>
#include <mutex>
#include <string>

namespace rex {
namespace {

struct Assets {
  std::mutex mutex;
  std::map<std::string, std::span<const uint8_t>, std::less<>> by_name;
};

Assets& GetAssets() {
  static Assets* assets = new Assets();
  return *assets;
}

}  // namespace

void RegisterEmbeddedAssets(std::span<const EmbeddedAsset> assets) {
  Assets& a = GetAssets();
  std::lock_guard lock(a.mutex);
  for (const EmbeddedAsset& asset : assets) a.by_name[std::string(asset.name)] = asset.bytes;
}

std::optional<std::span<const uint8_t>> FindEmbeddedMetadataAsset(std::string_view name) {
  Assets& a = GetAssets();
  std::lock_guard lock(a.mutex);
  auto it = a.by_name.find(name);
  if (it == a.by_name.end()) return std::nullopt;
  return it->second;
}

}  // namespace rex
