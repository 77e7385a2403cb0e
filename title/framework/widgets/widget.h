// The widget base: every visible element of the title. The layout is complete; functions and slots
// are declared as far as they are used.
#pragma once

#include <cstdint>

#include "framework/graphics/color.h"
#include "framework/widgets/widget_container.h"
#include "rex/containers/vector.h"
#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"
#include "rex/virtual.h"

namespace title::framework {

struct Widget {
  using GuestBase = WidgetContainer;  // a widget is a container at the same address
  WidgetContainer container;
  be<uint32_t> interfaceVtable;  // the vtable of the interface part
  be<int32_t> id;                // -1: none
  uint8_t visible;
  uint8_t mouseVisible;  // the pointer search finds it
  uint8_t disabled;
  uint8_t hasFocus;  // the manager's focus
  uint8_t isDown;    // a press is held on it
  uint8_t mouseOver;
  uint8_t seeThrough;  // never an opaque cover for the dirty walk
  Pad<1> pad119;
  rex::stl::GuestVector<Color> colors;
  be<int32_t> insets[4];  // left, top, right, bottom
  uint8_t showsHandCursor;
  uint8_t extraFlag;
  uint8_t selected;  // the manager's selection
  Pad<1> pad163;
  GuestPtr<Widget> tabPrevious;    // selected by Tab while key 16 is held
  GuestPtr<Widget> tabNext;        // selected by Tab
  GuestPtr<Widget> padParent;      // also receives this widget's pad buttons
  GuestPtr<Widget> neighbours[4];  // by pad direction 0..3
  be<int32_t> owningUser;          // pad user whose buttons it accepts; -1: any
  be<uint32_t> references[4];      // counted objects released by the destructor
};
GUEST_FIELD(Widget, container, 0);
GUEST_FIELD(Widget, interfaceVtable, 104);
GUEST_FIELD(Widget, id, 108);
GUEST_FIELD(Widget, visible, 112);
GUEST_FIELD(Widget, mouseVisible, 113);
GUEST_FIELD(Widget, disabled, 114);
GUEST_FIELD(Widget, hasFocus, 115);
GUEST_FIELD(Widget, isDown, 116);
GUEST_FIELD(Widget, mouseOver, 117);
GUEST_FIELD(Widget, seeThrough, 118);
GUEST_FIELD(Widget, colors, 120);
GUEST_FIELD(Widget, insets, 144);
GUEST_FIELD(Widget, showsHandCursor, 160);
GUEST_FIELD(Widget, extraFlag, 161);
GUEST_FIELD(Widget, selected, 162);
GUEST_FIELD(Widget, tabPrevious, 164);
GUEST_FIELD(Widget, tabNext, 168);
GUEST_FIELD(Widget, padParent, 172);
GUEST_FIELD(Widget, neighbours, 176);
GUEST_FIELD(Widget, owningUser, 192);
GUEST_FIELD(Widget, references, 196);
GUEST_SIZE(Widget, 212);

inline constexpr uint32_t kWidgetVtable = 0x8205D504;

// The widget's virtual interface on top of the container's, as far as it is used. The table is longer;
// the interface ends at the last slot used here.
#define WIDGET_VIRTUALS(X) \
  X(124, Resize, void, (GuestPtr<Widget> widget, int32_t x, int32_t y, int32_t width, int32_t height), REX_NO_BASE)
REX_VIRTUAL_INTERFACE_EXTENDS(WidgetVt, WidgetContainerVt, 32, WIDGET_VIRTUALS);

// The click-count form of the widget's mouse press: (widget, x, y, click count).
TITLE_IMPORT(0x82473000, void, WidgetMouseDownCount,
             (GuestPtr<Widget> widget, int32_t x, int32_t y, int32_t clickCount));

}  // namespace title::framework
