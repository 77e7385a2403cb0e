// The registries of memory images and of shared images, both guarded by the display's critical section.
#include <string>

#include "app/app_base.h"
#include "app/app_internal.h"
#include "app/platform_display.h"
#include "framework/images/memory_image.h"
#include "framework/images/texture_image.h"
#include "rex/atomic.h"
#include "rex/calls.h"
#include "rex/containers/map.h"
#include "rex/containers/string.h"
#include "rex/crt.h"
#include "rex/kernel/critical_section.h"

namespace title::app {

using namespace framework;
using detail::PointerTo;
using rex::Load;
using rex::Store;

namespace {

const rex::stl::MapNodeLayout& kImages = detail::kImageSetLayout;
const rex::stl::MapNodeLayout& kShared = detail::kSharedImageLayout;

// The display's critical section for the length of a scope (none before the display exists, when no
// other thread can be using the registries yet).
class RegistryLock {
 public:
  explicit RegistryLock(GuestPtr<AppBase> app)
      : section_(app->display ? PointerTo(app->display->lock) : GuestPtr<rex::kernel::CriticalSection>(nullptr)) {
    if (section_) rex::kernel::RtlEnterCriticalSection(section_);
  }
  ~RegistryLock() {
    if (section_) rex::kernel::RtlLeaveCriticalSection(section_);
  }
  RegistryLock(const RegistryLock&) = delete;
  RegistryLock& operator=(const RegistryLock&) = delete;

 private:
  GuestPtr<rex::kernel::CriticalSection> section_;
};

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Orders (name, variant) keys by the name, then by the variant, bytewise.
rex::stl::MapKeyCompare PairKey(const std::string& name, const std::string& variant) {
  return [name, variant](uint32_t key) {
    std::string have_name = rex::stl::Read(GuestPtr<StlString>(key));
    if (int c = name.compare(have_name); c != 0) return c < 0 ? -1 : 1;
    std::string have_variant = rex::stl::Read(GuestPtr<StlString>(key + sizeof(StlString)));
    if (int c = variant.compare(have_variant); c != 0) return c < 0 ? -1 : 1;
    return 0;
  };
}

}  // namespace

void AppBaseAddMemoryImageBody(GuestPtr<AppBase> app, GuestPtr<MemoryImage> image) {
  RegistryLock lock(app);
  rex::stl::MapInsertScalar<uint32_t, uint8_t>(PointerTo(app->memoryImages), image.address(), 0);
}

void AppBaseRemoveMemoryImageBody(GuestPtr<AppBase> app, GuestPtr<MemoryImage> image) {
  RegistryLock lock(app);
  rex::stl::MapEraseKey(PointerTo(app->memoryImages), kImages, rex::stl::ScalarKey<uint32_t>(image.address()));
  // The render device drops the image's textures (it takes the same, re-entrant, lock inside).
  if (app->display) PlatformDisplayReleaseImageData(app->display, image);
}

SharedImageRef AppBaseGetSharedImageBody(GuestPtr<AppBase> app, GuestPtr<StlString> name, GuestPtr<StlString> variant,
                                         GuestPtr<uint8_t> created) {
  using namespace rex::stl;
  const std::string caller_name = Read(name);
  const std::string upper_name = Upper(caller_name);
  const std::string upper_variant = Upper(Read(variant));
  SharedImageRef result{};
  GuestPtr<SharedImageRecord> record = nullptr;
  bool inserted = false;
  {
    RegistryLock lock(app);
    auto make_entry = [&](uint32_t node) {
      const uint32_t key = MapKey(kShared, node);
      Construct(GuestPtr<StlString>(key));
      Assign(GuestPtr<StlString>(key), upper_name);
      Construct(GuestPtr<StlString>(key + sizeof(StlString)));
      Assign(GuestPtr<StlString>(key + sizeof(StlString)), upper_variant);
      *GuestPtr<SharedImageRecord>(MapValue(kShared, node)) = SharedImageRecord{nullptr, 0};
    };
    MapInsertResult entry =
        MapInsert(PointerTo(app->sharedImages), kShared, PairKey(upper_name, upper_variant), make_entry);
    record = GuestPtr<SharedImageRecord>(MapValue(kShared, entry.node));
    inserted = entry.inserted;
    result.shared = record;
    rex::AtomicIncrementBE(*reinterpret_cast<be<uint32_t>*>(&record->count));
  }
  if (created) *created = inserted ? 1 : 0;
  if (inserted) {
    GuestPtr<Image> image = nullptr;
    if (!caller_name.empty() && caller_name[0] == '!') {
      GuestPtr<TextureImage> texture = detail::TryAllocate<TextureImage>();
      if (texture) texture = TextureImageConstruct(texture, app->display);
      image = texture;
    } else {
      image = AppBaseVt::GetImage(app, name, 0);
    }
    RegistryLock lock(app);
    record->image = image;
  }
  return result;
}

void AppBasePurgeSharedImagesBody(GuestPtr<AppBase> app) {
  using namespace rex::stl;
  RegistryLock lock(app);
  if (!app->sharedImagesReleased) return;
  GuestPtr<StlMap> map = PointerTo(app->sharedImages);
  for (uint32_t node = MapFirst(map); node != MapHead(map);) {
    const GuestPtr<SharedImageRecord> record(MapValue(kShared, node));
    if (record->count != 0) {
      node = MapNext(map, node);
      continue;
    }
    detail::DeleteObject<ImageVt>(record->image);
    node = MapErase(map, kShared, node, [](uint32_t n) {
      const uint32_t key = MapKey(kShared, n);
      Destroy(GuestPtr<StlString>(key));
      Destroy(GuestPtr<StlString>(key + sizeof(StlString)));
    });
  }
  app->sharedImagesReleased = 0;
}

}  // namespace title::app
