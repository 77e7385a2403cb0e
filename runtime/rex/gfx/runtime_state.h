// What the graphics runtime keeps on the host beside the guest records: the back end of each device,
// and per resource its kind, shader role, decoded declaration and decoded block texels. Internal to
// the runtime's entries.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "rex/gfx/backend.h"
#include "rex/gfx/device.h"
#include "rex/gfx/texture.h"

namespace rex::gfx::detail {

struct HostResource {
  ResourceKind kind = ResourceKind::kTexture;
  bool title_header = false;  // a header the title allocated and set up: never freed here
  bool cleaned_up = false;    // a title header after GfxDeviceHelper4e30: forgotten once its count is 0
  PixelShaderRole pixel_role = PixelShaderRole::kNone;
  VertexShaderRole vertex_role = VertexShaderRole::kNone;
  std::vector<VertexElement> elements;  // a declaration's
  std::vector<uint32_t> decoded;        // a block texture's host copy (kHostArgb), empty until first use
  bool written = false;                 // a resolve wrote its texels, or a present found them not all zero
};

// What the present family keeps per device.
struct PresentState {
  bool suspended = false;         // between GfxDeviceSuspend and GfxDeviceResume
  std::thread::id owner;          // the thread of the last GfxAcquireThreadOwnership (none before)
  uint32_t front_texture = 0;     // GfxResolveAndPresent's own front texture, made at its first call
};

struct RuntimeState {
  std::recursive_mutex mutex;
  std::map<uint32_t, HostResource> resources;              // by header address
  std::map<uint32_t, std::unique_ptr<Backend>> backends;   // by Device::backend_index
  std::map<uint32_t, uint32_t> devices;                    // device address -> backend index
  std::map<uint32_t, PresentState> present;                // by device address
  uint32_t next_backend = 1;
  std::set<std::string> logged_once;
};

RuntimeState& State();
// True when bytes bytes from a guest address stay inside the 4 GiB guest space: a range that a guest
// count or size would carry past its end is refused before anything reads it.
inline bool FitsGuestSpace(uint32_t address, uint64_t bytes) { return uint64_t{address} + bytes <= (uint64_t{1} << 32); }
// True the first time a key is given (since the last reset): for conditions logged once.
bool FirstTime(const std::string& key);

// The live resource at an address, of any kind when kind is not given; null otherwise.
HostResource* FindResource(uint32_t address, std::optional<ResourceKind> kind = std::nullopt);

struct FormatInfo {
  PixelFormat pixel;
  uint32_t bytes_per_texel;  // per block for the block format
  bool block;                // 4×4 blocks
};
std::optional<FormatInfo> LookUpFormat(uint32_t code);
// Rows of 32-bit and alpha texels start a multiple of this many bytes apart.
inline constexpr uint32_t kRowAlignment = 256;
uint32_t DefaultPitch(const FormatInfo& format, uint32_t width);
// Rows of level 0 in memory (block rows for the block format).
uint32_t StoredRows(const FormatInfo& format, uint32_t height);

// Decodes DXT5 blocks (rows pitch bytes apart) into width × height host ARGB texels.
void DecodeDxt5(const uint8_t* blocks, uint32_t pitch, uint32_t width, uint32_t height, uint32_t* out);

// The texels of a texture or surface as a back end reads them (decoding a block texture on first use);
// empty for anything else.
ImageView ViewOf(uint32_t resource);

// Takes a reference on a resource to bind and drops one on the resource it replaces.
void RebindWord(be<uint32_t>& slot, uint32_t resource);
template <typename T>
void Rebind(GuestPtr<T>& slot, uint32_t resource) {
  RebindWord(slot.addr, resource);
}

}  // namespace rex::gfx::detail
