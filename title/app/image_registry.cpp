// The registries of memory images and of shared images, both guarded by the display's critical section.
#include <algorithm>
#include <string>
#include <string_view>

#include "app/app_base.h"
#include "app/app_internal.h"
#include "app/platform_display.h"
#include "framework/images/memory_image.h"
#include "framework/images/texture_image.h"
#include "framework/util/scope_guards.h"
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

// The registries' lock: the display's critical section (none before the display exists, when no other
// thread can be using the registries yet).
GuestPtr<rex::kernel::CriticalSection> RegistryLock(GuestPtr<AppBase> app) {
  return app->display ? PointerTo(app->display->lock) : GuestPtr<rex::kernel::CriticalSection>(nullptr);
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = Upper(c);
  return upper;
}

// The sought text in upper case against a stored upper-case text: bytes compare unsigned, a prefix first.
int CompareUpper(std::string_view sought, GuestPtr<StlString> have) {
  const std::string_view stored(rex::stl::Data(have).get(), have->size);
  const size_t common = std::min(sought.size(), stored.size());
  for (size_t i = 0; i < common; ++i) {
    const auto a = static_cast<uint8_t>(Upper(sought[i])), b = static_cast<uint8_t>(stored[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  return sought.size() < stored.size() ? -1 : (sought.size() > stored.size() ? 1 : 0);
}

}  // namespace

int SharedImageOrder::Compare(const Sought& sought, GuestPtr<SharedImageName> have) {
  if (int c = CompareUpper(sought.name, PointerTo(have->name))) return c;
  return CompareUpper(sought.variant, PointerTo(have->variant));
}
TITLE_ENTRY(AppBaseAddMemoryImage);

void SharedImageOrder::Fill(GuestPtr<SharedImageName> key, const Sought& sought) {
  key->Construct();
  rex::stl::Assign(PointerTo(key->name), Upper(sought.name));
  rex::stl::Assign(PointerTo(key->variant), Upper(sought.variant));
}

void AppBaseAddMemoryImageBody(GuestPtr<AppBase> app, GuestPtr<MemoryImage> image) {
  const ScopedCriticalSection lock(RegistryLock(app));
  app->memoryImages.Insert(image);
}

void AppBaseRemoveMemoryImageBody(GuestPtr<AppBase> app, GuestPtr<MemoryImage> image) {
  const ScopedCriticalSection lock(RegistryLock(app));
  app->memoryImages.Erase(image);
  // The render device drops the image's textures (it takes the same, re-entrant, lock inside).
  if (app->display) PlatformDisplayReleaseImageData(app->display, image);
}
TITLE_ENTRY(AppBaseRemoveMemoryImage);

SharedImageRef AppBaseGetSharedImageBody(GuestPtr<AppBase> app, GuestPtr<StlString> name, GuestPtr<StlString> variant,
                                         GuestPtr<uint8_t> created) {
  const std::string caller_name = rex::stl::Read(name);
  const std::string caller_variant = rex::stl::Read(variant);
  SharedImageRef result{};
  GuestPtr<SharedImageRecord> record = nullptr;
  bool inserted = false;
  {
    const ScopedCriticalSection lock(RegistryLock(app));
    const auto entry = app->sharedImages.Insert({caller_name, caller_variant}, SharedImageRecord{nullptr, 0});
    record = entry.node.value();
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
    const ScopedCriticalSection lock(RegistryLock(app));
    record->image = image;
  }
  return result;
}
TITLE_ENTRY(AppBaseGetSharedImage);

void AppBasePurgeSharedImagesBody(GuestPtr<AppBase> app) {
  const ScopedCriticalSection lock(RegistryLock(app));
  if (!app->sharedImagesReleased) return;
  auto& images = app->sharedImages;
  for (auto entry = images.First(); entry;) {
    const GuestPtr<SharedImageRecord> record = entry.value();
    if (record->count != 0) {
      entry = images.Next(entry);
      continue;
    }
    detail::DeleteObject<ImageVt>(record->image);
    entry = images.Erase(entry);
  }
  app->sharedImagesReleased = 0;
}
TITLE_ENTRY(AppBasePurgeSharedImages);

}  // namespace title::app
