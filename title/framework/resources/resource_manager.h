// The resource manager: records read from the resources description, groups loaded and released,
// look-ups by name. The layout is partial: the fields other parts read by offset; the size is the
// class's (see kResourceManagerAllocationSize).
#pragma once

#include <cstdint>

#include "rex/containers/map.h"
#include "rex/containers/string.h"
#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace title::app {
struct AppBase;
}

namespace title::framework {

using rex::be;
using rex::GuestPtr;
using rex::Pad;

struct ResourceManager {
  be<uint32_t> vtable;
  Pad<32> pad4;
  rex::stl::StlMap images;  // image records by name
  Pad<96> pad68;
  uint8_t failed;  // a load failed; the error text says why
};
GUEST_FIELD(ResourceManager, vtable, 0);
GUEST_FIELD(ResourceManager, images, 36);
GUEST_FIELD(ResourceManager, failed, 164);

// The bytes the application base allocates for the manager. Too few for the whole class (failed lies
// past them): the owner settles the allocation with the layout.
inline constexpr uint32_t kResourceManagerAllocationSize = 128;

// Byte offsets of the manager's virtual slots.
namespace resource_manager_slot {
inline constexpr uint32_t kDeletingDestructor = 0;  // (manager, flags): bit 0 frees the memory
inline constexpr uint32_t kLookupImage = 76;
inline constexpr uint32_t kLookupSound = 80;
inline constexpr uint32_t kLookupFont = 84;
}  // namespace resource_manager_slot

// (manager, application) -> manager.
TITLE_IMPORT(0x837FE00C, GuestPtr<ResourceManager>, ResourceManagerConstruct,
             (GuestPtr<ResourceManager> manager, GuestPtr<app::AppBase> app));
// (manager, file name) -> whether the description was read.
TITLE_IMPORT(0x824C3B00, uint32_t, ResourceManagerLoadResourcesFile,
             (GuestPtr<ResourceManager> manager, GuestPtr<rex::stl::StlString> name));
// A copy of the manager's last error text.
TITLE_IMPORT(0x837FE148, rex::stl::StlString, ResourceManagerGetErrorText, (GuestPtr<ResourceManager> manager));

}  // namespace title::framework
