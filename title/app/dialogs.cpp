// The dialog registry, the deferred deletion of widgets, dialog creation and the routing of dialog
// buttons to the application's button notifications.
#include "app/app_base.h"
#include "app/app_data.h"
#include "app/app_imports.h"
#include "app/app_internal.h"
#include "rex/calls.h"
#include "rex/containers/list.h"
#include "rex/containers/map.h"
#include "rex/crt.h"

namespace title::app {

using detail::PointerTo;
using detail::Virtual;
using rex::Load;
using rex::Store;

namespace {

const rex::stl::MapNodeLayout& kLayout = detail::kDialogMapLayout;

bool IsModal(uint32_t dialog) { return rex::CallVirtual<uint32_t>(dialog, kDialogIsModalSlot) != 0; }

// A dialog that is being taken away ends its modal wait with result 0 when it had been given -1.
void SettleModalResult(uint32_t dialog) {
  if (Load<int32_t>(dialog + kDialogModalResult) == -1) Store<int32_t>(dialog + kDialogModalResult, 0);
}

void RemoveFromList(GuestPtr<AppBase> app, uint32_t dialog) {
  using namespace rex::stl;
  GuestPtr<StlList> list = PointerTo(app->dialogList);
  for (uint32_t node = ListFirst(list); node != ListHead(list); node = ListNext(node)) {
    if (Load<uint32_t>(ListValue(node)) == dialog) {
      ListErase(list, node);
      return;
    }
  }
}

int32_t MapButton(int32_t dialogId, int32_t buttonId, bool* mapped) {
  *mapped = true;
  if (buttonId == data::kDialogYesButton) return data::kDialogYesBase + dialogId;
  if (buttonId == data::kDialogNoButton) return data::kDialogNoBase + dialogId;
  *mapped = false;
  return 0;
}

}  // namespace

void AppBaseAddDialogWithIdBody(GuestPtr<AppBase> app, int32_t dialogId, uint32_t dialog) {
  using namespace rex::stl;
  Virtual<uint32_t>(app, AppBaseSlot::kKillDialog, dialogId);
  if (Load<int32_t>(dialog + kWidgetWidth) == 0) {
    int32_t screen = app->width;
    int32_t w = screen / 2;
    int32_t h = DialogMeasureHeight(dialog, w);
    rex::CallVirtual(dialog, kWidgetResizeSlot, (screen - w) / 2, data::kDialogDefaultY, w, h);
  }
  MapInsertScalar<int32_t, be<uint32_t>>(PointerTo(app->dialogMap), dialogId, be<uint32_t>(dialog));
  be<uint32_t> value(dialog);
  ListPushBack(PointerTo(app->dialogList), value);
  const uint32_t manager = app->widgetManager.address();
  WidgetContainerAddWidget(manager, dialog);
  if (IsModal(dialog)) {
    WidgetManagerPushModalLayerDefault(manager, dialog);
    Virtual(app, AppBaseSlot::kModalDialogOpened);
  }
}

uint32_t AppBaseKillDialogWithOptionsBody(GuestPtr<AppBase> app, int32_t dialogId, uint32_t removeWidget,
                                          uint32_t deleteWidget) {
  using namespace rex::stl;
  GuestPtr<StlMap> map = PointerTo(app->dialogMap);
  uint32_t node = MapFind(map, kLayout, ScalarKey<int32_t>(dialogId));
  if (!node) return 0;
  uint32_t dialog = Load<uint32_t>(MapValue(kLayout, node));
  SettleModalResult(dialog);
  RemoveFromList(app, dialog);
  MapErase(map, kLayout, node);
  const uint32_t manager = app->widgetManager.address();
  if (removeWidget || deleteWidget) WidgetContainerRemoveWidget(manager, dialog);
  if (IsModal(dialog)) {
    Virtual(app, AppBaseSlot::kModalDialogClosed);
    WidgetManagerPopModalLayer(manager, dialog);
  }
  if (deleteWidget) Virtual(app, AppBaseSlot::kSafeDeleteWidget, dialog);
  return 1;
}

uint32_t AppBaseKillAllDialogsBody(GuestPtr<AppBase> app) {
  using namespace rex::stl;
  GuestPtr<StlMap> map = PointerTo(app->dialogMap);
  const uint32_t manager = app->widgetManager.address();
  MapForEach(map, [&](uint32_t node) {
    uint32_t dialog = Load<uint32_t>(MapValue(kLayout, node));
    SettleModalResult(dialog);
    WidgetContainerRemoveWidget(manager, dialog);
    if (IsModal(dialog)) {
      Virtual(app, AppBaseSlot::kModalDialogClosed);
      WidgetManagerPopModalLayer(manager, dialog);
    }
    Virtual(app, AppBaseSlot::kSafeDeleteWidget, dialog);
  });
  MapClear(map, kLayout);
  ListClear(PointerTo(app->dialogList));
  return 1;
}

uint32_t AppBaseGetDialogBody(GuestPtr<AppBase> app, int32_t dialogId) {
  using namespace rex::stl;
  uint32_t node = MapFind(PointerTo(app->dialogMap), kLayout, ScalarKey<int32_t>(dialogId));
  return node ? Load<uint32_t>(MapValue(kLayout, node)) : 0;
}

int32_t AppBaseGetDialogCountBody(GuestPtr<AppBase> app) { return static_cast<int32_t>(app->dialogMap.count.get()); }

void AppBaseSafeDeleteWidgetBody(GuestPtr<AppBase> app, uint32_t widget) {
  int32_t depth = app->updateDepth;
  uint32_t dialog = widget ? WidgetAsDialog(widget) : 0;
  if (dialog && Load<uint8_t>(dialog + kDialogModalWait)) depth -= 1;
  rex::stl::ListPushBack(PointerTo(app->deferredDeletes), DeferredDelete{depth, widget});
}

void AppBaseProcessDeferredDeletionsBody(GuestPtr<AppBase> app) {
  using namespace rex::stl;
  GuestPtr<StlList> list = PointerTo(app->deferredDeletes);
  const uint32_t manager = app->widgetManager.address();
  for (uint32_t node = ListFirst(list); node != ListHead(list);) {
    GuestPtr<DeferredDelete> entry = ListValueOf<DeferredDelete>(node);
    if (app->updateDepth > entry->depth) {
      node = ListNext(node);
      continue;
    }
    uint32_t widget = entry->widget;
    if (manager) {
      if (Load<uint32_t>(manager + kWidgetManagerFocus) == widget) Store<uint32_t>(manager + kWidgetManagerFocus, 0);
      if (Load<uint32_t>(manager + kWidgetManagerSelection) == widget) {
        Store<uint32_t>(manager + kWidgetManagerSelection, 0);
      }
    }
    // Unlinked before the widget goes, so that a deletion the widget's destructor asks for cannot
    // reach this entry again.
    node = ListErase(list, node);
    detail::DeleteObject(widget);
  }
}

uint32_t AppBaseNewDialogBody(GuestPtr<AppBase>, int32_t dialogId, uint32_t modal, GuestPtr<StlWString> header,
                              GuestPtr<StlWString> body, GuestPtr<StlWString> footer, int32_t buttonMode) {
  uint32_t dialog = rex::crt::OperatorNew(kDialogSize);
  return DialogConstruct(dialog, 0, 0, dialogId, modal, header.address(), body.address(), footer.address(),
                         buttonMode);
}

uint32_t AppBaseDoDialogBody(GuestPtr<AppBase> app, int32_t dialogId, uint32_t modal, GuestPtr<StlWString> header,
                             GuestPtr<StlWString> body, GuestPtr<StlWString> footer, int32_t buttonMode) {
  Virtual<uint32_t>(app, AppBaseSlot::kKillDialog, dialogId);
  uint32_t dialog = Virtual<uint32_t>(app, AppBaseSlot::kNewDialog, dialogId, modal, header, body, footer, buttonMode);
  Virtual(app, AppBaseSlot::kAddDialogWithId, dialogId, dialog);
  return dialog;
}

uint32_t AppBaseKillDialogBody(GuestPtr<AppBase> app, int32_t dialogId) {
  return Virtual<uint32_t>(app, AppBaseSlot::kKillDialogWithOptions, dialogId, uint32_t{1}, uint32_t{1});
}

uint32_t AppBaseKillDialogByPointerBody(GuestPtr<AppBase> app, uint32_t dialog) {
  return Virtual<uint32_t>(app, AppBaseSlot::kKillDialog, Load<int32_t>(dialog + kDialogId));
}

void AppBaseAddDialogBody(GuestPtr<AppBase> app, uint32_t dialog) {
  Virtual(app, AppBaseSlot::kAddDialogWithId, Load<int32_t>(dialog + kDialogId), dialog);
}

void AppBaseOnDialogButtonPressBody(uint32_t listener, int32_t dialogId, int32_t buttonId) {
  bool mapped;
  int32_t id = MapButton(dialogId, buttonId, &mapped);
  if (mapped) Virtual(GuestPtr<AppBase>(listener - kDialogListenerOffset), AppBaseSlot::kOnButtonPress, id);
}

void AppBaseOnDialogButtonReleaseBody(uint32_t listener, int32_t dialogId, int32_t buttonId) {
  bool mapped;
  int32_t id = MapButton(dialogId, buttonId, &mapped);
  if (mapped) Virtual(GuestPtr<AppBase>(listener - kDialogListenerOffset), AppBaseSlot::kOnButtonRelease, id);
}

}  // namespace title::app
