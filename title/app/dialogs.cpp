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

bool IsModal(GuestPtr<Dialog> dialog) { return DialogVt::IsModal(dialog) != 0; }

// A dialog that is being taken away ends its modal wait with result 0 when it had been given -1.
void SettleModalResult(GuestPtr<Dialog> dialog) {
  if (dialog->result == -1) dialog->result = 0;
}

void RemoveFromList(GuestPtr<AppBase> app, GuestPtr<Dialog> dialog) {
  GuestList<GuestPtr<Dialog>>& list = app->dialogList;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (**it == dialog) {
      list.Erase(it);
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
  app->dialogMap.Insert(dialogId, dialog);
  app->dialogList.PushBack(dialog);
  const GuestPtr<WidgetManager> manager = app->widgetManager;
  WidgetContainerAddWidget(manager, dialog);
  if (IsModal(dialog)) {
    WidgetManagerPushModalLayerDefault(manager, dialog);
    AppBaseVt::ModalDialogOpened(app);
  }
}
TITLE_ENTRY(AppBaseAddDialogWithId);

uint32_t AppBaseKillDialogWithOptionsBody(GuestPtr<AppBase> app, int32_t dialogId, uint32_t removeWidget,
                                          uint32_t deleteWidget) {
  const auto entry = app->dialogMap.Find(dialogId);
  if (!entry) return 0;
  const GuestPtr<Dialog> dialog = *entry.value();
  SettleModalResult(dialog);
  RemoveFromList(app, dialog);
  app->dialogMap.Erase(entry);
  const GuestPtr<WidgetManager> manager = app->widgetManager;
  if (removeWidget || deleteWidget) WidgetContainerRemoveWidget(manager, dialog);
  if (IsModal(dialog)) {
    AppBaseVt::ModalDialogClosed(app);
    WidgetManagerPopModalLayer(manager, dialog);
  }
  if (deleteWidget) AppBaseVt::SafeDeleteWidget(app, dialog);
  return 1;
}
TITLE_ENTRY(AppBaseKillDialogWithOptions);

uint32_t AppBaseKillAllDialogsBody(GuestPtr<AppBase> app) {
  const GuestPtr<WidgetManager> manager = app->widgetManager;
  for (auto entry : app->dialogMap) {
    const GuestPtr<Dialog> dialog = *entry.value();
    SettleModalResult(dialog);
    WidgetContainerRemoveWidget(manager, dialog);
    if (IsModal(dialog)) {
      AppBaseVt::ModalDialogClosed(app);
      WidgetManagerPopModalLayer(manager, dialog);
    }
    AppBaseVt::SafeDeleteWidget(app, dialog);
  }
  app->dialogMap.Clear();
  app->dialogList.Clear();
  return 1;
}
TITLE_ENTRY(AppBaseKillAllDialogs);

GuestPtr<Dialog> AppBaseGetDialogBody(GuestPtr<AppBase> app, int32_t dialogId) {
  const auto entry = app->dialogMap.Find(dialogId);
  return entry ? *entry.value() : GuestPtr<Dialog>(nullptr);
}
TITLE_ENTRY(AppBaseGetDialog);

int32_t AppBaseGetDialogCountBody(GuestPtr<AppBase> app) { return static_cast<int32_t>(app->dialogMap.size()); }
TITLE_ENTRY(AppBaseGetDialogCount);

void AppBaseSafeDeleteWidgetBody(GuestPtr<AppBase> app, GuestPtr<Widget> widget) {
  int32_t depth = app->updateDepth;
  const GuestPtr<Dialog> dialog = widget ? WidgetAsDialog(widget) : GuestPtr<Dialog>(nullptr);
  if (dialog && dialog->waiting) depth -= 1;
  app->deferredDeletes.PushBack(DeferredDelete{depth, widget});
}
TITLE_ENTRY(AppBaseSafeDeleteWidget);

void AppBaseProcessDeferredDeletionsBody(GuestPtr<AppBase> app) {
  GuestList<DeferredDelete>& list = app->deferredDeletes;
  const GuestPtr<WidgetManager> manager = app->widgetManager;
  for (auto it = list.begin(); it != list.end();) {
    const GuestPtr<DeferredDelete> entry = *it;
    if (app->updateDepth > entry->depth) {
      ++it;
      continue;
    }
    const GuestPtr<Widget> widget = entry->widget;
    if (manager) {
      if (manager->focus == widget) manager->focus = nullptr;
      if (manager->selection == widget) manager->selection = nullptr;
    }
    // Unlinked before the widget goes, so that a deletion the widget's destructor asks for cannot
    // reach this entry again.
    it = list.Erase(it);
    detail::DeleteObject<WidgetContainerVt>(widget);
  }
}
TITLE_ENTRY(AppBaseProcessDeferredDeletions);

GuestPtr<Dialog> AppBaseNewDialogBody(GuestPtr<AppBase>, int32_t dialogId, uint32_t modal, GuestPtr<StlWString> header,
                                      GuestPtr<StlWString> body, GuestPtr<StlWString> footer, int32_t buttonMode) {
  const GuestPtr<Dialog> dialog(rex::crt::OperatorNew(sizeof(Dialog)));
  return DialogConstruct(dialog, nullptr, nullptr, dialogId, modal, header, body, footer, buttonMode);
}
TITLE_ENTRY(AppBaseNewDialog);

GuestPtr<Dialog> AppBaseDoDialogBody(GuestPtr<AppBase> app, int32_t dialogId, uint32_t modal,
                                     GuestPtr<StlWString> header, GuestPtr<StlWString> body,
                                     GuestPtr<StlWString> footer, int32_t buttonMode) {
  AppBaseVt::KillDialog(app, dialogId);
  const GuestPtr<Dialog> dialog = AppBaseVt::NewDialog(app, dialogId, modal, header, body, footer, buttonMode);
  AppBaseVt::AddDialogWithId(app, dialogId, dialog);
  return dialog;
}
TITLE_ENTRY(AppBaseDoDialog);

uint32_t AppBaseKillDialogBody(GuestPtr<AppBase> app, int32_t dialogId) {
  return AppBaseVt::KillDialogWithOptions(app, dialogId, 1, 1);
}
TITLE_ENTRY(AppBaseKillDialog);

uint32_t AppBaseKillDialogByPointerBody(GuestPtr<AppBase> app, GuestPtr<Dialog> dialog) {
  return AppBaseVt::KillDialog(app, dialog->widget.id.get());
}
TITLE_ENTRY(AppBaseKillDialogByPointer);

void AppBaseAddDialogBody(GuestPtr<AppBase> app, GuestPtr<Dialog> dialog) {
  AppBaseVt::AddDialogWithId(app, dialog->widget.id.get(), dialog);
}
TITLE_ENTRY(AppBaseAddDialog);

void AppBaseOnDialogButtonPressBody(GuestPtr<DialogListener> listener, int32_t dialogId, int32_t buttonId) {
  bool mapped;
  int32_t id = MapButton(dialogId, buttonId, &mapped);
  if (mapped) AppBaseVt::OnButtonPress(detail::AppOfPart(listener), id);
}
TITLE_ENTRY(AppBaseOnDialogButtonPress);

void AppBaseOnDialogButtonReleaseBody(GuestPtr<DialogListener> listener, int32_t dialogId, int32_t buttonId) {
  bool mapped;
  int32_t id = MapButton(dialogId, buttonId, &mapped);
  if (mapped) AppBaseVt::OnButtonRelease(detail::AppOfPart(listener), id);
}
TITLE_ENTRY(AppBaseOnDialogButtonRelease);

}  // namespace title::app
