// The widget manager: the root of the widget hierarchy and the owner of all input state (focus,
// selection, capture, hover, popup, modal layers). The layout is complete; functions and slots are
// declared as far as they are used.
#pragma once

#include <cstdint>

#include "framework/widgets/rect.h"
#include "framework/widgets/widget.h"
#include "framework/widgets/widget_container.h"
#include "rex/containers/vector.h"
#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace title::app {
struct AppBase;
}

namespace title::framework {

struct Graphics;
struct Image;

// Flags applied to a widget flag mask as (mask | add) & ~remove.
struct FlagsModifier {
  be<uint32_t> add;
  be<uint32_t> remove;
};
GUEST_FIELD(FlagsModifier, add, 0);
GUEST_FIELD(FlagsModifier, remove, 4);
GUEST_SIZE(FlagsModifier, 8);

// A widget waiting to draw its deferred overlay, with the overlay's priority.
struct OverlayEntry {
  GuestPtr<Widget> widget;
  be<int32_t> priority;

  static constexpr bool kGuestPlainData = true;
};
GUEST_FIELD(OverlayEntry, widget, 0);
GUEST_FIELD(OverlayEntry, priority, 4);
GUEST_SIZE(OverlayEntry, 8);

// The manager's state saved when a modal layer is pushed for a widget, restored when it is popped.
struct ModalLayerRecord {
  GuestPtr<Widget> widget;             // the layer was pushed for it
  GuestPtr<Widget> modalBase;          // before the push
  GuestPtr<Widget> selection;          // before the push
  FlagsModifier belowModalModifier;    // before the push

