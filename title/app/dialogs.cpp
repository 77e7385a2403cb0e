// The dialog registry, the deferred deletion of widgets, dialog creation and the routing of dialog
// buttons to the application's button notifications.
#include "app/app_base.h"
#include "app/app_data.h"
#include "app/app_internal.h"
#include "framework/widgets/dialog.h"
#include "framework/widgets/widget_manager.h"
#include "rex/calls.h"
#include "rex/containers/list.h"
#include "rex/containers/map.h"
#include "rex/crt.h"

namespace title::app {

using namespace framework;
using detail::PointerTo;
using rex::Load;
using rex::Store;

namespace {

const rex::stl::MapNodeLayout& kLayout = detail::kDialogMapLayout;

bool IsModal(GuestPtr<Dialog> dialog) { return DialogVt::IsModal(dialog) != 0; }

// A dialog that is being taken away ends its modal wait with result 0 when it had been given -1.
void SettleModalResult(GuestPtr<Dialog> dialog) {
  if (dialog->result == -1) dialog->result = 0;
}

void RemoveFromList(GuestPtr<AppBase> app, GuestPtr<Dialog> dialog) {
  using namespace rex::stl;
  GuestPtr<StlList> list = PointerTo(app->dialogList);
  for (uint32_t node = ListFirst(list); node != ListHead(list); node = ListNext(node)) {
    if (Load<uint32_t>(ListValue(node)) == dialog.address()) {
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

void AppBaseAddDialogWithIdBody(GuestPtr<AppBase> app, int32_t dialogId, GuestPtr<Dialog> dialog) {
  using namespace rex::stl;
  AppBaseVt::KillDialog(app, dialogId);
  if (dialog->widget.container.width == 0) {
    int32_t screen = app->width;
    int32_t w = screen / 2;
    int32_t h = DialogMeasureHeight(dialog, w);
    WidgetVt::Resize(dialog, (screen - w) / 2, data::kDialogDefaultY, w, h);
  }
  MapInsertScalar<int32_t, GuestPtr<Dialog>>(PointerTo(app->dialogMap), dialogId, dialog);
  ListPushBack(PointerTo(app->dialogList), dialog);
  const GuestPtr<WidgetManager> manager = app->widgetManager;
  WidgetContainerAddWidget(manager, dialog);
  if (IsModal(dialog)) {
    WidgetManagerPushModalLayerDefault(manager, dialog);
    AppBaseVt::ModalDialogOpened(app);
  }
}

uint32_t AppBaseKillDialogWithOptionsBody(GuestPtr<AppBase> app, int32_t dialogId, uint32_t removeWidget,
                                          uint32_t deleteWidget) {
  using namespace rex::stl;
  GuestPtr<StlMap> map = PointerTo(app->dialogMap);
  uint32_t node = MapFind(map, kLayout, ScalarKey<int32_t>(dialogId));
  if (!node) return 0;
  const GuestPtr<Dialog> dialog(Load<uint32_t>(MapValue(kLayout, node)));
  SettleModalResult(dialog);
  RemoveFromList(app, dialog);
  MapErase(map, kLayout, node);
  const GuestPtr<WidgetManager> manager = app->widgetManager;
  if (removeWidget || deleteWidget) WidgetContainerRemoveWidget(manager, dialog);
  if (IsModal(dialog)) {
    AppBaseVt::ModalDialogClosed(app);
    WidgetManagerPopModalLayer(manager, dialog);
  }
  if (deleteWidget) AppBaseVt::SafeDeleteWidget(app, dialog);
  return 1;
}

uint32_t AppBaseKillAllDialogsBody(GuestPtr<AppBase> app) {
  using namespace rex::stl;
  GuestPtr<StlMap> map = PointerTo(app->dialogMap);
  const GuestPtr<WidgetManager> manager = app->widgetManager;
  MapForEach(map, [&](uint32_t node) {
    const GuestPtr<Dialog> dialog(Load<uint32_t>(MapValue(kLayout, node)));
    SettleModalResult(dialog);
    WidgetContainerRemoveWidget(manager, dialog);
    if (IsModal(dialog)) {
      AppBaseVt::ModalDialogClosed(app);
      WidgetManagerPopModalLayer(manager, dialog);
    }
    AppBaseVt::SafeDeleteWidget(app, dialog);
  });
  MapClear(map, kLayout);
  ListClear(PointerTo(app->dialogList));
  return 1;
}

GuestPtr<Dialog> AppBaseGetDialogBody(GuestPtr<AppBase> app, int32_t dialogId) {
  using namespace rex::stl;
  uint32_t node = MapFind(PointerTo(app->dialogMap), kLayout, ScalarKey<int32_t>(dialogId));
  return node ? GuestPtr<Dialog>(Load<uint32_t>(MapValue(kLayout, node))) : GuestPtr<Dialog>(nullptr);
}

int32_t AppBaseGetDialogCountBody(GuestPtr<AppBase> app) { return static_cast<int32_t>(app->dialogMap.count.get()); }

void AppBaseSafeDeleteWidgetBody(GuestPtr<AppBase> app, GuestPtr<Widget> widget) {
  int32_t depth = app->updateDepth;
  const GuestPtr<Dialog> dialog = widget ? WidgetAsDialog(widget) : GuestPtr<Dialog>(nullptr);
  if (dialog && dialog->waiting) depth -= 1;
  rex::stl::ListPushBack(PointerTo(app->deferredDeletes), DeferredDelete{depth, widget});
}

void AppBaseProcessDeferredDeletionsBody(GuestPtr<AppBase> app) {
  using namespace rex::stl;
  GuestPtr<StlList> list = PointerTo(app->deferredDeletes);
  const GuestPtr<WidgetManager> manager = app->widgetManager;
  for (uint32_t node = ListFirst(list); node != ListHead(list);) {
    GuestPtr<DeferredDelete> entry = ListValueOf<DeferredDelete>(node);
    if (app->updateDepth > entry->depth) {
      node = ListNext(node);
      continue;
    }
    const GuestPtr<Widget> widget = entry->widget;
    if (manager) {
      if (manager->focus == widget) manager->focus = nullptr;
      if (manager->selection == widget) manager->selection = nullptr;
    }
    // Unlinked before the widget goes, so that a deletion the widget's destructor asks for cannot
    // reach this entry again.
    node = ListErase(list, node);
    detail::DeleteObject<WidgetContainerVt>(widget);
  }
}

GuestPtr<Dialog> AppBaseNewDialogBody(GuestPtr<AppBase>, int32_t dialogId, uint32_t modal, GuestPtr<StlWString> header,
                                      GuestPtr<StlWString> body, GuestPtr<StlWString> footer, int32_t buttonMode) {
  const GuestPtr<Dialog> dialog(rex::crt::OperatorNew(sizeof(Dialog)));
  return DialogConstruct(dialog, nullptr, nullptr, dialogId, modal, header, body, footer, buttonMode);
}

GuestPtr<Dialog> AppBaseDoDialogBody(GuestPtr<AppBase> app, int32_t dialogId, uint32_t modal,
                                     GuestPtr<StlWString> header, GuestPtr<StlWString> body,
                                     GuestPtr<StlWString> footer, int32_t buttonMode) {
  AppBaseVt::KillDialog(app, dialogId);
  const GuestPtr<Dialog> dialog = AppBaseVt::NewDialog(app, dialogId, modal, header, body, footer, buttonMode);
  AppBaseVt::AddDialogWithId(app, dialogId, dialog);
  return dialog;
}

uint32_t AppBaseKillDialogBody(GuestPtr<AppBase> app, int32_t dialogId) {
  return AppBaseVt::KillDialogWithOptions(app, dialogId, 1, 1);
}

uint32_t AppBaseKillDialogByPointerBody(GuestPtr<AppBase> app, GuestPtr<Dialog> dialog) {
  return AppBaseVt::KillDialog(app, dialog->widget.id.get());
}

void AppBaseAddDialogBody(GuestPtr<AppBase> app, GuestPtr<Dialog> dialog) {
  AppBaseVt::AddDialogWithId(app, dialog->widget.id.get(), dialog);
}

void AppBaseOnDialogButtonPressBody(GuestPtr<DialogListener> listener, int32_t dialogId, int32_t buttonId) {
  bool mapped;
  int32_t id = MapButton(dialogId, buttonId, &mapped);
  if (mapped) AppBaseVt::OnButtonPress(detail::AppOfPart(listener), id);
}

void AppBaseOnDialogButtonReleaseBody(GuestPtr<DialogListener> listener, int32_t dialogId, int32_t buttonId) {
  bool mapped;
  int32_t id = MapButton(dialogId, buttonId, &mapped);
  if (mapped) AppBaseVt::OnButtonRelease(detail::AppOfPart(listener), id);
}

}  // namespace title::app
