// Construction and destruction of the application base, its vtables and title-wide values, and the
// small operations construction relies on.
#include "app/app_base.h"

#include <fmt/format.h>

#include <cstring>
#include <string>

#include "app/app_data.h"
#include "app/app_command_line.h"
#include "app/app_images.h"
#include "app/app_internal.h"
#include "app/app_network.h"
#include "app/app_properties.h"
#include "app/platform_display.h"
#include "framework/images/byte_buffer.h"
#include "framework/renderer/debug_log.h"
#include "framework/resources/resource_manager.h"
#include "framework/script/script_compiler.h"
#include "framework/script/script_program.h"
#include "framework/services/gamepad.h"
#include "framework/widgets/dialog.h"
#include "framework/widgets/widget_manager.h"
#include "rex/calls.h"
#include "rex/containers/frame_text.h"
#include "rex/crt.h"
#include "rex/image.h"
#include "rex/kernel/clock.h"
#include "rex/platform/system.h"

namespace title::app {

using namespace framework;

namespace {

std::vector<uint32_t> PrimarySlots() {
  std::vector<uint32_t> slots(AppBaseSlot::kCount, 0);
  auto set = [&](uint32_t offset, uint32_t address) { slots[offset / 4] = address; };
  const uint32_t empty = AppBaseEmptyHook.address();
  set(AppBaseSlot::kOnButtonPress, empty);
  set(AppBaseSlot::kOnButtonRelease, empty);
  set(AppBaseSlot::kHandleNotification, empty);
  set(AppBaseSlot::kFrameStep, AppBaseFrameStep.address());
  set(AppBaseSlot::kSetCursor, AppBaseSetCursor.address());
  set(AppBaseSlot::kGetCursor, AppBaseGetCursor.address());
  set(AppBaseSlot::kSetCursorImage, AppBaseSetCursorImage.address());
  set(AppBaseSlot::kApplyCursor, AppBaseApplyCursor.address());
  set(AppBaseSlot::kMakeMusicInterface, AppBaseMakeMusicInterface.address());
  set(AppBaseSlot::kEnableCustomCursors, AppBaseEnableCustomCursors.address());
  set(AppBaseSlot::kSilenceAndBlockCursor, AppBaseSilenceAndBlockCursor.address());
  set(AppBaseSlot::kGetLoadingProgress, AppBaseGetLoadingProgress.address());
  set(AppBaseSlot::kExternalOpenFailed, AppBaseExternalOpenFailed.address());
  set(AppBaseSlot::kExternalOpenSucceeded, AppBaseExternalOpenSucceeded.address());
  set(AppBaseSlot::kSetClipboard, empty);
  set(AppBaseSlot::kIsEnterOrRKey, AppBaseIsEnterOrRKey.address());
  set(AppBaseSlot::kPlaySample, AppBasePlaySample.address());
  set(AppBaseSlot::kPlaySamplePanned, AppBasePlaySamplePanned.address());
  set(AppBaseSlot::kPlaySampleFull, AppBasePlaySampleFull.address());
  set(AppBaseSlot::kPlaySample3D, AppBasePlaySample3D.address());
  set(AppBaseSlot::kGetMusicVolume, AppBaseGetMusicVolume.address());
  set(AppBaseSlot::kGetSfxVolume, AppBaseGetSfxVolume.address());
  set(AppBaseSlot::kSetMasterVolume, AppBaseSetMasterVolume.address());
  set(AppBaseSlot::kSetMusicVolume, AppBaseSetMusicVolume.address());
  set(AppBaseSlot::kSetSfxVolume, AppBaseSetSfxVolume.address());
  set(AppBaseSlot::kMuteAudio, AppBaseMuteAudio.address());
  set(AppBaseSlot::kUnmuteAudio, AppBaseUnmuteAudio.address());
  set(AppBaseSlot::kGetMasterVolume, AppBaseGetMasterVolume.address());
  set(AppBaseSlot::kIsMuted, AppBaseIsMuted.address());
  set(AppBaseSlot::kDrawFrame, AppBaseDrawFrame.address());
  set(AppBaseSlot::kPresent, AppBasePresent.address());
  set(AppBaseSlot::kPostPresent, empty);
  set(AppBaseSlot::kDisplayRestored, empty);
  set(AppBaseSlot::kSwitchScreenModeWindowed, AppBaseSwitchScreenModeWindowed.address());
  set(AppBaseSlot::kSwitchScreenModeWanted, AppBaseSwitchScreenModeWanted.address());
  set(AppBaseSlot::kBeforeDisplayReinit, empty);
  set(AppBaseSlot::kOnDisplayReinit, empty);
  set(AppBaseSlot::kAfterDisplayReinit, empty);
  set(AppBaseSlot::kGetSharedImage, AppBaseGetSharedImage.address());
  set(AppBaseSlot::kGetImage, AppBaseGetImage.address());
  set(AppBaseSlot::kGetInfoText, AppBaseGetInfoText.address());
  set(AppBaseSlot::kRefreshOverridableText, AppBaseRefreshOverridableText.address());
  set(AppBaseSlot::kGetClassName, AppBaseGetClassName.address());
  set(AppBaseSlot::kMakeDisplay, AppBaseMakeDisplay.address());
  set(AppBaseSlot::kShowResourceError, AppBaseShowResourceError.address());
  set(AppBaseSlot::kVisitMemoryImagesLocked, AppBaseVisitMemoryImagesLocked.address());
  set(AppBaseSlot::kVisitMemoryImagesAtSlot288, AppBaseVisitMemoryImagesAtSlot288.address());
  set(AppBaseSlot::kVisitMemoryImagesAtSlot292, AppBaseVisitMemoryImagesAtSlot292.address());
  set(AppBaseSlot::kUpdateFrames, AppBaseUpdateFrames.address());
  set(AppBaseSlot::kRunUpdate, AppBaseRunUpdate.address());
  set(AppBaseSlot::kRunUpdateFraction, empty);
  set(AppBaseSlot::kPostLayoutInit, empty);
  set(AppBaseSlot::kLoadingThreadCompleted, empty);
  set(AppBaseSlot::kDeletingDestructor, AppBaseDeletingDestructor.address());
  set(AppBaseSlot::kPostInit, empty);
  set(AppBaseSlot::kOnShutdown, empty);
  set(AppBaseSlot::kFinishRun, empty);
  set(AppBaseSlot::kLoadingProc, empty);
  set(AppBaseSlot::kNewDialog, AppBaseNewDialog.address());
  set(AppBaseSlot::kMsgBox, AppBaseMsgBox.address());
  set(AppBaseSlot::kPopup, AppBasePopup.address());
  set(AppBaseSlot::kSafeDeleteWidget, AppBaseSafeDeleteWidget.address());
  set(AppBaseSlot::kShutdown, AppBaseShutdown.address());
  set(AppBaseSlot::kStart, AppBaseStart.address());
  set(AppBaseSlot::kInit, AppBaseInit.address());
  set(AppBaseSlot::kDoDialog, AppBaseDoDialog.address());
  set(AppBaseSlot::kGetDialog, AppBaseGetDialog.address());
  set(AppBaseSlot::kAddDialog, AppBaseAddDialog.address());
  set(AppBaseSlot::kAddDialogWithId, AppBaseAddDialogWithId.address());
  set(AppBaseSlot::kKillDialogByPointer, AppBaseKillDialogByPointer.address());
  set(AppBaseSlot::kKillDialog, AppBaseKillDialog.address());
  set(AppBaseSlot::kKillDialogWithOptions, AppBaseKillDialogWithOptions.address());
  set(AppBaseSlot::kKillAllDialogs, AppBaseKillAllDialogs.address());
  set(AppBaseSlot::kModalDialogOpened, empty);
  set(AppBaseSlot::kModalDialogClosed, empty);
  set(AppBaseSlot::kLostFocus, AppBaseLostFocus.address());
  set(AppBaseSlot::kPreDisplayInit, empty);
  set(AppBaseSlot::kRunUntilUpdate, AppBaseRunUntilUpdate.address());
  set(AppBaseSlot::kMainLoop, AppBaseMainLoop.address());
  set(AppBaseSlot::kLoopStep, AppBaseLoopStep.address());
  set(AppBaseSlot::kSelectionChanged, empty);
  set(AppBaseSlot::kGotFocus, empty);
  set(AppBaseSlot::kReadCommandLine, AppBaseReadCommandLine.address());
  set(AppBaseSlot::kLoadMainProperties, AppBaseLoadMainProperties.address());
  set(AppBaseSlot::kLoadResourcesDescription, AppBaseLoadResourcesDescription.address());
  set(AppBaseSlot::kCheckStoredFile, AppBaseCheckStoredFile.address());
  set(AppBaseSlot::kSetNetworkListener, AppBaseSetNetworkListener.address());
  set(AppBaseSlot::kStartNetworkSession, AppBaseStartNetworkSession.address());
  set(AppBaseSlot::kQueueNetworkMessage, AppBaseQueueNetworkMessage.address());
  set(AppBaseSlot::kClearNetworkMessages, AppBaseClearNetworkMessages.address());
  set(AppBaseSlot::kCancelNetworkMessages, AppBaseCancelNetworkMessages.address());
  set(AppBaseSlot::kAbortNetworkMessages, AppBaseAbortNetworkMessages.address());
  return slots;
}

const rex::image::Vtable kPrimaryVtable{kAppBaseVtable, "AppBase", PrimarySlots()};
const rex::image::Vtable kDialogListenerVtable{
    kAppBaseDialogListenerVtable, "AppBase::DialogListener",
    {AppBaseOnDialogButtonPress.address(), AppBaseOnDialogButtonRelease.address(), 0}};
const rex::image::Vtable kPadListenerVtable{kAppBasePadListenerVtable, "AppBase::PadListener", {0, 0, 0, 0}};
const rex::image::Vtable kNetworkCallbackVtable{
    kAppBaseNetworkCallbackVtable,
    "AppBase::NetworkCallback",
    {AppBaseRelayNetworkState.address(), AppBaseRelayNetworkSlot4.address(), AppBaseRelayNetworkSlot8.address(),
     AppBaseRelayNetworkSlot12.address(), AppBaseRelayNetworkSlot16.address(), AppBaseRelayNetworkSlot20.address(),
     AppBaseRelayNetworkSlot24.address(), AppBaseRelayNetworkSlot28.address(), AppBaseRelayNetworkSlot32.address(),
     AppBaseRelayNetworkSlot36.address(), AppBaseRelayNetworkSlot40.address(), AppBaseRelayNetworkSlot44.address()}};

const rex::image::Data kGlobalApp{kGlobalAppAddress, rex::image::Words({0}), "gAppBase"};
const rex::image::Data kDrawingSuppressed{kDrawingSuppressedAddress, {0}, "drawingSuppressed"};
const rex::image::SyntheticData kKeepAliveLastTick{rex::image::Words({0}), "AppBase keep-alive last tick"};
const rex::image::SyntheticData kKeepAliveCountdown{rex::image::Words({0}), "AppBase keep-alive countdown"};
const rex::image::SyntheticData kKeepAliveGate{rex::image::Words({0}), "AppBase keep-alive gate"};
const rex::image::SyntheticData kFastForwardLastDrawTick{rex::image::Words({0}), "AppBase fast-forward draw tick"};
const rex::image::SyntheticData kFastForwardStarted{rex::image::Words({0}), "AppBase fast-forward started"};
const rex::image::SyntheticData kMemoryImageCountName{rex::image::Text("memory images"), "AppBase memory image count name"};
const rex::image::SyntheticData kSharedImageCountName{rex::image::Text("shared images"), "AppBase shared image count name"};
const rex::image::SyntheticData kDeviceLost{rex::image::Words({0}), "AppBase device lost"};
const rex::image::SyntheticData kLastSecondTick{rex::image::Words({0}), "AppBase last second tick"};
const rex::image::SyntheticData kLastRecoveryTick{rex::image::Words({0}), "AppBase last recovery tick"};
const rex::image::SyntheticData kClockImage{rex::image::Words({0}), "AppBase clock image"};
const rex::image::SyntheticData kStatisticsImage{rex::image::Words({0}), "AppBase statistics image"};

}  // namespace

uint32_t KeepAliveLastTickAddress() { return kKeepAliveLastTick.address(); }
uint32_t KeepAliveCountdownAddress() { return kKeepAliveCountdown.address(); }
uint32_t KeepAliveGateAddress() { return kKeepAliveGate.address(); }
uint32_t FastForwardLastDrawTickAddress() { return kFastForwardLastDrawTick.address(); }
uint32_t FastForwardStartedAddress() { return kFastForwardStarted.address(); }
uint32_t StatisticsImageAddress() { return kStatisticsImage.address(); }
uint32_t DeviceLostAddress() { return kDeviceLost.address(); }
uint32_t LastSecondTickAddress() { return kLastSecondTick.address(); }
uint32_t LastRecoveryTickAddress() { return kLastRecoveryTick.address(); }
uint32_t ClockImageAddress() { return kClockImage.address(); }
uint32_t MemoryImageCountNameAddress() { return kMemoryImageCountName.address(); }
uint32_t SharedImageCountNameAddress() { return kSharedImageCountName.address(); }

namespace detail {

uint32_t TryAllocate(uint32_t size) {
  try {
    return rex::crt::OperatorNew(size);
  } catch (const rex::crt::GuestBadAlloc&) {
    return 0;
  }
}

void InstallVtables(GuestPtr<AppBase> app) {
  app->vtable = kAppBaseVtable;
  app->dialogListenerVtable = kAppBaseDialogListenerVtable;
  app->padListenerVtable = kAppBasePadListenerVtable;
  app->networkCallbackVtable = kAppBaseNetworkCallbackVtable;
}

}  // namespace detail

using detail::AddressOf;
using detail::PointerTo;

GuestPtr<AppBase> AppBaseConstructBody(GuestPtr<AppBase> app) {
  using namespace rex::stl;
  AppBase& a = *app;
  // Unnamed bytes start out zero, so that saved copies of the object do not depend on the heap.
  std::memset(reinterpret_cast<uint8_t*>(&a) + 16, 0, sizeof(AppBase) - 16);
  detail::InstallVtables(app);

  Construct(PointerTo(a.platformShortText));
  Construct(PointerTo(a.platformLongText));
  Construct(PointerTo(a.productName));
  Construct(PointerTo(a.propertyAndVersionText));
  Construct(PointerTo(a.overridableText));
  Construct(PointerTo(a.optionText));
  a.dialogMap.Construct();
  a.dialogList.Construct();
  a.outgoingMessages.Construct();
  Construct(PointerTo(a.reportLinkText));
  Construct(PointerTo(a.versionText));
  Construct(PointerTo(a.externalOpenTarget));
  a.memoryImages.Construct();
  a.sharedImages.Construct();
  a.deferredDeletes.Construct();
  Construct(PointerTo(a.demoFilePrefix));
  Construct(PointerTo(a.demoFilePath));
  ByteBufferConstruct(PointerTo(a.demoStream));
  a.demoHandleIds.Construct();
  a.demoMarkers.Construct();
  a.screenRect = Rect{0, 0, 0, 0};
  a.stringProperties.Construct();
  a.boolProperties.Construct();
  a.intProperties.Construct();
  a.doubleProperties.Construct();
  a.stringListProperties.Construct();
  Construct(PointerTo(a.messageBoxText));
  Construct(PointerTo(a.messageBoxTitle));

  a.messageBoxCount = 0;
  rex::Store<uint32_t>(kGlobalAppAddress, app.address());

  a.locale = rex::platform::XGetLocale();
  a.language = rex::platform::XGetLanguage();
  a.deviceSuspended = 0;

  a.softwareCursorX = 0;
  a.softwareCursorY = 0;
  a.drawSoftwareCursor = 0;
  a.drawAdjustX = data::kInitialDrawAdjust;
  a.drawAdjustY = data::kInitialDrawAdjust;
  a.drawAdjustZ = data::kInitialDrawAdjust;

  for (int32_t port = 0; port < 4; ++port) {
    GuestPtr<Gamepad> pad(detail::TryAllocate(kGamepadAllocationSize));
    if (pad) pad = GamepadConstruct(pad, port);
    a.gamepads[port] = pad;
    if (pad) GamepadSetListener(pad, GuestPtr<GamepadListener>(app.address() + kPadListenerOffset));
  }

  a.startTick = rex::kernel::GetTickCount();
  Assign(PointerTo(a.productName), data::kProductName);
  a.backlogHoldMs = 0;
  a.width = 640;
  a.height = 480;
  a.colorDepth = 16;
  a.musicVolume = data::kInitialVolume;
  a.sfxVolume = data::kInitialVolume;
  a.restoreMusicVolume = data::kRestoreVolume;
  a.restoreSoundVolume = data::kRestoreVolume;
  a.commandLineRead = 0;
  a.highCharsAllowed = 1;
  a.keepAliveOnAtInit = 1;
  a.dataSignatureCheckOff = 0;
  a.customCursorBlocked = 0;
  a.quitting = 0;
  a.updatesStopped = 0;
  a.wantWindowed = 1;
  a.windowed = 1;
  a.deviceResetRequested = 0;
  a.initialized = 0;
  a.displayModeArg = 0;
  a.musicInterfaceParam = 0;
  a.keepAliveOff = 0;
  a.networkSession = nullptr;
  a.networkListener = nullptr;
  a.display = nullptr;
  a.screenImageOption = 0;
  a.musicInterface = nullptr;
  a.externalOpenPending = 0;
  a.quitAfterExternalOpen = 0;
  a.muteCount = 0;
  a.autoMuteCount = 0;
  a.fastForwardMuted = 0;
  a.muteOnFocusLoss = 1;
  a.sharedImagesReleased = 0;
  a.updatesSinceDraw = 0;
  a.updateIntervalMs = 10;
  a.drawingWidgets = 0;
  a.lastDrawSkipped = 0;
  a.drawPending = 1;
  a.pendingUpdates = data::kNoPendingUpdates;
  a.timeAccumulatorMs = data::kNoElapsedTimeMs;
  a.lastTickStamp = 0;
  a.sleepCount = 0;
  a.presentedFrames = 0;
  a.updateCount = 0;
  a.updateState = 0;
  a.updateDepth = 0;
  a.speedFactor = data::kInitialSpeedFactor;
  a.paused = 0;
  a.fastForwardToUpdate = 0;
  a.fastForwardToMarker = 0;
  a.fastForwardStep = 0;
  a.cursorKind = 0;
  a.soundManager = nullptr;
  a.mouseInWindow = 0;
  a.appActive = 1;
  a.minimized = 0;
  a.drawStateLocked = 0;
  a.hasFocus = 1;
  a.drawTimeTotal = 0;
  a.widgetUpdateCount = 0;
  a.showStatistics = 0;
  a.statisticsMode = 0;
  a.lastPresentDuration = 0;
  a.loadingThreadEnabled = 1;
  a.loadingThreadStarted = 0;
  a.loadingThreadDone = 0;
  a.loadingCompletionHandled = 0;
  a.loadingThrottle = 0;
  a.shutdownPending = 0;
  a.shutdownBlocked = 0;
  a.standardCursorShown = 1;
  a.customCursorsEnabled = 1;
  a.forcePresent = 0;
  a.weeklyWait = 1;
  a.loadingTaskCount = 0;
  a.loadingTasksDone = 0;
  a.demoLength = 0;
  a.demoMouseX = 0;
  a.demoMouseY = 0;
  a.demoNextRecordUpdate = 0;
  a.demoShortCommand = 0;
  a.demoCommand = 0;
  a.demoCommandBitPos = 0;
  a.demoLoadingCompleted = 0;
  a.nextDemoHandleId = 0;
  a.displayRefreshRate = 100;
  a.vsyncUpdates = 0;
  a.vsyncBroken = 0;
  a.vsyncBrokenCount = 0;
  a.vsyncTestStartTick = 0;
  a.vsyncTestUpdates = 0;
  a.waitForVsync = 0;
  a.softVsyncWait = 1;
  a.alternatePresentationRect = 0;
  a.lastPresentTick = rex::kernel::GetTickCount();
  a.nextPresentTick = rex::kernel::GetTickCount();

  // The settings text read at construction.
  a.settingsRoot = nullptr;
  a.settingsReader = ScriptCompilerCreate();
  if (a.settingsReader) {
    rex::GuestFrame frame(rex::detail::CallingContext());
    FrameText<StlString> name(frame, data::kSettingsName);
    FrameText<StlString> error(frame);
    const GuestPtr<ScriptProgram> root = ScriptCompilerVt::LoadProgram(a.settingsReader, name.get(), error.get());
    a.settingsRoot = root;
    if (root) {
      ScriptProgramVt::Run(root, 0, 0);
    } else if (Size(error.get()) != 0) {
      FrameText<StlString> message(frame);
      Assign(message.get(), fmt::format(fmt::runtime(data::kSettingsErrorFormat), Read(error.get())));
      detail::Virtual(app, AppBaseSlot::kPopup, message.get());
    }
  }

  for (auto& image : a.cursorImages) image = nullptr;

  {
    rex::GuestFrame frame(rex::detail::CallingContext());
    FrameText<StlString> key(frame);
    FrameText<StlWString> text(frame);
    for (const auto& property : data::kDefaultStringProperties) {
      Assign(key.get(), property.key);
      Assign(text.get(), property.text);
      AppBaseSetStringProperty(app, key.get(), text.get());
    }
  }

  Assign(PointerTo(a.demoFilePrefix), data::kDemoFilePrefix);
  Assign(PointerTo(a.demoFilePath), Read(GuestPtr<StlString>(AddressOf(a.demoFilePrefix))));
  Append(PointerTo(a.demoFilePath), data::kDemoFileSuffix);

  a.recordingDemo = 0;
  a.playingDemo = 0;
  a.demoHeaderPending = 1;
  a.demoCommandOrdinal = -1;

  GuestPtr<WidgetManager> manager(detail::TryAllocate(sizeof(WidgetManager)));
  if (manager) manager = WidgetManagerConstruct(manager, app);
  a.widgetManager = manager;
  GuestPtr<ResourceManager> resources(detail::TryAllocate(kResourceManagerAllocationSize));
  if (resources) resources = ResourceManagerConstruct(resources, app);
  a.resourceManager = resources;

  a.mainThreadId = 0;
  a.notificationListener = 0;
  a.systemServices = nullptr;
  a.returnToTitlePending = 0;
  return app;
}

void AppBaseDestructBody(GuestPtr<AppBase> app) {
  using namespace rex::stl;
  AppBase& a = *app;
  detail::InstallVtables(app);
  detail::Virtual(app, AppBaseSlot::kShutdown);

  const GuestPtr<WidgetManager> manager = a.widgetManager;
  for (auto entry : a.dialogMap) {
    const GuestPtr<Dialog> dialog = *entry.value();
    // A missing widget manager has no widgets to detach.
    if (manager) WidgetContainerRemoveWidget(manager, dialog);
    detail::DeleteObject(dialog);
  }
  a.dialogMap.Clear();
  a.dialogList.Clear();

  detail::DeleteObject(a.widgetManager);
  if (a.resourceManager) {
    ResourceManagerVt::DeletingDestructor(a.resourceManager, 1);
  }

  const GuestPtr<Image> statistics(rex::Load<uint32_t>(StatisticsImageAddress()));
  if (statistics) {
    detail::DeleteObject(statistics);
    rex::Store<uint32_t>(StatisticsImageAddress(), 0);
  }

  for (auto entry = a.sharedImages.First(); entry;) {
    detail::DeleteObject(entry.value()->image);
    entry = a.sharedImages.Erase(entry);
  }

  DiagnosticReportWrite();

  detail::DeleteObject(a.display);
  detail::DeleteObject(a.musicInterface);
  detail::DeleteObject(a.soundManager);

  AppBaseWaitForLoadingThread(app);
  rex::Store<uint32_t>(kGlobalAppAddress, 0);

  Destroy(PointerTo(a.messageBoxTitle));
  Destroy(PointerTo(a.messageBoxText));
  a.stringListProperties.Destroy();
  a.doubleProperties.Destroy();
  a.intProperties.Destroy();
  a.boolProperties.Destroy();
  a.stringProperties.Destroy();
  a.demoMarkers.Destroy();
  a.demoHandleIds.Destroy();
  ByteBufferDestruct(PointerTo(a.demoStream));
  Destroy(PointerTo(a.demoFilePath));
  Destroy(PointerTo(a.demoFilePrefix));
  a.deferredDeletes.Destroy();
  a.sharedImages.Destroy();
  a.memoryImages.Destroy();
  Destroy(PointerTo(a.externalOpenTarget));
  Destroy(PointerTo(a.versionText));
  Destroy(PointerTo(a.reportLinkText));
  a.outgoingMessages.Destroy();
  a.dialogList.Destroy();
  a.dialogMap.Destroy();
  Destroy(PointerTo(a.optionText));
  Destroy(PointerTo(a.overridableText));
  Destroy(PointerTo(a.propertyAndVersionText));
  Destroy(PointerTo(a.productName));
  Destroy(PointerTo(a.platformLongText));
  Destroy(PointerTo(a.platformShortText));
}

GuestPtr<AppBase> AppBaseDeletingDestructorBody(GuestPtr<AppBase> app, uint32_t flags) {
  AppBaseDestruct(app);
  if (flags & 1) rex::crt::OperatorDelete(app.address());
  return app;
}

}  // namespace title::app