  static constexpr bool kGuestPlainData = true;
};
GUEST_FIELD(ModalLayerRecord, widget, 0);
GUEST_FIELD(ModalLayerRecord, modalBase, 4);
GUEST_FIELD(ModalLayerRecord, selection, 8);
GUEST_FIELD(ModalLayerRecord, belowModalModifier, 12);
GUEST_SIZE(ModalLayerRecord, 20);

// Key codes of the key table.
inline constexpr uint32_t kWidgetManagerKeyCodes = 255;

struct WidgetManager {
  using GuestBase = WidgetContainer;  // the manager is the root container
  WidgetContainer container;
  GuestPtr<Widget> defaultTabWidget;  // receives a typed tab while the control key is down
  GuestPtr<Graphics> graphics;        // the context in use while the manager draws
  GuestPtr<app::AppBase> app;
  GuestPtr<Image> screenImage;  // the image the screen is drawn into
  Pad<8> pad120;
  GuestPtr<Widget> popupWidget;  // removed when a button goes down outside it
  rex::stl::GuestVector<OverlayEntry> overlays;  // waiting to be drawn
  be<int32_t> lowestOverlayPriority;
  uint8_t appHasFocus;
  Pad<3> pad161;
  GuestPtr<Widget> selection;  // receives characters, keys and the wheel
  GuestPtr<Widget> focus;      // receives pad buttons
  GuestPtr<Widget> capture;    // keeps the mouse while buttons are held
  GuestPtr<Widget> hover;      // under the pointer
  GuestPtr<Widget> modalBase;  // widgets below it are shielded
  FlagsModifier lostFocusModifier;
  FlagsModifier belowModalModifier;
  FlagsModifier defaultBelowModalModifier;
  rex::stl::GuestVector<ModalLayerRecord> modalLayers;  // the innermost last
  Rect screenRect;  // the destination rectangle
  Rect inputRect;   // the input area that maps onto it
  uint8_t pointerInside;
  Pad<3> pad265;
  be<int32_t> mouseX;  // the last pointer position
  be<int32_t> mouseY;
  be<uint32_t> heldButtons;  // pressed and not yet released: 1 left, 2 right, 4 middle
  be<uint32_t> buttonsDown;  // physically down, same bits
  be<int32_t> lastInputCount;
  be<int32_t> padUser;                      // of the latest pad button
  uint8_t keyDown[kWidgetManagerKeyCodes];  // 1 while that key is down
  Pad<1> pad547;
  be<int32_t> lastButton;  // of the latest press: 1 left, -1 right, 2 middle
  be<uint32_t> flags;      // widget flags of the whole hierarchy
};
GUEST_FIELD(WidgetManager, container, 0);
GUEST_FIELD(WidgetManager, defaultTabWidget, 104);
GUEST_FIELD(WidgetManager, graphics, 108);
GUEST_FIELD(WidgetManager, app, 112);
GUEST_FIELD(WidgetManager, screenImage, 116);
GUEST_FIELD(WidgetManager, popupWidget, 128);
GUEST_FIELD(WidgetManager, overlays, 132);
GUEST_FIELD(WidgetManager, lowestOverlayPriority, 156);
GUEST_FIELD(WidgetManager, appHasFocus, 160);
GUEST_FIELD(WidgetManager, selection, 164);
GUEST_FIELD(WidgetManager, focus, 168);
GUEST_FIELD(WidgetManager, capture, 172);
GUEST_FIELD(WidgetManager, hover, 176);
GUEST_FIELD(WidgetManager, modalBase, 180);
GUEST_FIELD(WidgetManager, lostFocusModifier, 184);
GUEST_FIELD(WidgetManager, belowModalModifier, 192);
GUEST_FIELD(WidgetManager, defaultBelowModalModifier, 200);
GUEST_FIELD(WidgetManager, modalLayers, 208);
GUEST_FIELD(WidgetManager, screenRect, 232);
GUEST_FIELD(WidgetManager, inputRect, 248);
GUEST_FIELD(WidgetManager, pointerInside, 264);
GUEST_FIELD(WidgetManager, mouseX, 268);
GUEST_FIELD(WidgetManager, mouseY, 272);
GUEST_FIELD(WidgetManager, heldButtons, 276);
GUEST_FIELD(WidgetManager, buttonsDown, 280);
GUEST_FIELD(WidgetManager, lastInputCount, 284);
GUEST_FIELD(WidgetManager, padUser, 288);
GUEST_FIELD(WidgetManager, keyDown, 292);
GUEST_FIELD(WidgetManager, lastButton, 548);
GUEST_FIELD(WidgetManager, flags, 552);
GUEST_SIZE(WidgetManager, 556);

inline constexpr uint32_t kWidgetManagerVtable = 0x8206404C;

// The manager's table begins with the container's slots (WidgetContainerVt); no slot of its own is used.

// (manager, application) -> manager.
TITLE_IMPORT(0x824A6D58, GuestPtr<WidgetManager>, WidgetManagerConstruct,
             (GuestPtr<WidgetManager> manager, GuestPtr<app::AppBase> app));
// Saves the modal state and makes the widget the modal layer, with the default below-modal modifier.
TITLE_IMPORT(0x824A7180, void, WidgetManagerPushModalLayerDefault,
             (GuestPtr<WidgetManager> manager, GuestPtr<Widget> widget));
// Restores the modal state saved for the widget.
TITLE_IMPORT(0x824A6BF0, void, WidgetManagerPopModalLayer, (GuestPtr<WidgetManager> manager, GuestPtr<Widget> widget));
TITLE_IMPORT(0x824A6990, void, WidgetManagerCancelMouseCapture, (GuestPtr<WidgetManager> manager));
TITLE_IMPORT(0x824A5ED8, void, WidgetManagerResize,
             (GuestPtr<WidgetManager> manager, GuestPtr<Rect> screenRect, GuestPtr<Rect> inputRect));
// One update of the hierarchy: non-zero when it ran.
TITLE_IMPORT(0x824A6140, uint32_t, WidgetManagerUpdateStep, (GuestPtr<WidgetManager> manager));
// The fractional update pass for a part of a frame: the manager's dirty byte.
TITLE_IMPORT(0x824A6198, uint32_t, WidgetManagerUpdateFractionStep, (GuestPtr<WidgetManager> manager, float fraction));
// Draws the dirty widgets into the screen image: non-zero when something was drawn.
TITLE_IMPORT(0x824A7190, uint32_t, WidgetManagerDrawFrame, (GuestPtr<WidgetManager> manager));
// The image the widgets are drawn into.
TITLE_IMPORT(0x837FE11C, void, WidgetManagerSetScreenImage, (GuestPtr<WidgetManager> manager, GuestPtr<Image> image));

// Input entry points (their results are not used).
TITLE_IMPORT(0x824A6A58, void, WidgetManagerPointerMoved, (GuestPtr<WidgetManager> manager, int32_t x, int32_t y));
TITLE_IMPORT(0x824A6428, void, WidgetManagerMouseDown,
             (GuestPtr<WidgetManager> manager, int32_t x, int32_t y, int32_t clickCount));
TITLE_IMPORT(0x824A6358, void, WidgetManagerMouseUp,
             (GuestPtr<WidgetManager> manager, int32_t x, int32_t y, int32_t clickCount));
TITLE_IMPORT(0x824A6698, uint32_t, WidgetManagerMouseLeftScreen,
             (GuestPtr<WidgetManager> manager, int32_t x, int32_t y));
TITLE_IMPORT(0x824A66F0, void, WidgetManagerWheelMoved, (GuestPtr<WidgetManager> manager, int32_t delta));
TITLE_IMPORT(0x824A6788, uint32_t, WidgetManagerKeyPressed, (GuestPtr<WidgetManager> manager, int32_t key));
TITLE_IMPORT(0x824A67E8, uint32_t, WidgetManagerKeyReleased, (GuestPtr<WidgetManager> manager, int32_t key));
TITLE_IMPORT(0x824A6720, uint32_t, WidgetManagerCharTyped, (GuestPtr<WidgetManager> manager, int32_t character));
TITLE_IMPORT(0x824A60B8, void, WidgetManagerAppFocusGained, (GuestPtr<WidgetManager> manager));
TITLE_IMPORT(0x824A69E0, void, WidgetManagerAppFocusLost, (GuestPtr<WidgetManager> manager));
// (manager, button, user, flags).
TITLE_IMPORT(0x824A6890, void, WidgetManagerGamepadButtonDown,
             (GuestPtr<WidgetManager> manager, uint32_t button, uint32_t user, uint32_t flags));
TITLE_IMPORT(0x824A68C0, void, WidgetManagerGamepadButtonUp,
             (GuestPtr<WidgetManager> manager, uint32_t button, uint32_t user, uint32_t flags));
// (manager, pad, and the two words of the notice).
TITLE_IMPORT(0x824A6860, void, WidgetManagerForwardPadInput,
             (GuestPtr<WidgetManager> manager, uint32_t pad, uint32_t first, uint32_t second));

}  // namespace title::framework
