// Construction and destruction of the application base, its vtables and title-wide values, and the
// small operations construction relies on.
#include "app/app_base.h"


#include <algorithm>
#include <cstring>
#include <string>

#include "app/app_data.h"
#include "app/app_command_line.h"
#include "app/app_images.h"
#include "app/app_internal.h"
#include "app/app_network.h"
#include "app/app_properties.h"
#include "app/app_user_pads_locale_log.h"
#include "app/platform_display.h"
#include "app/platform_hooks.h"
#include "framework/images/byte_buffer.h"
#include "framework/renderer/debug_log.h"
#include "framework/resources/resource_manager.h"
#include "framework/script/script_compiler.h"
#include "framework/script/script_program.h"
#include "framework/services/gamepad.h"
#include "framework/services/music_manager.h"
#include "framework/services/sound_manager.h"
#include "framework/widgets/dialog.h"
#include "framework/widgets/widget_manager.h"
#include "rex/calls.h"
#include "rex/containers/frame_text.h"
#include "rex/crt.h"
#include "rex/crt/format.h"
#include "rex/image.h"
#include "rex/kernel/clock.h"
#include "rex/platform/system.h"

namespace title::app {

using namespace framework;

const rex::image::SyntheticVtable kAppBaseVtable{"AppBase", AppBaseVt::Image()};
const rex::image::SyntheticVtable kAppBaseDialogListenerVtable{
    "AppBase::DialogListener",
    AppBaseDialogListenerVt::ImageFor<DialogListener>(
        DialogListenerVt::ButtonPress.Bind(AppBaseOnDialogButtonPress),
        DialogListenerVt::ButtonRelease.Bind(AppBaseOnDialogButtonRelease))};
const rex::image::SyntheticVtable kAppBasePadListenerVtable{
    "AppBase::PadListener",
    AppBasePadListenerVt::ImageFor<GamepadListener>(GamepadListenerVt::ButtonDown.Bind(AppBasePadButtonDown),
                                                    GamepadListenerVt::ButtonUp.Bind(AppBasePadButtonUp),
                                                    GamepadListenerVt::AxisMoved.Bind(AppBasePadAxisEvent))};
const rex::image::SyntheticVtable kAppBaseNetworkCallbackVtable{"AppBase::NetworkCallback",
                                                                AppBaseNetworkCallbackVt::Image()};

namespace {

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

GuestPtr<be<uint32_t>> KeepAliveLastTickAddress() { return kKeepAliveLastTick.As<be<uint32_t>>(); }
GuestPtr<be<uint32_t>> KeepAliveCountdownAddress() { return kKeepAliveCountdown.As<be<uint32_t>>(); }
GuestPtr<be<uint32_t>> KeepAliveGateAddress() { return kKeepAliveGate.As<be<uint32_t>>(); }
GuestPtr<be<uint32_t>> FastForwardLastDrawTickAddress() { return kFastForwardLastDrawTick.As<be<uint32_t>>(); }
GuestPtr<be<uint32_t>> FastForwardStartedAddress() { return kFastForwardStarted.As<be<uint32_t>>(); }
GuestPtr<GuestPtr<TextureImage>> StatisticsImageAddress() { return kStatisticsImage.As<GuestPtr<TextureImage>>(); }
GuestPtr<uint8_t> DeviceLostAddress() { return kDeviceLost.As<uint8_t>(); }
GuestPtr<be<uint32_t>> LastSecondTickAddress() { return kLastSecondTick.As<be<uint32_t>>(); }
GuestPtr<be<uint32_t>> LastRecoveryTickAddress() { return kLastRecoveryTick.As<be<uint32_t>>(); }
GuestPtr<GuestPtr<TextureImage>> ClockImageAddress() { return kClockImage.As<GuestPtr<TextureImage>>(); }
GuestPtr<char> MemoryImageCountName() { return kMemoryImageCountName.As<char>(); }
GuestPtr<char> SharedImageCountName() { return kSharedImageCountName.As<char>(); }

namespace detail {

uint32_t TryAllocateBytes(uint32_t size) {
  try {
    return rex::crt::OperatorNew(size);
  } catch (const rex::crt::GuestBadAlloc&) {
    return 0;
  }
}

void InstallVtables(GuestPtr<AppBase> app) {
  app->vtable = kAppBaseVtable.address();
  app->dialogListener.vtable = kAppBaseDialogListenerVtable.address();
  app->padListener.vtable = kAppBasePadListenerVtable.address();
  app->networkCallback.vtable = kAppBaseNetworkCallbackVtable.address();
}

}  // namespace detail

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
  *GlobalAppPointer() = app;

  // The console's language number (which picks the locale texts) and its region number.
  a.locale = rex::platform::XGetLanguage();
  a.language = rex::platform::XGetRegion();
  a.deviceSuspended = 0;
  PlatformStartupHook();

  a.softwareCursorX = 0;
  a.softwareCursorY = 0;
  a.drawSoftwareCursor = 0;
  a.drawAdjustX = data::kInitialDrawAdjust;
  a.drawAdjustY = data::kInitialDrawAdjust;
  a.drawAdjustZ = data::kInitialDrawAdjust;

