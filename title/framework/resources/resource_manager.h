// The resource manager: records read from the resources description, groups loaded and released,
// look-ups by name. The layout is partial: the fields other parts read by offset; the size is the
// class's (see kResourceManagerAllocationSize).
#pragma once

#include <cstdint>

#include "framework/resources/shared_image_ref.h"
#include "rex/containers/map.h"
#include "rex/containers/string.h"
#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"
#include "rex/virtual.h"

namespace title::app {
struct AppBase;
}

namespace title::framework {

using rex::be;
using rex::GuestPtr;
using rex::Pad;

struct Font;
struct ImageResource;

struct ResourceManager {
  be<uint32_t> vtable;
  Pad<32> pad4;
  rex::stl::GuestMap<rex::stl::StlString, GuestPtr<ImageResource>> images;  // image records by id, bytewise
  Pad<96> pad68;
  uint8_t failed;  // a load failed; the error text says why
};
GUEST_FIELD(ResourceManager, vtable, 0);
GUEST_FIELD(ResourceManager, images, 36);
GUEST_FIELD(ResourceManager, failed, 164);

// The bytes the application base allocates for the manager. Too few for the whole class (failed lies
// past them): the owner settles the allocation with the layout.
inline constexpr uint32_t kResourceManagerAllocationSize = 128;

// The manager's virtual interface as far as it is known here: the deleting destructor (flags bit 0
// frees the memory) and the three look-ups by resource id, which never load anything. The table's
// length is not known; the interface ends at its last known slot.
#define RESOURCE_MANAGER_VIRTUALS(X)                                                                              \
  X(0, DeletingDestructor, GuestPtr<ResourceManager>, (GuestPtr<ResourceManager> manager, uint32_t flags),        \
    REX_NO_BASE)                                                                                                  \
  X(76, LookupImage, SharedImageRef, (GuestPtr<ResourceManager> manager, GuestPtr<rex::stl::StlString> id),       \
    REX_NO_BASE)                                                                                                  \
  X(80, LookupSound, int32_t, (GuestPtr<ResourceManager> manager, GuestPtr<rex::stl::StlString> id), REX_NO_BASE) \
  X(84, LookupFont, GuestPtr<Font>, (GuestPtr<ResourceManager> manager, GuestPtr<rex::stl::StlString> id), REX_NO_BASE)
REX_VIRTUAL_INTERFACE(ResourceManagerVt, 22, RESOURCE_MANAGER_VIRTUALS);

// (manager, application) -> manager.
TITLE_IMPORT(0x837FE00C, GuestPtr<ResourceManager>, ResourceManagerConstruct,
             (GuestPtr<ResourceManager> manager, GuestPtr<app::AppBase> app));
// (manager, file name) -> whether the description was read.
TITLE_IMPORT(0x824C3B00, uint32_t, ResourceManagerLoadResourcesFile,
             (GuestPtr<ResourceManager> manager, GuestPtr<rex::stl::StlString> name));
// A copy of the manager's last error text.
TITLE_IMPORT(0x837FE148, rex::stl::StlString, ResourceManagerGetErrorText, (GuestPtr<ResourceManager> manager));

}  // namespace title::framework
