// The framework's dialog: a widget with a header, a body, a footer and up to two buttons, modal or
// not. The layout is complete; functions and slots are declared as far as they are used.
#pragma once

#include <cstdint>

#include "framework/widgets/widget.h"
#include "rex/containers/string.h"
#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"
#include "rex/virtual.h"

namespace title::framework {

struct Font;
struct Image;

// The receiver of a dialog's answers.
struct DialogListener {
  be<uint32_t> vtable;
};
GUEST_FIELD(DialogListener, vtable, 0);

// The dialog listener's virtual interface: each operation receives the dialog id and the button id.
#define DIALOG_LISTENER_VIRTUALS(X)                                                                             \
  X(0, ButtonPress, void, (GuestPtr<DialogListener> listener, int32_t dialogId, int32_t buttonId), REX_NO_BASE) \
  X(4, ButtonRelease, void, (GuestPtr<DialogListener> listener, int32_t dialogId, int32_t buttonId), REX_NO_BASE)
REX_VIRTUAL_INTERFACE(DialogListenerVt, 2, DIALOG_LISTENER_VIRTUALS);

struct Dialog {
  using GuestBase = Widget;
  Widget widget;
  be<uint32_t> buttonListenerVtable;  // the part the dialog's buttons report to
  Pad<4> pad216;
  GuestPtr<DialogListener> listener;
  GuestPtr<Image> frameImage;  // drawn as the dialog box, or null
  GuestPtr<Widget> yesButton;  // or the single footer button
  GuestPtr<Widget> noButton;
  Pad<4> pad236;
  rex::stl::StlWString headerText;
  rex::stl::StlWString footerText;
  rex::stl::StlWString bodyText;
  be<int32_t> buttonMode;     // 0 none, 1 and 2 two buttons, 3 one footer button
  GuestPtr<Font> headerFont;  // owned
  GuestPtr<Font> bodyFont;    // owned
  be<int32_t> bodyAlignment;
  be<int32_t> extraLineSpacing;
  be<int32_t> buttonHeight;
  be<int32_t> frameInsets[4];    // left, top, right, bottom
  be<int32_t> contentInsets[4];  // left, top, right, bottom
  be<int32_t> spaceAfterHeader;
  uint8_t dragging;
  Pad<3> pad385;
  be<int32_t> grabX;  // where the drag holds the dialog
  be<int32_t> grabY;
  uint8_t modal;
  Pad<3> pad397;
  be<int32_t> result;  // the id of the last released button; kDialogNoResult until then
  be<int32_t> buttonGap;
  be<int32_t> buttonMargin;
  be<int32_t> alpha;
  uint8_t waiting;  // while the dialog's modal wait runs
  Pad<3> pad417;
};
GUEST_FIELD(Dialog, widget, 0);
GUEST_FIELD(Dialog, widget.id, 108);
GUEST_FIELD(Dialog, buttonListenerVtable, 212);
GUEST_FIELD(Dialog, listener, 220);
GUEST_FIELD(Dialog, frameImage, 224);
GUEST_FIELD(Dialog, yesButton, 228);
GUEST_FIELD(Dialog, noButton, 232);
GUEST_FIELD(Dialog, headerText, 240);
GUEST_FIELD(Dialog, footerText, 268);
GUEST_FIELD(Dialog, bodyText, 296);
GUEST_FIELD(Dialog, buttonMode, 324);
GUEST_FIELD(Dialog, headerFont, 328);
GUEST_FIELD(Dialog, bodyFont, 332);
GUEST_FIELD(Dialog, bodyAlignment, 336);
GUEST_FIELD(Dialog, extraLineSpacing, 340);
GUEST_FIELD(Dialog, buttonHeight, 344);
GUEST_FIELD(Dialog, frameInsets, 348);
GUEST_FIELD(Dialog, contentInsets, 364);
GUEST_FIELD(Dialog, spaceAfterHeader, 380);
GUEST_FIELD(Dialog, dragging, 384);
GUEST_FIELD(Dialog, grabX, 388);
GUEST_FIELD(Dialog, grabY, 392);
GUEST_FIELD(Dialog, modal, 396);
GUEST_FIELD(Dialog, result, 400);
GUEST_FIELD(Dialog, buttonGap, 404);
GUEST_FIELD(Dialog, buttonMargin, 408);
GUEST_FIELD(Dialog, alpha, 412);
GUEST_FIELD(Dialog, waiting, 416);
GUEST_SIZE(Dialog, 420);

inline constexpr uint32_t kDialogVtable = 0x820644BC;
// Dialog::result while no button was released.
inline constexpr int32_t kDialogNoResult = 0x7FFFFFFF;

// The dialog's own virtual slots as far as they are used; its widget slots are the widget's (WidgetVt).
// Declared on their own, since where the widget's table ends is not known yet; the interface ends at
// the last slot used here.
#define DIALOG_VIRTUALS(X) X(300, IsModal, uint8_t, (GuestPtr<Dialog> dialog), REX_NO_BASE)
REX_VIRTUAL_INTERFACE(DialogVt, 76, DIALOG_VIRTUALS);

// (dialog, frame image, button image, dialog id, modal, header, body, footer, button mode) -> dialog.
TITLE_IMPORT(0x824A8B28, GuestPtr<Dialog>, DialogConstruct,
             (GuestPtr<Dialog> dialog, GuestPtr<Image> frameImage, GuestPtr<Image> buttonImage, int32_t dialogId,
              uint32_t modal, GuestPtr<rex::stl::StlWString> header, GuestPtr<rex::stl::StlWString> body,
              GuestPtr<rex::stl::StlWString> footer, int32_t buttonMode));
// The height the dialog wants at a width.
TITLE_IMPORT(0x824A94E0, int32_t, DialogMeasureHeight, (GuestPtr<Dialog> dialog, int32_t width));
// The widget layer's run-time type check: the widget as a dialog (of any dialog class), else null.
TITLE_IMPORT(0x837FE098, GuestPtr<Dialog>, WidgetAsDialog, (GuestPtr<Widget> widget));

}  // namespace title::framework