  for (int32_t port = 0; port < 4; ++port) {
    GuestPtr<Gamepad> pad = detail::TryAllocate<Gamepad>(kGamepadAllocationSize);
    if (pad) pad = GamepadConstruct(pad, port);
    a.gamepads[port] = pad;
    if (pad) GamepadSetListener(pad, PointerTo(a.padListener));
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
  a.gameInitFlag = 0;
  a.platformFlag = 0;
  for (uint32_t i = 0; i < kSaturationTableSize; ++i) a.saturationTable[i] = static_cast<uint8_t>(std::min(i, 255u));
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
  a.preferGpuDrawing = 0;
  a.gpuDrawingChosen = 0;
  a.gameClearedFlag = 0;
  a.playbackFilesExist = 0;
  a.inMainLoop = 0;
  a.runStartTick = 0;
  a.runStartTickCopy = 0;
  a.lastPresentTick = rex::kernel::GetTickCount();
  a.nextPresentTick = rex::kernel::GetTickCount();

  // The settings text read at construction.
  a.settingsRoot = nullptr;
  a.settingsReader = ScriptCompilerCreate();
  if (a.settingsReader) {
    rex::GuestFrame frame(rex::CallingContext());
    FrameText<StlString> name(frame, data::kSettingsName);
    FrameText<StlString> error(frame);
    const GuestPtr<ScriptProgram> root = ScriptCompilerVt::LoadProgram(a.settingsReader, name.get(), error.get());
    a.settingsRoot = root;
    if (root) {
      ScriptProgramVt::Run(root, 0, 0);
    } else if (Size(error.get()) != 0) {
      FrameText<StlString> message(frame);
      Assign(message.get(), rex::crt::FormatText(data::kSettingsErrorFormat, {rex::stl::CStr(error.get())}));
      AppBaseVt::Popup(app, message.get());
    }
  }

  for (auto& image : a.cursorImages) image = nullptr;

  {
    rex::GuestFrame frame(rex::CallingContext());
    FrameText<StlString> key(frame);
    FrameText<StlWString> text(frame);
    for (const auto& property : data::kDefaultStringProperties) {
      Assign(key.get(), property.key);
      Assign(text.get(), property.text);
      AppBaseSetStringProperty(app, key.get(), text.get());
    }
  }

  Assign(PointerTo(a.demoFilePrefix), data::kDemoFilePrefix);
  Assign(PointerTo(a.demoFilePath), Read(PointerTo(a.demoFilePrefix)));
  Append(PointerTo(a.demoFilePath), data::kDemoFileSuffix);

  a.recordingDemo = 0;
  a.playingDemo = 0;
  a.demoHeaderPending = 1;
  a.demoCommandOrdinal = -1;

  GuestPtr<WidgetManager> manager = detail::TryAllocate<WidgetManager>();
  if (manager) manager = WidgetManagerConstruct(manager, app);
  a.widgetManager = manager;
  GuestPtr<ResourceManager> resources = detail::TryAllocate<ResourceManager>(kResourceManagerAllocationSize);
  if (resources) resources = ResourceManagerConstruct(resources, app);
  a.resourceManager = resources;

  a.mainThreadId = 0;
  a.notificationListener = 0;
  a.systemServices = nullptr;
  a.returnToTitlePending = 0;
  return app;
}
TITLE_ENTRY(AppBaseConstruct);

void AppBaseDestructBody(GuestPtr<AppBase> app) {
  using namespace rex::stl;
  AppBase& a = *app;
  detail::InstallVtables(app);
  AppBaseVt::Shutdown(app);

  const GuestPtr<WidgetManager> manager = a.widgetManager;
  for (auto entry : a.dialogMap) {
    const GuestPtr<Dialog> dialog = *entry.value();
    // A missing widget manager has no widgets to detach.
    if (manager) WidgetContainerRemoveWidget(manager, dialog);
    detail::DeleteObject<WidgetContainerVt>(dialog);
  }
  a.dialogMap.Clear();
  a.dialogList.Clear();

  detail::DeleteObject<WidgetContainerVt>(a.widgetManager);
  if (a.resourceManager) {
    ResourceManagerVt::DeletingDestructor(a.resourceManager, 1);
  }

  GuestPtr<TextureImage>& statistics = *StatisticsImageAddress();
  if (statistics) {
    detail::DeleteObject<ImageVt>(statistics);
    statistics = nullptr;
  }

  for (auto entry = a.sharedImages.First(); entry;) {
    detail::DeleteObject<ImageVt>(entry.value()->image);
    entry = a.sharedImages.Erase(entry);
  }

  DiagnosticReportWrite();

  detail::DeleteObject<PlatformDisplayVt>(a.display);
  detail::DeleteObject<MusicManagerVt>(a.musicInterface);
  detail::DeleteObject<SoundManagerVt>(a.soundManager);

  AppBaseWaitForLoadingThread(app);
  *GlobalAppPointer() = nullptr;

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
TITLE_ENTRY(AppBaseDestruct);

GuestPtr<AppBase> AppBaseDeletingDestructorBody(GuestPtr<AppBase> app, uint32_t flags) {
  AppBaseDestruct(app);
  if (flags & 1) rex::crt::OperatorDelete(app.address());
  return app;
}
TITLE_ENTRY(AppBaseDeletingDestructor);

}  // namespace title::app
