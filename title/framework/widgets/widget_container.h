// The widget container: the base of every widget and of the widget manager. It holds its children in
// z-order, links them to their parent and to the manager, and keeps its rectangle and dirty state.
// The layout is complete; functions and slots are declared as far as they are used.
#pragma once

#include <cstdint>

#include "rex/containers/list.h"
#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"
#include "rex/virtual.h"

namespace title::framework {

using rex::be;
using rex::GuestPtr;
using rex::Pad;

struct Widget;
struct WidgetManager;

// A container's children, lowest first.
using WidgetList = rex::stl::GuestList<GuestPtr<Widget>>;

struct WidgetContainer {
  be<uint32_t> vtable;
  WidgetList children;
  GuestPtr<WidgetManager> manager;  // of the hierarchy; null when detached
  GuestPtr<WidgetContainer> parent;
  uint8_t iteratorMoved;  // a removal advanced updateIterator during a pass
  Pad<3> pad41;
  // The position a pass visits: the children's bookkeeping block (whose word points back at the list)
  GuestPtr<GuestPtr<WidgetList>> updateIteratorCheck;
  GuestPtr<rex::stl::StlListNode> updateIteratorNode;  // and the node; the head for the end
  be<int32_t> seenUpdateCount;       // the manager's update count at this container's last update
  be<int32_t> updateCount;           // grows with every update
  uint8_t dirty;                     // needs redrawing
  Pad<3> pad61;
  be<int32_t> x;  // in the parent's coordinates
  be<int32_t> y;
  be<int32_t> width;
  be<int32_t> height;
  uint8_t hasAlpha;  // does not cover its rectangle opaquely
  uint8_t clip;      // drawing is clipped to the rectangle
  Pad<2> pad82;
  be<uint32_t> flagsAdd;     // widget flags the passes add for this container and its descendants
  be<uint32_t> flagsRemove;  // and remove
  be<int32_t> priority;      // deferred-overlay priority
  be<int32_t> zOrder;        // ordering key among siblings, ascending
  Pad<4> pad100;
};
GUEST_FIELD(WidgetContainer, vtable, 0);
GUEST_FIELD(WidgetContainer, children, 4);
GUEST_FIELD(WidgetContainer, children.untyped.head, 24);
GUEST_FIELD(WidgetContainer, children.untyped.count, 28);
GUEST_FIELD(WidgetContainer, manager, 32);
GUEST_FIELD(WidgetContainer, parent, 36);
GUEST_FIELD(WidgetContainer, iteratorMoved, 40);
GUEST_FIELD(WidgetContainer, updateIteratorCheck, 44);
GUEST_FIELD(WidgetContainer, updateIteratorNode, 48);
GUEST_FIELD(WidgetContainer, seenUpdateCount, 52);
GUEST_FIELD(WidgetContainer, updateCount, 56);
GUEST_FIELD(WidgetContainer, dirty, 60);
GUEST_FIELD(WidgetContainer, x, 64);
GUEST_FIELD(WidgetContainer, y, 68);
GUEST_FIELD(WidgetContainer, width, 72);
GUEST_FIELD(WidgetContainer, height, 76);
GUEST_FIELD(WidgetContainer, hasAlpha, 80);
GUEST_FIELD(WidgetContainer, clip, 81);
GUEST_FIELD(WidgetContainer, flagsAdd, 84);
GUEST_FIELD(WidgetContainer, flagsRemove, 88);
GUEST_FIELD(WidgetContainer, priority, 92);
GUEST_FIELD(WidgetContainer, zOrder, 96);
GUEST_SIZE(WidgetContainer, 104);

inline constexpr uint32_t kWidgetContainerVtable = 0x82062ACC;

// The container's virtual interface as far as it is used (the deleting destructor frees the memory when
// bit 0 of the flags is set). Its own slots end at +84; the widget's begin at +88.
#define WIDGET_CONTAINER_VIRTUALS(X) \
  X(0, DeletingDestructor, GuestPtr<WidgetContainer>, (GuestPtr<WidgetContainer> object, uint32_t flags), REX_NO_BASE)
REX_VIRTUAL_INTERFACE(WidgetContainerVt, 22, WIDGET_CONTAINER_VIRTUALS);

TITLE_IMPORT(0x82493E10, void, WidgetContainerAddWidget,
             (GuestPtr<WidgetContainer> container, GuestPtr<Widget> widget));
TITLE_IMPORT(0x824930D0, void, WidgetContainerRemoveWidget,
             (GuestPtr<WidgetContainer> container, GuestPtr<Widget> widget));
// Marks the container and everything in it for redrawing.
TITLE_IMPORT(0x82492200, void, WidgetContainerMarkAllDirty, (GuestPtr<WidgetContainer> container));

}  // namespace title::framework
