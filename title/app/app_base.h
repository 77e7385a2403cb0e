// The framework's application base object: one instance while the title runs, the base of the platform
// layer's application and of the game application. It owns the widget manager, the dialog registry,
// the property maps and the recorded-input stream, and it runs the frame loop on the title's main
// thread.
//
// The layout is fixed: the host and the rest of the title read many of these fields by offset.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "framework/images/byte_buffer.h"
#include "framework/images/texture_image.h"
#include "framework/resources/shared_image_ref.h"
#include "framework/services/gamepad.h"
#include "framework/widgets/dialog.h"
#include "framework/widgets/rect.h"
#include "rex/containers/list.h"
#include "rex/containers/map.h"
#include "rex/containers/string.h"
#include "rex/image.h"
#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/platform/networking.h"
#include "rex/title_function.h"
#include "rex/virtual.h"

namespace title::framework {
struct Dialog;
struct Gamepad;
struct Image;
struct MemoryImage;
struct MusicManager;
struct ResourceManager;
struct ScriptCompiler;
struct ScriptProgram;
struct SoundInstance;
struct SoundManager;
struct Widget;
struct WidgetManager;
}  // namespace title::framework

namespace title::app {

using rex::be;
using rex::GuestPtr;
using rex::Pad;
using rex::stl::GuestList;
using rex::stl::GuestMap;
using rex::stl::GuestSet;
using rex::stl::StlString;
using rex::stl::StlWString;

// The neighbours the application base holds or passes on (their layouts are in their own headers).
using framework::ByteBuffer;
using framework::Dialog;
using framework::Gamepad;
using framework::Image;
using framework::MemoryImage;
using framework::MusicManager;
using framework::Rect;
using framework::ResourceManager;
using framework::ScriptCompiler;
using framework::ScriptProgram;
using framework::SharedImageRecord;
using framework::SharedImageRef;
using framework::SoundInstance;
using framework::SoundManager;
using framework::Widget;
using framework::WidgetManager;
struct NetworkListener;
struct PlatformDisplay;
// A report handed on by the report operations: narrow key to narrow text.
using ReportMap = GuestMap<StlString, StlString>;
struct SystemNotificationListener;

// One queued network message.
struct NetworkMessage {
  static constexpr bool kGuestPlainData = true;
  static constexpr uint32_t kGuestAlign = 8;
  be<uint64_t> senderId;
  be<uint64_t> recipientId;
  uint8_t loopBack;
  uint8_t data[259];
  be<int32_t> length;
};
GUEST_FIELD(NetworkMessage, loopBack, 16);
GUEST_FIELD(NetworkMessage, data, 17);
GUEST_FIELD(NetworkMessage, length, 276);
GUEST_SIZE(NetworkMessage, 280);

// One entry of the deferred widget deletions.
struct DeferredDelete {
  static constexpr bool kGuestPlainData = true;
  be<int32_t> depth;
  GuestPtr<Widget> widget;
};
GUEST_SIZE(DeferredDelete, 8);

// A marker of the recorded input: its name and the update it stands at.
struct DemoMarker {
  StlString name;
  be<int32_t> update;
  void Construct() { rex::stl::Construct(GuestPtr<StlString>::FromHost(&name)); }
  void Destroy() { rex::stl::Destroy(GuestPtr<StlString>::FromHost(&name)); }
};
GUEST_FIELD(DemoMarker, update, 28);
GUEST_SIZE(DemoMarker, 32);

// The key of a shared image: its name and its variant, both kept in upper case.
struct SharedImageName {
  StlString name;
  StlString variant;
  void Construct() {
    rex::stl::Construct(GuestPtr<StlString>::FromHost(&name));
    rex::stl::Construct(GuestPtr<StlString>::FromHost(&variant));
  }
  void Destroy() {
    rex::stl::Destroy(GuestPtr<StlString>::FromHost(&name));
    rex::stl::Destroy(GuestPtr<StlString>::FromHost(&variant));
  }
};
GUEST_FIELD(SharedImageName, variant, 28);
GUEST_SIZE(SharedImageName, 56);

// Orders shared images by name, then by variant, both compared in upper case (ASCII letters), byte by
// byte, a prefix first. A new key is stored in upper case.
struct SharedImageOrder {
  struct Sought {
    std::string_view name;
    std::string_view variant;
  };
  static int Compare(const Sought& sought, GuestPtr<SharedImageName> have);
  static void Fill(GuestPtr<SharedImageName> key, const Sought& sought);
};

// Entries of the application's saturation table.
inline constexpr uint32_t kSaturationTableSize = 512;

struct AppBase {
  be<uint32_t> vtable;                               // primary: the application's own operations (AppBaseVt)
  framework::DialogListener dialogListener;          // told about dialog answers (AppBaseDialogListenerVt)
  framework::GamepadListener padListener;            // told about pad events (AppBasePadListenerVt)
  rex::platform::NetworkCallback networkCallback;    // the networking start-up's callback (AppBaseNetworkCallbackVt)
  be<int32_t> softwareCursorX;
  be<int32_t> softwareCursorY;
  uint8_t drawSoftwareCursor;
  Pad<27> pad25;
  GuestPtr<Gamepad> gamepads[4];  // by controller user 0..3; the game reads them by offset
  be<uint32_t> randomSeed;
  Pad<4> pad72;
  // Two texts that the platform layer's constructor sets to fixed 6- and 12-character texts; nothing
  // in the title reads them. Constructed empty here.
  StlString platformShortText;
  StlString platformLongText;
  StlString productName;  // quoted by the information text; a platform property may replace it
  // Wide text that the platform layer builds from a property, a separator and versionText (the game
  // application sets a fixed text). Constructed empty here.
  StlWString propertyAndVersionText;
  StlString overridableText;  // a string property under data::kOverridableTextKey replaces it
  StlString optionText;
  Pad<16> pad244;
  be<int32_t> backlogHoldMs;
  be<int32_t> width;
  be<int32_t> height;
  be<int32_t> colorDepth;
  Pad<4> pad276;
  be<double> musicVolume;
  be<double> sfxVolume;
  be<double> restoreMusicVolume;
  be<double> restoreSoundVolume;
  uint8_t commandLineRead;
  Pad<2> pad313;
  uint8_t dataSignatureCheckOff;  // the platform layer's; 0 at construction
  Pad<1> pad316;
  uint8_t highCharsAllowed;
  uint8_t keepAliveOnAtInit;  // 1 unless keepAliveOff was set when Init ran
  Pad<5> pad319;
  uint8_t gameInitFlag;  // the game application's: its Init sets it unless its own flag says otherwise; 0 here
  Pad<35> pad325;
  uint8_t platformFlag;  // the platform layer's: its constructor clears it; 0 here
  Pad<3> pad361;
  // Entry i is i for i < 256 and 255 above: the sum of two 8-bit channels clamped to 255, for the memory
  // images' additive pixel paths, which reach it through their application. Filled by the constructor.
  uint8_t saturationTable[kSaturationTableSize];
  GuestPtr<WidgetManager> widgetManager;
  GuestMap<be<int32_t>, GuestPtr<Dialog>> dialogMap;  // by dialog id
  GuestList<GuestPtr<Dialog>> dialogList;             // in the order they were added
  be<uint32_t> mainThreadId;
  uint8_t customCursorBlocked;
  uint8_t quitting;
  uint8_t updatesStopped;
  uint8_t wantWindowed;
  uint8_t windowed;
  uint8_t deviceResetRequested;
  uint8_t initialized;
  Pad<5> pad951;
  be<uint32_t> startTick;
  be<int32_t> displayModeArg;
  be<int32_t> musicInterfaceParam;
  uint8_t keepAliveOff;
  Pad<3> pad969;
  // The draw-adjust settings: the render device builds the x, y and z of its adjust vector from them
  // (y scaled and offset) when it draws in its adjusted blend mode.
  be<float> drawAdjustX;
  be<float> drawAdjustY;
  be<float> drawAdjustZ;
  GuestPtr<rex::platform::NetworkSession> networkSession;
  GuestPtr<NetworkListener> networkListener;
  Pad<4> pad992;
  GuestList<NetworkMessage> outgoingMessages;
  be<uint32_t> notificationListener;
  Pad<4> pad1028;
  GuestPtr<PlatformDisplay> display;
  uint8_t screenImageOption;
  Pad<3> pad1037;
  GuestPtr<MusicManager> musicInterface;
  Pad<4> pad1044;
  StlString reportLinkText;  // opened by the platform layer in place of a report it cannot hand on
  StlString versionText;
  GuestPtr<Image> cursorImages[13];
  Pad<4> pad1156;
  uint8_t externalOpenPending;
  uint8_t quitAfterExternalOpen;
  Pad<2> pad1162;
  StlString externalOpenTarget;
  Pad<32> pad1192;
  be<int32_t> muteCount;
  be<int32_t> autoMuteCount;
  uint8_t fastForwardMuted;
  uint8_t muteOnFocusLoss;
  Pad<2> pad1234;
  GuestSet<GuestPtr<MemoryImage>> memoryImages;
  GuestMap<SharedImageName, SharedImageRecord, SharedImageOrder> sharedImages;
  uint8_t sharedImagesReleased;
  Pad<3> pad1301;
  be<int32_t> updatesSinceDraw;
  be<int32_t> updateIntervalMs;
  uint8_t drawingWidgets;
  uint8_t lastDrawSkipped;
  uint8_t drawPending;
  Pad<5> pad1315;
  be<double> pendingUpdates;
  be<double> timeAccumulatorMs;
  be<uint32_t> lastTickStamp;
  be<uint32_t> runStartTick;  // tick count when Start began the main loop (both words)
  be<uint32_t> runStartTickCopy;
  be<int32_t> sleepCount;
  be<int32_t> presentedFrames;
  be<int32_t> updateCount;
  be<int32_t> updateState;
  be<int32_t> updateDepth;
  be<double> speedFactor;
  uint8_t paused;
  Pad<3> pad1377;
  be<int32_t> fastForwardToUpdate;
  uint8_t fastForwardToMarker;
  uint8_t fastForwardStep;
  Pad<2> pad1386;
  be<uint32_t> lastPresentTick;
  be<uint32_t> nextPresentTick;
  Pad<4> pad1396;
  be<int32_t> cursorKind;
  GuestPtr<SoundManager> soundManager;
  GuestList<DeferredDelete> deferredDeletes;
  Pad<8> pad1436;
  uint8_t mouseInWindow;
  uint8_t inMainLoop;  // set while Start runs the main loop
  uint8_t appActive;
  uint8_t minimized;
  uint8_t drawStateLocked;  // while set the render device sets up no draw state, so it draws nothing
  Pad<1> pad1449;
  uint8_t hasFocus;
  Pad<1> pad1451;
  be<int32_t> drawTimeTotal;
  be<int32_t> widgetUpdateCount;
  uint8_t showStatistics;
  Pad<3> pad1461;
  be<int32_t> statisticsMode;
  be<int32_t> lastPresentDuration;
  Pad<16> pad1472;
  uint8_t loadingThreadEnabled;
  uint8_t loadingThreadStarted;
  uint8_t loadingThreadDone;
  uint8_t loadingCompletionHandled;
  uint8_t loadingThrottle;
  uint8_t shutdownPending;
  uint8_t shutdownBlocked;
  uint8_t standardCursorShown;
  uint8_t customCursorsEnabled;
  uint8_t forcePresent;
  uint8_t weeklyWait;  // the platform layer's; 1 at construction
  Pad<1> pad1499;
  be<int32_t> loadingTaskCount;
  be<int32_t> loadingTasksDone;
  uint8_t recordingDemo;
  uint8_t playingDemo;
  uint8_t playbackFilesExist;  // while set, FileExists answers 1 during playback (its record is still read)
  Pad<1> pad1511;
  StlString demoFilePrefix;
  StlString demoFilePath;
  ByteBuffer demoStream;
  be<int32_t> demoLength;
  be<int32_t> demoMouseX;
  be<int32_t> demoMouseY;
  be<int32_t> demoNextRecordUpdate;
  uint8_t demoHeaderPending;
  uint8_t demoShortCommand;
  Pad<2> pad1626;
  be<int32_t> demoCommand;
  be<int32_t> demoCommandOrdinal;
  be<int32_t> demoCommandBitPos;
  uint8_t demoLoadingCompleted;
  Pad<3> pad1641;
  GuestMap<be<uint32_t>, be<int32_t>> demoHandleIds;  // handle -> its number in the recording
  be<int32_t> nextDemoHandleId;
  GuestList<DemoMarker> demoMarkers;
  uint8_t gameClearedFlag;  // the game application's: its constructor clears it; 0 here
  Pad<3> pad1709;
  be<int32_t> displayRefreshRate;
  uint8_t vsyncUpdates;
  uint8_t vsyncBroken;
  Pad<2> pad1718;
  be<int32_t> vsyncBrokenCount;
  be<uint32_t> vsyncTestStartTick;
  be<int32_t> vsyncTestUpdates;
  uint8_t waitForVsync;
  uint8_t softVsyncWait;
  uint8_t alternatePresentationRect;  // the display set-up's other way of computing the presentation rectangle
  // Both set with the display's processor-drawing byte when the display is made (the game application's
  // constructor sets the first too).
  uint8_t preferGpuDrawing;
  uint8_t gpuDrawingChosen;
  Pad<15> pad1737;
  Rect screenRect;
  Pad<32> pad1768;
  GuestMap<StlString, StlWString> stringProperties;
  GuestMap<StlString, uint8_t> boolProperties;
  GuestMap<StlString, be<int32_t>> intProperties;
  GuestMap<StlString, be<double>> doubleProperties;
  GuestMap<StlString, GuestList<StlWString>> stringListProperties;
  GuestPtr<ResourceManager> resourceManager;
  GuestPtr<ScriptCompiler> settingsReader;
  GuestPtr<ScriptProgram> settingsRoot;
  uint8_t deviceSuspended;
  Pad<11> pad1973;
  GuestPtr<SystemNotificationListener> systemServices;
  StlWString messageBoxText;
  StlWString messageBoxTitle;
  be<int32_t> messageBoxCount;
  uint8_t returnToTitlePending;  // the game application's; while set a dialog's answer wait stops
  Pad<3> pad2049;
  be<int32_t> locale;
  be<int32_t> language;
  Pad<4> pad2060;
};

// Offsets that the host, the platform layer and the game rely on.
GUEST_FIELD(AppBase, vtable, 0);
GUEST_FIELD(AppBase, dialogListener, 4);
GUEST_FIELD(AppBase, padListener, 8);
GUEST_FIELD(AppBase, networkCallback, 12);
GUEST_FIELD(AppBase, softwareCursorX, 16);
GUEST_FIELD(AppBase, gamepads, 52);
GUEST_FIELD(AppBase, platformShortText, 76);
GUEST_FIELD(AppBase, platformLongText, 104);
GUEST_FIELD(AppBase, productName, 132);
GUEST_FIELD(AppBase, propertyAndVersionText, 160);
GUEST_FIELD(AppBase, overridableText, 188);
GUEST_FIELD(AppBase, optionText, 216);
GUEST_FIELD(AppBase, width, 264);
GUEST_FIELD(AppBase, height, 268);
GUEST_FIELD(AppBase, colorDepth, 272);
GUEST_FIELD(AppBase, musicVolume, 280);
GUEST_FIELD(AppBase, sfxVolume, 288);
GUEST_FIELD(AppBase, dataSignatureCheckOff, 315);
GUEST_FIELD(AppBase, highCharsAllowed, 317);
GUEST_FIELD(AppBase, gameInitFlag, 324);
GUEST_FIELD(AppBase, platformFlag, 360);
GUEST_FIELD(AppBase, saturationTable, 364);
GUEST_FIELD(AppBase, widgetManager, 876);
GUEST_FIELD(AppBase, dialogMap, 880);
GUEST_FIELD(AppBase, dialogMap.untyped.head, 904);
GUEST_FIELD(AppBase, dialogMap.untyped.count, 908);
GUEST_FIELD(AppBase, dialogList, 912);
GUEST_FIELD(AppBase, dialogList.untyped.head, 932);
GUEST_FIELD(AppBase, dialogList.untyped.count, 936);
GUEST_FIELD(AppBase, mainThreadId, 940);
GUEST_FIELD(AppBase, quitting, 945);
GUEST_FIELD(AppBase, updatesStopped, 946);
GUEST_FIELD(AppBase, wantWindowed, 947);
GUEST_FIELD(AppBase, windowed, 948);
GUEST_FIELD(AppBase, startTick, 956);
GUEST_FIELD(AppBase, displayModeArg, 960);
GUEST_FIELD(AppBase, outgoingMessages, 996);
GUEST_FIELD(AppBase, notificationListener, 1024);
GUEST_FIELD(AppBase, display, 1032);
GUEST_FIELD(AppBase, musicInterface, 1040);
GUEST_FIELD(AppBase, reportLinkText, 1048);
GUEST_FIELD(AppBase, versionText, 1076);
GUEST_FIELD(AppBase, externalOpenPending, 1160);
GUEST_FIELD(AppBase, quitAfterExternalOpen, 1161);
GUEST_FIELD(AppBase, externalOpenTarget, 1164);
GUEST_FIELD(AppBase, muteCount, 1224);
GUEST_FIELD(AppBase, memoryImages, 1236);
GUEST_FIELD(AppBase, sharedImages, 1268);
GUEST_FIELD(AppBase, lastTickStamp, 1336);
GUEST_FIELD(AppBase, runStartTick, 1340);
GUEST_FIELD(AppBase, runStartTickCopy, 1344);
GUEST_FIELD(AppBase, updateCount, 1356);
GUEST_FIELD(AppBase, updateState, 1360);
GUEST_FIELD(AppBase, updateDepth, 1364);
GUEST_FIELD(AppBase, cursorKind, 1400);
GUEST_FIELD(AppBase, soundManager, 1404);
GUEST_FIELD(AppBase, deferredDeletes, 1408);
GUEST_FIELD(AppBase, inMainLoop, 1445);
GUEST_FIELD(AppBase, appActive, 1446);
GUEST_FIELD(AppBase, minimized, 1447);
GUEST_FIELD(AppBase, drawStateLocked, 1448);
GUEST_FIELD(AppBase, hasFocus, 1450);
GUEST_FIELD(AppBase, loadingThreadEnabled, 1488);
GUEST_FIELD(AppBase, loadingThreadStarted, 1489);
GUEST_FIELD(AppBase, loadingThreadDone, 1490);
GUEST_FIELD(AppBase, loadingCompletionHandled, 1491);
GUEST_FIELD(AppBase, loadingThrottle, 1492);
GUEST_FIELD(AppBase, shutdownPending, 1493);
GUEST_FIELD(AppBase, customCursorsEnabled, 1496);
GUEST_FIELD(AppBase, weeklyWait, 1498);
GUEST_FIELD(AppBase, loadingTaskCount, 1500);
GUEST_FIELD(AppBase, loadingTasksDone, 1504);
GUEST_FIELD(AppBase, recordingDemo, 1508);
GUEST_FIELD(AppBase, playingDemo, 1509);
GUEST_FIELD(AppBase, playbackFilesExist, 1510);
GUEST_FIELD(AppBase, demoFilePrefix, 1512);
GUEST_FIELD(AppBase, demoFilePath, 1540);
GUEST_FIELD(AppBase, demoMouseX, 1612);
GUEST_FIELD(AppBase, demoMouseY, 1616);
GUEST_FIELD(AppBase, demoNextRecordUpdate, 1620);
GUEST_FIELD(AppBase, demoLoadingCompleted, 1640);
GUEST_FIELD(AppBase, demoHandleIds, 1644);
GUEST_FIELD(AppBase, demoMarkers, 1680);
GUEST_FIELD(AppBase, gameClearedFlag, 1708);
GUEST_FIELD(AppBase, preferGpuDrawing, 1735);
GUEST_FIELD(AppBase, gpuDrawingChosen, 1736);
GUEST_FIELD(AppBase, screenRect, 1752);
GUEST_FIELD(AppBase, stringProperties, 1800);
GUEST_FIELD(AppBase, boolProperties, 1832);
GUEST_FIELD(AppBase, intProperties, 1864);
GUEST_FIELD(AppBase, doubleProperties, 1896);
GUEST_FIELD(AppBase, stringListProperties, 1928);
GUEST_FIELD(AppBase, resourceManager, 1960);
GUEST_FIELD(AppBase, deviceSuspended, 1972);
GUEST_FIELD(AppBase, systemServices, 1984);
GUEST_FIELD(AppBase, returnToTitlePending, 2048);
GUEST_FIELD(AppBase, locale, 2052);
GUEST_FIELD(AppBase, language, 2056);
GUEST_SIZE(AppBase, 2064);
// The recorded-input buffer and its length lie between two fields whose offsets other code reads: the
// buffer's size must leave room for both.
static_assert(1540 + sizeof(StlString) + sizeof(ByteBuffer) + sizeof(be<int32_t>) <= 1612,
              "the recorded-input buffer and its length must fit between demoFilePath (+1540) and demoMouseX (+1612)");

// Title-wide values.
inline constexpr uint32_t kGlobalAppAddress = 0x828923E8;         // the application object (32-bit)
inline constexpr uint32_t kDrawingSuppressedAddress = 0x828923F8;  // byte: nothing is drawn or updated
// The title-wide word that holds the application, and the application.
inline GuestPtr<GuestPtr<AppBase>> GlobalAppPointer() { return GuestPtr<GuestPtr<AppBase>>(kGlobalAppAddress); }
inline GuestPtr<AppBase> GlobalApp() { return *GlobalAppPointer(); }
inline GuestPtr<uint8_t> DrawingSuppressedFlag() { return GuestPtr<uint8_t>(kDrawingSuppressedAddress); }
inline bool DrawingSuppressed() { return *DrawingSuppressedFlag() != 0; }
// The keep-alive's and the fast-forward's title-wide words.
GuestPtr<be<uint32_t>> KeepAliveLastTickAddress();
GuestPtr<be<uint32_t>> KeepAliveCountdownAddress();
GuestPtr<be<uint32_t>> KeepAliveGateAddress();
GuestPtr<be<uint32_t>> FastForwardLastDrawTickAddress();
GuestPtr<be<uint32_t>> FastForwardStartedAddress();
// The statistics overlay's image: the title-wide word that holds it (the application's destructor deletes it).
GuestPtr<GuestPtr<framework::TextureImage>> StatisticsImageAddress();
// Names of the two image counts reported after every update.
GuestPtr<char> MemoryImageCountName();
GuestPtr<char> SharedImageCountName();

// A fatal start-up error: the message was shown; nothing further of the application runs.
class AppFatalError : public std::exception {
 public:
  const char* what() const noexcept override { return "fatal application error"; }
};

// ---- Construction and destruction
TITLE_FUNCTION_AUTO(GuestPtr<AppBase>, AppBaseConstruct, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(void, AppBaseDestruct, (GuestPtr<AppBase> app));
// The deleting destructor of the vtable: destroys, and frees the object when bit 0 of flags is set.
TITLE_FUNCTION_AUTO(GuestPtr<AppBase>, AppBaseDeletingDestructor, (GuestPtr<AppBase> app, uint32_t flags));

// ---- Frame loop and update timing
TITLE_FUNCTION_AUTO(void, AppBaseMainLoop, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseRunUntilUpdate, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseLoopStep, (GuestPtr<AppBase> app, GuestPtr<uint8_t> updated));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseFrameStep, (GuestPtr<AppBase> app, uint32_t allowSleep));
TITLE_FUNCTION_AUTO(void, AppBaseAccumulateElapsedTime, (GuestPtr<AppBase> app));
TITLE_FUNCTION(0x82474E00, void, AppBaseResetFrameTimer, (GuestPtr<AppBase> app, uint32_t hold));
TITLE_FUNCTION_AUTO(void, AppBaseKeepAlive, (GuestPtr<AppBase> app, uint32_t now));
// The base's partial update at the end of a frame (RunUpdateFraction): while updates follow the display
// refresh and the window is not minimised, the widget manager's step for the given part of a frame.
TITLE_FUNCTION_AUTO(void, AppBaseVsyncDrawStep, (GuestPtr<AppBase> app, float fraction));

// ---- Update gate, shutdown, focus loss
TITLE_FUNCTION_AUTO(uint32_t, AppBaseRunUpdate, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(void, AppBaseShutdown, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(void, AppBaseLostFocus, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(void, AppBaseShowResourceError, (GuestPtr<AppBase> app, uint32_t exit));
// The application base's share of one update.
TITLE_FUNCTION(0x8247FFC0, void, AppBaseUpdateFrames, (GuestPtr<AppBase> app));

// ---- Dialog registry and deferred deletion
TITLE_FUNCTION(0x8247FBE8, void, AppBaseAddDialogWithId,
               (GuestPtr<AppBase> app, int32_t dialogId, GuestPtr<Dialog> dialog));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseKillDialogWithOptions,
                    (GuestPtr<AppBase> app, int32_t dialogId, uint32_t removeWidget, uint32_t deleteWidget));
TITLE_FUNCTION(0x82479450, uint32_t, AppBaseKillAllDialogs, (GuestPtr<AppBase> app));
TITLE_FUNCTION(0x824797C0, GuestPtr<Dialog>, AppBaseGetDialog, (GuestPtr<AppBase> app, int32_t dialogId));
TITLE_FUNCTION_AUTO(int32_t, AppBaseGetDialogCount, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(void, AppBaseSafeDeleteWidget, (GuestPtr<AppBase> app, GuestPtr<Widget> widget));
TITLE_FUNCTION_AUTO(void, AppBaseProcessDeferredDeletions, (GuestPtr<AppBase> app));

// ---- Dialog creation and button routing
TITLE_FUNCTION(0x82474E88, GuestPtr<Dialog>, AppBaseNewDialog,
               (GuestPtr<AppBase> app, int32_t dialogId, uint32_t modal, GuestPtr<StlWString> header,
                GuestPtr<StlWString> body, GuestPtr<StlWString> footer, int32_t buttonMode));
TITLE_FUNCTION_AUTO(GuestPtr<Dialog>, AppBaseDoDialog,
                    (GuestPtr<AppBase> app, int32_t dialogId, uint32_t modal, GuestPtr<StlWString> header,
                     GuestPtr<StlWString> body, GuestPtr<StlWString> footer, int32_t buttonMode));
TITLE_FUNCTION(0x8247AC00, uint32_t, AppBaseKillDialog, (GuestPtr<AppBase> app, int32_t dialogId));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseKillDialogByPointer, (GuestPtr<AppBase> app, GuestPtr<Dialog> dialog));
TITLE_FUNCTION_AUTO(void, AppBaseAddDialog, (GuestPtr<AppBase> app, GuestPtr<Dialog> dialog));
// Dialog listener part: `listener` is the application + 4.
TITLE_FUNCTION_AUTO(void, AppBaseOnDialogButtonPress,
                    (GuestPtr<framework::DialogListener> listener, int32_t dialogId, int32_t buttonId));
TITLE_FUNCTION_AUTO(void, AppBaseOnDialogButtonRelease,
                    (GuestPtr<framework::DialogListener> listener, int32_t dialogId, int32_t buttonId));

// ---- Start and run
TITLE_FUNCTION_AUTO(void, AppBaseStart, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(void, AppBaseStartLoadingThread, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseLoadingThreadProc, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(void, AppBaseWaitForLoadingThread, (GuestPtr<AppBase> app));

// ---- Initialisation
TITLE_FUNCTION_AUTO(void, AppBaseInit, (GuestPtr<AppBase> app));

// ---- Cursor, loading progress and small services
// Kinds outside 0..12 are refused (logged, nothing changes).
TITLE_FUNCTION(0x82475EB8, void, AppBaseSetCursor, (GuestPtr<AppBase> app, int32_t kind));
TITLE_FUNCTION_AUTO(int32_t, AppBaseGetCursor, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(void, AppBaseSetCursorImage, (GuestPtr<AppBase> app, int32_t kind, GuestPtr<Image> image));
TITLE_FUNCTION_AUTO(void, AppBaseEnableCustomCursors, (GuestPtr<AppBase> app, uint32_t enabled));
TITLE_FUNCTION_AUTO(void, AppBaseApplyCursor, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(void, AppBaseSilenceAndBlockCursor, (GuestPtr<AppBase> app));
// The fraction of loading done, 0..1.
TITLE_FUNCTION_AUTO(float, AppBaseGetLoadingProgress, (GuestPtr<AppBase> app));
TITLE_FUNCTION(0x824750A8, void, AppBaseExternalOpenFailed, (GuestPtr<AppBase> app, GuestPtr<StlString> target));
TITLE_FUNCTION_AUTO(void, AppBaseExternalOpenSucceeded, (GuestPtr<AppBase> app, GuestPtr<StlString> target));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseIsKeepAliveOff, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseIsEnterOrRKey, (GuestPtr<AppBase> app, int32_t key));
TITLE_FUNCTION_AUTO(GuestPtr<MusicManager>, AppBaseMakeMusicInterface, (GuestPtr<AppBase> app, int32_t parameter));

// ---- Volume, mute and samples
TITLE_FUNCTION(0x82477730, void, AppBaseSetMusicVolume, (GuestPtr<AppBase> app, double volume));
TITLE_FUNCTION_AUTO(double, AppBaseGetMusicVolume, (GuestPtr<AppBase> app));
TITLE_FUNCTION(0x82477778, void, AppBaseSetSfxVolume, (GuestPtr<AppBase> app, double volume));
TITLE_FUNCTION_AUTO(double, AppBaseGetSfxVolume, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(void, AppBaseSetMasterVolume, (GuestPtr<AppBase> app, double volume));
TITLE_FUNCTION_AUTO(double, AppBaseGetMasterVolume, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(void, AppBaseMuteAudio, (GuestPtr<AppBase> app, uint32_t automatic));
TITLE_FUNCTION_AUTO(void, AppBaseUnmuteAudio, (GuestPtr<AppBase> app, uint32_t automatic));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseIsMuted, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(GuestPtr<SoundInstance>, AppBasePlaySample,
                    (GuestPtr<AppBase> app, int32_t id, uint32_t autoRelease));
TITLE_FUNCTION_AUTO(GuestPtr<SoundInstance>, AppBasePlaySamplePanned,
                    (GuestPtr<AppBase> app, int32_t id, int32_t pan, uint32_t autoRelease));
TITLE_FUNCTION_AUTO(GuestPtr<SoundInstance>, AppBasePlaySampleFull,
                    (GuestPtr<AppBase> app, int32_t id, int32_t pan, double volume, uint32_t looping,
                     uint32_t autoRelease));
TITLE_FUNCTION_AUTO(GuestPtr<SoundInstance>, AppBasePlaySample3D,
                    (GuestPtr<AppBase> app, int32_t id, double a, double b, double c, uint32_t looping,
                     uint32_t autoRelease));

// ---- Display, device, drawing and presenting
TITLE_FUNCTION_AUTO(int32_t, AppBaseReinitDisplay, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(void, AppBaseSwitchScreenModeWindowed, (GuestPtr<AppBase> app, uint32_t windowed));
TITLE_FUNCTION_AUTO(void, AppBaseSwitchScreenModeWanted, (GuestPtr<AppBase> app));
TITLE_FUNCTION(0x82477958, void, AppBaseSuspendDevice, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(void, AppBaseResumeDeviceIfSuspended, (GuestPtr<AppBase> app));
TITLE_FUNCTION(0x82477828, uint32_t, AppBaseIsGpuRendering, (GuestPtr<AppBase> app));
// Sweeps over every registered memory image: the first under the display's critical section, the two
// others without a lock on the application's thread. What the image operations they call do is the
// memory image's concern, so the two unlocked sweeps are named by their slot.
TITLE_FUNCTION_AUTO(void, AppBaseVisitMemoryImagesLocked, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(void, AppBaseVisitMemoryImagesAtSlot288, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(void, AppBaseVisitMemoryImagesAtSlot292, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(void, AppBaseReleaseImageData, (GuestPtr<AppBase> app, GuestPtr<Image> image));
TITLE_FUNCTION_AUTO(void, AppBaseSetDrawAdjustX, (GuestPtr<AppBase> app, double value));
TITLE_FUNCTION_AUTO(void, AppBaseSetDrawAdjustY, (GuestPtr<AppBase> app, double value));
TITLE_FUNCTION_AUTO(void, AppBaseSetDrawAdjustZ, (GuestPtr<AppBase> app, double value));
TITLE_FUNCTION_AUTO(float, AppBaseGetDrawAdjustX, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(float, AppBaseGetDrawAdjustY, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(float, AppBaseGetDrawAdjustZ, (GuestPtr<AppBase> app));
TITLE_FUNCTION(0x8247C360, uint32_t, AppBaseDrawFrame, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(void, AppBasePresent, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(void, AppBaseSwitchRenderMode, (GuestPtr<AppBase> app, uint32_t gpu, uint32_t reinitialise));
TITLE_FUNCTION_AUTO(void, AppBaseMakeDisplay, (GuestPtr<AppBase> app));
// Title-wide drawing state.
GuestPtr<uint8_t> DeviceLostAddress();
GuestPtr<be<uint32_t>> LastSecondTickAddress();
GuestPtr<be<uint32_t>> LastRecoveryTickAddress();
// The word that holds the demo clock overlay's image.
GuestPtr<GuestPtr<framework::TextureImage>> ClockImageAddress();

// ---- Texts: the information text, the overridable text, the class name, the program's name and version,
// and the clipboard (empty: the application base has none)
TITLE_FUNCTION_AUTO(StlString, AppBaseGetInfoText, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(void, AppBaseRefreshOverridableText, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(StlString, AppBaseGetClassName, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(StlString, AppBaseGetProgramName, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(StlString, AppBaseGetProgramVersion, (GuestPtr<AppBase> app));
TITLE_FUNCTION(0x8247D790, StlString, AppBaseGetClipboard, (GuestPtr<AppBase> app));
TITLE_FUNCTION(0x82475EB0, void, AppBaseSetClipboard, (GuestPtr<AppBase> app, GuestPtr<StlString> text));

// ---- Image registries (both under the display's critical section)
TITLE_FUNCTION_AUTO(void, AppBaseAddMemoryImage, (GuestPtr<AppBase> app, GuestPtr<MemoryImage> image));
TITLE_FUNCTION_AUTO(void, AppBaseRemoveMemoryImage, (GuestPtr<AppBase> app, GuestPtr<MemoryImage> image));
// A reference to the image shared under (name, variant), both compared in upper case; made and loaded on
// first use. *created (when given) receives whether this call made the entry.
TITLE_FUNCTION_AUTO(SharedImageRef, AppBaseGetSharedImage,
                    (GuestPtr<AppBase> app, GuestPtr<StlString> name, GuestPtr<StlString> variant,
                     GuestPtr<uint8_t> created));
TITLE_FUNCTION_AUTO(void, AppBasePurgeSharedImages, (GuestPtr<AppBase> app));

// ---- Image memory report: every live memory image with the bytes of each of its pixel stores, largest
// first, beside a copy and a thumbnail of each (reached through the vtable, DumpImageMemoryReport)
TITLE_FUNCTION_AUTO(void, AppBaseDumpImageMemoryReport, (GuestPtr<AppBase> app));

// ---- Message boxes
// Shows the message on a worker thread; while one is showing, further messages are dropped. Returns 0.
TITLE_FUNCTION_AUTO(int32_t, AppBaseMsgBox,
                    (GuestPtr<AppBase> app, GuestPtr<StlWString> text, GuestPtr<StlWString> title, int32_t flags));
TITLE_FUNCTION_AUTO(int32_t, AppBaseMsgBoxNarrow, (GuestPtr<AppBase> app, GuestPtr<StlString> text, GuestPtr<StlString> title));
// Shows a narrow text: converted to wide text (at most 1024 characters) and handed to the message
// box with the fixed title and button set 1.
TITLE_FUNCTION_AUTO(void, AppBasePopup, (GuestPtr<AppBase> app, GuestPtr<StlString> text));
TITLE_FUNCTION_AUTO(void, AppBasePopupWide, (GuestPtr<AppBase> app, GuestPtr<StlWString> text));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseMessageBoxThreadProc, (GuestPtr<AppBase> app));

// ---- Fixed answers: the base versions of the hooks the derived applications fill
TITLE_FUNCTION_AUTO(void, AppBaseEmptyHook, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseReturnTrue, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseReturnFalse, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseReturnArgument, (GuestPtr<AppBase> app, uint32_t value));
TITLE_FUNCTION_AUTO(SharedImageRef, AppBaseGetEmptySharedImage, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(GuestPtr<SoundInstance>, AppBaseNoSoundInstance, (GuestPtr<AppBase> app));

// ---- Start-up files: the command line, the main properties and the resources description (the parser
// is in app_command_line.h, the properties files in app_properties.h)
// Reads the program's command line, drops the program name and parses the rest; sets commandLineRead.
TITLE_FUNCTION_AUTO(void, AppBaseReadCommandLine, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseLoadMainProperties, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(void, AppBaseLoadResourcesDescription, (GuestPtr<AppBase> app));
// The base's stored-file check (buffer, name): every file may be used.
TITLE_FUNCTION_AUTO(uint32_t, AppBaseCheckStoredFile,
                    (GuestPtr<AppBase> app, GuestPtr<ByteBuffer> buffer, GuestPtr<StlString> name));

// ---- Image loading (the loaders it chooses from are in app_images.h)
// The image loading entry point: a new texture image for the path, or null.
TITLE_FUNCTION_AUTO(GuestPtr<framework::TextureImage>, AppBaseGetImage,
                    (GuestPtr<AppBase> app, GuestPtr<StlString> path, uint32_t keepPixels));

// ---- Networking: the start-up, the listener, the queue of outgoing messages that the loop step hands to
// the session (the listener's layout and the queue's limits are in app_network.h)
TITLE_FUNCTION_AUTO(void, AppBaseSetNetworkListener, (GuestPtr<AppBase> app, GuestPtr<NetworkListener> listener));
TITLE_FUNCTION_AUTO(void, AppBaseStartNetworkSession, (GuestPtr<AppBase> app));
// Queues a copy of length bytes at data. Refuses (queues nothing) a null sender and a length outside 0..259.
TITLE_FUNCTION_AUTO(void, AppBaseQueueNetworkMessage,
                    (GuestPtr<AppBase> app, GuestPtr<rex::platform::NetworkObject> sender,
                     GuestPtr<rex::platform::NetworkObject> recipient, GuestPtr<uint8_t> data, int32_t length));
TITLE_FUNCTION_AUTO(void, AppBaseClearNetworkMessages, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseCancelNetworkMessages, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseAbortNetworkMessages, (GuestPtr<AppBase> app));
// The networking library's callbacks. The application's callback part (networkCallback, whose interface
// is AppBaseNetworkCallbackVt) receives them from the library and relays each call, with the same words, to
// the operation at the same slot of the game's listener (NetworkListenerVt) when a listener is registered.
// The state change comes first; what the library's eleven callbacks after it stand for is the library's
// and the listener's concern, so they and their relays are named by their slot. The application reads none
// of the words it relays; those whose meaning the library does not show (everything but the member
// objects and the flag) are named passThrough0, passThrough1, ... in their order.
using rex::platform::NetworkCallback;
using rex::platform::NetworkObject;

// The words a callback takes after its object, by kind: NETWORK_CALLBACK_WORDS_<kind> as parameters,
// NETWORK_CALLBACK_ARGS_<kind> as the arguments that hand the same words on.
#define NETWORK_CALLBACK_WORDS_MEMBER GuestPtr<NetworkObject> member
#define NETWORK_CALLBACK_ARGS_MEMBER member
#define NETWORK_CALLBACK_WORDS_MEMBER_AND_FLAG GuestPtr<NetworkObject> member, uint32_t flag
#define NETWORK_CALLBACK_ARGS_MEMBER_AND_FLAG member, flag
#define NETWORK_CALLBACK_WORDS_PASS_THROUGH_2 uint32_t passThrough0, uint32_t passThrough1
#define NETWORK_CALLBACK_ARGS_PASS_THROUGH_2 passThrough0, passThrough1
#define NETWORK_CALLBACK_WORDS_PASS_THROUGH_3 NETWORK_CALLBACK_WORDS_PASS_THROUGH_2, uint32_t passThrough2
#define NETWORK_CALLBACK_ARGS_PASS_THROUGH_3 NETWORK_CALLBACK_ARGS_PASS_THROUGH_2, passThrough2
#define NETWORK_CALLBACK_WORDS_PASS_THROUGH_7                                                               \
  NETWORK_CALLBACK_WORDS_PASS_THROUGH_3, uint32_t passThrough3, uint32_t passThrough4, uint32_t passThrough5, \
      uint32_t passThrough6
#define NETWORK_CALLBACK_ARGS_PASS_THROUGH_7 \
  NETWORK_CALLBACK_ARGS_PASS_THROUGH_3, passThrough3, passThrough4, passThrough5, passThrough6

// The callbacks' slots, one line each: SLOT(byte offset, name, the application's relay, kind of words, ...),
// the trailing arguments being those given to the list. Every slot returns nothing. Both interfaces are made
// from this list (NETWORK_CALLBACK_VIRTUALS), and so are the relays' signatures here and their bodies.
#define NETWORK_CALLBACK_SLOTS(SLOT, ...)                                      \
  SLOT(0, StateChanged, AppBaseRelayNetworkState, PASS_THROUGH_3, __VA_ARGS__) \
  SLOT(4, Slot4, AppBaseRelayNetworkSlot4, MEMBER, __VA_ARGS__)                \
  SLOT(8, Slot8, AppBaseRelayNetworkSlot8, MEMBER, __VA_ARGS__)                \
  SLOT(12, Slot12, AppBaseRelayNetworkSlot12, MEMBER, __VA_ARGS__)             \
  SLOT(16, Slot16, AppBaseRelayNetworkSlot16, PASS_THROUGH_7, __VA_ARGS__)     \
  SLOT(20, Slot20, AppBaseRelayNetworkSlot20, MEMBER, __VA_ARGS__)             \
  SLOT(24, Slot24, AppBaseRelayNetworkSlot24, MEMBER_AND_FLAG, __VA_ARGS__)    \
  SLOT(28, Slot28, AppBaseRelayNetworkSlot28, MEMBER, __VA_ARGS__)             \
  SLOT(32, Slot32, AppBaseRelayNetworkSlot32, PASS_THROUGH_3, __VA_ARGS__)     \
  SLOT(36, Slot36, AppBaseRelayNetworkSlot36, PASS_THROUGH_2, __VA_ARGS__)     \
  SLOT(40, Slot40, AppBaseRelayNetworkSlot40, PASS_THROUGH_7, __VA_ARGS__)     \
  SLOT(44, Slot44, AppBaseRelayNetworkSlot44, PASS_THROUGH_7, __VA_ARGS__)
// The number of slots in the list (the interfaces' vtable length).
#define NETWORK_CALLBACK_SLOT_COUNT 12

// The virtual-interface list (see rex/virtual.h) of the slots for objects of type OBJECT, whose base
// implementation of a slot is BASE(the slot's relay): the relay itself, or REX_NO_BASE.
#define NETWORK_CALLBACK_VIRTUALS(X, OBJECT, BASE) NETWORK_CALLBACK_SLOTS(NETWORK_CALLBACK_VIRTUAL_, X, OBJECT, BASE)
#define NETWORK_CALLBACK_VIRTUAL_(OFFSET, NAME, RELAY, WORDS, X, OBJECT, BASE) \
  X(OFFSET, NAME, void, (GuestPtr<OBJECT> object, NETWORK_CALLBACK_WORDS_##WORDS), BASE(RELAY))
#define NETWORK_CALLBACK_RELAY_BASE_(RELAY) RELAY
#define NETWORK_CALLBACK_NO_BASE_(RELAY) REX_NO_BASE

// Each relay's signature by its slot's name: the callback part, then the slot's words.
namespace detail {
#define NETWORK_CALLBACK_RELAY_SIGNATURE_(OFFSET, NAME, RELAY, WORDS, ...) \
  using NAME = void(GuestPtr<NetworkCallback> callback, NETWORK_CALLBACK_WORDS_##WORDS);
struct NetworkRelaySignature {
  NETWORK_CALLBACK_SLOTS(NETWORK_CALLBACK_RELAY_SIGNATURE_, )
};
#undef NETWORK_CALLBACK_RELAY_SIGNATURE_
}  // namespace detail

// The relays, one title function per slot (network.cpp defines their bodies from the list). The function
// table finds title functions by their declarations, so each relay is declared on a line of its own, with
// its slot's signature.
TITLE_FUNCTION_AUTO(detail::NetworkRelaySignature::StateChanged, AppBaseRelayNetworkState, );
TITLE_FUNCTION_AUTO(detail::NetworkRelaySignature::Slot4, AppBaseRelayNetworkSlot4, );
TITLE_FUNCTION_AUTO(detail::NetworkRelaySignature::Slot8, AppBaseRelayNetworkSlot8, );
TITLE_FUNCTION_AUTO(detail::NetworkRelaySignature::Slot12, AppBaseRelayNetworkSlot12, );
TITLE_FUNCTION_AUTO(detail::NetworkRelaySignature::Slot16, AppBaseRelayNetworkSlot16, );
TITLE_FUNCTION_AUTO(detail::NetworkRelaySignature::Slot20, AppBaseRelayNetworkSlot20, );
TITLE_FUNCTION_AUTO(detail::NetworkRelaySignature::Slot24, AppBaseRelayNetworkSlot24, );
TITLE_FUNCTION_AUTO(detail::NetworkRelaySignature::Slot28, AppBaseRelayNetworkSlot28, );
TITLE_FUNCTION_AUTO(detail::NetworkRelaySignature::Slot32, AppBaseRelayNetworkSlot32, );
TITLE_FUNCTION_AUTO(detail::NetworkRelaySignature::Slot36, AppBaseRelayNetworkSlot36, );
TITLE_FUNCTION_AUTO(detail::NetworkRelaySignature::Slot40, AppBaseRelayNetworkSlot40, );
TITLE_FUNCTION_AUTO(detail::NetworkRelaySignature::Slot44, AppBaseRelayNetworkSlot44, );

// ---- The application base's virtual interfaces, one per vtable (see rex/virtual.h)
//
// The primary vtable: the application's own operations, 113 slots; the rest of the title calls many of
// them by their offset, so an entry never moves. Slots that the list does not name are traps. The
// operations that only the derived applications give behaviour (among them InitDisplay, the three-argument
// SwitchScreenMode and the reports) do nothing in the base or give a fixed answer; the base's hooks
// without behaviour of their own share the empty hook.
// (Image is named with its namespace in the list: inside the interface, Image() is the vtable image.)
#define APP_BASE_VIRTUALS(X)                                                                                   \
  X(20, OnButtonPress, void, (GuestPtr<AppBase> app, int32_t buttonId), AppBaseEmptyHook)                     \
  X(24, OnButtonRelease, void, (GuestPtr<AppBase> app, int32_t buttonId), AppBaseEmptyHook)                   \
  /* the notification id is handed by address, its parameter by value */                                     \
  X(28, HandleNotification, void, (GuestPtr<AppBase> app, GuestPtr<be<uint32_t>> id, uint32_t parameter),     \
    AppBaseEmptyHook)                                                                                          \
  X(32, FrameStep, uint32_t, (GuestPtr<AppBase> app, uint32_t allowSleep), AppBaseFrameStep)                  \
  X(36, UpdateFrames, void, (GuestPtr<AppBase> app), AppBaseUpdateFrames)                                     \
  X(40, RunUpdate, uint32_t, (GuestPtr<AppBase> app), AppBaseRunUpdate)                                       \
  /* the partial update that ends a frame; the base runs the widget manager's fractional step */             \
  X(44, RunUpdateFraction, void, (GuestPtr<AppBase> app, float updatesPerFrame), AppBaseVsyncDrawStep)        \
  X(48, PostLayoutInit, void, (GuestPtr<AppBase> app), AppBaseEmptyHook)                                      \
  X(52, ApplyCursor, void, (GuestPtr<AppBase> app), AppBaseApplyCursor)                                       \
  X(56, SetCursor, void, (GuestPtr<AppBase> app, int32_t kind), AppBaseSetCursor)                             \
  X(60, GetCursor, int32_t, (GuestPtr<AppBase> app), AppBaseGetCursor)                                        \
  X(64, SetCursorImage, void, (GuestPtr<AppBase> app, int32_t kind, GuestPtr<framework::Image> image),        \
    AppBaseSetCursorImage)                                                                                     \
  X(68, LoadingThreadCompleted, void, (GuestPtr<AppBase> app), AppBaseEmptyHook)                              \
  X(72, DeletingDestructor, GuestPtr<AppBase>, (GuestPtr<AppBase> app, uint32_t flags),                       \
    AppBaseDeletingDestructor)                                                                                 \
  X(76, MakeMusicInterface, GuestPtr<MusicManager>, (GuestPtr<AppBase> app, int32_t parameter),               \
    AppBaseMakeMusicInterface)                                                                                 \
  X(80, PostInit, void, (GuestPtr<AppBase> app), AppBaseEmptyHook)                                            \
  X(84, OnShutdown, void, (GuestPtr<AppBase> app), AppBaseEmptyHook)                                          \
  X(88, FinishRun, void, (GuestPtr<AppBase> app), AppBaseEmptyHook)                                           \
  X(92, LoadingProc, void, (GuestPtr<AppBase> app), AppBaseEmptyHook)                                         \
  X(96, EnableCustomCursors, void, (GuestPtr<AppBase> app, uint32_t enabled), AppBaseEnableCustomCursors)     \
  X(100, SilenceAndBlockCursor, void, (GuestPtr<AppBase> app), AppBaseSilenceAndBlockCursor)                  \
  X(104, NewDialog, GuestPtr<Dialog>,                                                                          \
    (GuestPtr<AppBase> app, int32_t dialogId, uint32_t modal, GuestPtr<StlWString> header,                    \
     GuestPtr<StlWString> body, GuestPtr<StlWString> footer, int32_t buttonMode),                              \
    AppBaseNewDialog)                                                                                          \
  X(108, InitDisplay, void, (GuestPtr<AppBase> app), AppBaseEmptyHook)                                         \
  X(112, GetMasterVolume, double, (GuestPtr<AppBase> app), AppBaseGetMasterVolume)                            \
  X(116, DrawFrame, uint32_t, (GuestPtr<AppBase> app), AppBaseDrawFrame)                                      \
  X(120, Present, void, (GuestPtr<AppBase> app), AppBasePresent)                                              \
  X(124, PostPresent, void, (GuestPtr<AppBase> app, uint32_t argument), AppBaseEmptyHook)                     \
  X(128, MsgBox, int32_t,                                                                                      \
    (GuestPtr<AppBase> app, GuestPtr<StlWString> text, GuestPtr<StlWString> title, int32_t flags),            \
    AppBaseMsgBox)                                                                                             \
  /* the error report for wide texts (the properties load, the display and command-line errors) */           \
  X(132, ErrorReportWide, void, (GuestPtr<AppBase> app, GuestPtr<StlWString> text), AppBasePopupWide)        \
  /* one step of loading a resource group: the resource manager's current group */                           \
  X(136, LoadResourceGroup, void, (GuestPtr<AppBase> app, GuestPtr<StlString> groupName), AppBaseEmptyHook)  \
  X(140, DisplayRestored, void, (GuestPtr<AppBase> app), AppBaseEmptyHook)                                    \
  X(144, SafeDeleteWidget, void, (GuestPtr<AppBase> app, GuestPtr<Widget> widget), AppBaseSafeDeleteWidget)   \
  X(148, ExternalOpenFailed, void, (GuestPtr<AppBase> app, GuestPtr<StlString> target),                      \
    AppBaseExternalOpenFailed)                                                                                 \
  /* the error report for narrow texts */                                                                      \
  X(152, Popup, void, (GuestPtr<AppBase> app, GuestPtr<StlString> text), AppBasePopup)                        \
  /* opens the link or document the text names (quitAfter: the application quits right after); the base */   \
  /* opens nothing */                                                                                         \
  X(156, OpenLink, uint32_t, (GuestPtr<AppBase> app, GuestPtr<StlString> target, uint32_t quitAfter),         \
    AppBaseReturnFalse)                                                                                        \
  X(160, ExternalOpenSucceeded, void, (GuestPtr<AppBase> app, GuestPtr<StlString> target),                   \
    AppBaseExternalOpenSucceeded)                                                                              \
  X(164, SetClipboard, void, (GuestPtr<AppBase> app, GuestPtr<StlString> text), AppBaseSetClipboard)         \
  X(168, IsEnterOrRKey, uint32_t, (GuestPtr<AppBase> app, int32_t key), AppBaseIsEnterOrRKey)                 \
  X(176, Shutdown, void, (GuestPtr<AppBase> app), AppBaseShutdown)                                            \
  X(180, ReadCommandLine, void, (GuestPtr<AppBase> app), AppBaseReadCommandLine)                              \
  X(184, SwitchScreenModeWindowed, void, (GuestPtr<AppBase> app, uint32_t windowed),                          \
    AppBaseSwitchScreenModeWindowed)                                                                           \
  X(188, SwitchScreenModeWanted, void, (GuestPtr<AppBase> app), AppBaseSwitchScreenModeWanted)                \
  X(192, SwitchScreenMode, void, (GuestPtr<AppBase> app, uint32_t windowed, uint32_t gpu, uint32_t force),    \
    AppBaseEmptyHook)                                                                                          \
  X(196, Start, void, (GuestPtr<AppBase> app), AppBaseStart)                                                  \
  X(200, Init, void, (GuestPtr<AppBase> app), AppBaseInit)                                                    \
  X(204, BeforeDisplayReinit, void, (GuestPtr<AppBase> app), AppBaseEmptyHook)                                \
  X(208, OnDisplayReinit, void, (GuestPtr<AppBase> app), AppBaseEmptyHook)                                    \
  X(212, AfterDisplayReinit, void, (GuestPtr<AppBase> app), AppBaseEmptyHook)                                 \
  /* a looping sound instance; the main menu passes (id, 0, the address of the id's resource cell, 1, 0) */  \
  /* and a level. The base has none to give. */                                                              \
  X(216, PlayLoopingSample, GuestPtr<SoundInstance>,                                                           \
    (GuestPtr<AppBase> app, int32_t id, uint32_t option0, GuestPtr<be<int32_t>> idCell, uint32_t option1,      \
     uint32_t option2, float level),                                                                           \
    AppBaseNoSoundInstance)                                                                                    \
  X(224, PlaySample, GuestPtr<SoundInstance>, (GuestPtr<AppBase> app, int32_t id, uint32_t autoRelease),      \
    AppBasePlaySample)                                                                                         \
  X(228, PlaySample3D, GuestPtr<SoundInstance>,                                                                \
    (GuestPtr<AppBase> app, int32_t id, double a, double b, double c, uint32_t looping, uint32_t autoRelease), \
    AppBasePlaySample3D)                                                                                       \
  X(232, PlaySampleFull, GuestPtr<SoundInstance>,                                                              \
    (GuestPtr<AppBase> app, int32_t id, int32_t pan, double volume, uint32_t looping, uint32_t autoRelease),   \
    AppBasePlaySampleFull)                                                                                     \
  X(236, PlaySamplePanned, GuestPtr<SoundInstance>,                                                            \
    (GuestPtr<AppBase> app, int32_t id, int32_t pan, uint32_t autoRelease), AppBasePlaySamplePanned)           \
  X(240, GetMusicVolume, double, (GuestPtr<AppBase> app), AppBaseGetMusicVolume)                              \
  X(244, GetSfxVolume, double, (GuestPtr<AppBase> app), AppBaseGetSfxVolume)                                  \
  X(248, SetMasterVolume, void, (GuestPtr<AppBase> app, double volume), AppBaseSetMasterVolume)               \
  X(252, SetMusicVolume, void, (GuestPtr<AppBase> app, double volume), AppBaseSetMusicVolume)                 \
  X(256, SetSfxVolume, void, (GuestPtr<AppBase> app, double volume), AppBaseSetSfxVolume)                     \
  X(260, MuteAudio, void, (GuestPtr<AppBase> app, uint32_t automatic), AppBaseMuteAudio)                      \
  X(264, UnmuteAudio, void, (GuestPtr<AppBase> app, uint32_t automatic), AppBaseUnmuteAudio)                  \
  X(268, GetLoadingProgress, float, (GuestPtr<AppBase> app), AppBaseGetLoadingProgress)                       \
  X(272, IsMuted, uint32_t, (GuestPtr<AppBase> app), AppBaseIsMuted)                                          \
  X(276, GetImage, GuestPtr<framework::Image>,                                                                \
    (GuestPtr<AppBase> app, GuestPtr<StlString> path, uint32_t keepPixels), AppBaseGetImage)                  \
  /* the callers pass load = 1; the base loads an image on first use whatever they pass */                   \
  X(280, GetSharedImage, SharedImageRef,                                                                       \
    (GuestPtr<AppBase> app, GuestPtr<StlString> name, GuestPtr<StlString> variant, GuestPtr<uint8_t> created,  \
     uint32_t load),                                                                                           \
    AppBaseGetSharedImage)                                                                                     \
  X(284, VisitMemoryImagesLocked, void, (GuestPtr<AppBase> app), AppBaseVisitMemoryImagesLocked)              \
  X(288, VisitMemoryImagesAtSlot288, void, (GuestPtr<AppBase> app), AppBaseVisitMemoryImagesAtSlot288)        \
  X(292, VisitMemoryImagesAtSlot292, void, (GuestPtr<AppBase> app), AppBaseVisitMemoryImagesAtSlot292)        \
  X(300, DoDialog, GuestPtr<Dialog>,                                                                           \
    (GuestPtr<AppBase> app, int32_t dialogId, uint32_t modal, GuestPtr<StlWString> header,                    \
     GuestPtr<StlWString> body, GuestPtr<StlWString> footer, int32_t buttonMode),                              \
    AppBaseDoDialog)                                                                                           \
  X(304, GetDialog, GuestPtr<Dialog>, (GuestPtr<AppBase> app, int32_t dialogId), AppBaseGetDialog)            \
  X(308, AddDialog, void, (GuestPtr<AppBase> app, GuestPtr<Dialog> dialog), AppBaseAddDialog)                 \
  X(312, AddDialogWithId, void, (GuestPtr<AppBase> app, int32_t dialogId, GuestPtr<Dialog> dialog),           \
    AppBaseAddDialogWithId)                                                                                    \
  X(316, KillDialogByPointer, uint32_t, (GuestPtr<AppBase> app, GuestPtr<Dialog> dialog),                     \
    AppBaseKillDialogByPointer)                                                                                \
  X(320, KillDialog, uint32_t, (GuestPtr<AppBase> app, int32_t dialogId), AppBaseKillDialog)                  \
  X(324, KillDialogWithOptions, uint32_t,                                                                      \
    (GuestPtr<AppBase> app, int32_t dialogId, uint32_t removeWidget, uint32_t deleteWidget),                  \
    AppBaseKillDialogWithOptions)                                                                              \
  X(328, KillAllDialogs, uint32_t, (GuestPtr<AppBase> app), AppBaseKillAllDialogs)                            \
  /* whether play must stay paused (new boards then start without the selection) */                          \
  X(332, IsPlayPaused, uint32_t, (GuestPtr<AppBase> app), AppBaseReturnFalse)                                 \
  X(336, ModalDialogOpened, void, (GuestPtr<AppBase> app), AppBaseEmptyHook)                                  \
  X(340, ModalDialogClosed, void, (GuestPtr<AppBase> app), AppBaseEmptyHook)                                  \
  X(344, GotFocus, void, (GuestPtr<AppBase> app), AppBaseEmptyHook)                                           \
  X(348, LostFocus, void, (GuestPtr<AppBase> app), AppBaseLostFocus)                                          \
  X(352, PreDisplayInit, void, (GuestPtr<AppBase> app), AppBaseEmptyHook)                                     \
  X(356, LoadMainProperties, uint32_t, (GuestPtr<AppBase> app), AppBaseLoadMainProperties)                    \
  X(360, LoadResourcesDescription, void, (GuestPtr<AppBase> app), AppBaseLoadResourcesDescription)            \
  X(364, SetNetworkListener, void, (GuestPtr<AppBase> app, GuestPtr<NetworkListener> listener),               \
    AppBaseSetNetworkListener)                                                                                 \
  /* whether a stored file that was read may be used (its bytes and its name) */                              \
  X(368, CheckStoredFile, uint32_t,                                                                            \
    (GuestPtr<AppBase> app, GuestPtr<ByteBuffer> buffer, GuestPtr<StlString> name), AppBaseCheckStoredFile)   \
  X(372, RunUntilUpdate, uint32_t, (GuestPtr<AppBase> app), AppBaseRunUntilUpdate)                            \
  X(376, StartNetworkSession, void, (GuestPtr<AppBase> app), AppBaseStartNetworkSession)                      \
  X(380, QueueNetworkMessage, void,                                                                            \
    (GuestPtr<AppBase> app, GuestPtr<rex::platform::NetworkObject> sender,                                     \
     GuestPtr<rex::platform::NetworkObject> recipient, GuestPtr<uint8_t> data, int32_t length),                \
    AppBaseQueueNetworkMessage)                                                                                \
  X(384, MainLoop, void, (GuestPtr<AppBase> app), AppBaseMainLoop)                                            \
  X(388, LoopStep, uint32_t, (GuestPtr<AppBase> app, GuestPtr<uint8_t> updated), AppBaseLoopStep)             \
  X(392, ClearNetworkMessages, void, (GuestPtr<AppBase> app), AppBaseClearNetworkMessages)                    \
  X(396, CancelNetworkMessages, uint32_t, (GuestPtr<AppBase> app), AppBaseCancelNetworkMessages)              \
  X(400, AbortNetworkMessages, uint32_t, (GuestPtr<AppBase> app), AppBaseAbortNetworkMessages)                \
  /* the widget manager's selection is about to change to selection (or null) */                              \
  X(404, SelectionChanged, void, (GuestPtr<AppBase> app, GuestPtr<Widget> selection), AppBaseEmptyHook)       \
  /* the image memory report, a diagnostic that nothing in the title calls by name */                        \
  X(408, DumpImageMemoryReport, void, (GuestPtr<AppBase> app), AppBaseDumpImageMemoryReport)                  \
  /* whether the current player is signed in and has storage (no profile save, no remote file without) */     \
  X(412, IsSignedIn, uint32_t, (GuestPtr<AppBase> app), AppBaseReturnFalse)                                   \
  X(416, GetInfoText, StlString, (GuestPtr<AppBase> app), AppBaseGetInfoText)                                 \
  X(420, RefreshOverridableText, void, (GuestPtr<AppBase> app), AppBaseRefreshOverridableText)                \
  X(424, GetClassName, StlString, (GuestPtr<AppBase> app), AppBaseGetClassName)                               \
  /* hands a report (a copy the caller made) on; the base has nowhere to send it */                           \
  X(428, SendReport, void, (GuestPtr<AppBase> app, GuestPtr<ReportMap> report), AppBaseEmptyHook)             \
  /* hands a report to the target the text names */                                                           \
  X(432, SubmitReport, void, (GuestPtr<AppBase> app, GuestPtr<StlString> target, GuestPtr<ReportMap> report), \
    AppBaseEmptyHook)                                                                                          \
  X(436, MakeDisplay, void, (GuestPtr<AppBase> app), AppBaseMakeDisplay)                                      \
  X(440, EndTitleScreen, void, (GuestPtr<AppBase> app), AppBaseEmptyHook)                                     \
  X(444, ShowResourceError, void, (GuestPtr<AppBase> app, uint32_t exit), AppBaseShowResourceError)
REX_VIRTUAL_INTERFACE(AppBaseVt, 113, APP_BASE_VIRTUALS);

// The dialog listener part (dialogListener, at +4): the dialog listener's two operations (DialogListenerVt)
// and a third slot that nothing calls, a trap.
#define APP_BASE_DIALOG_LISTENER_VIRTUALS(X)
REX_VIRTUAL_INTERFACE_EXTENDS(AppBaseDialogListenerVt, framework::DialogListenerVt, 3,
                              APP_BASE_DIALOG_LISTENER_VIRTUALS);

// The pad listener part (padListener, at +8): the pad listener's three operations (GamepadListenerVt), each
// relayed to the widget manager (AppBasePadButtonDown, AppBasePadButtonUp, AppBasePadAxisEvent), and a
// fourth slot that nothing calls, a trap.
#define APP_BASE_PAD_LISTENER_VIRTUALS(X)
REX_VIRTUAL_INTERFACE_EXTENDS(AppBasePadListenerVt, framework::GamepadListenerVt, 4, APP_BASE_PAD_LISTENER_VIRTUALS);

// The networking callback part (networkCallback, at +12), which the networking start-up hands to the
// library: the callbacks' slots (NETWORK_CALLBACK_SLOTS), each with its relay to the listener.
#define APP_BASE_NETWORK_CALLBACK_VIRTUALS(X) \
  NETWORK_CALLBACK_VIRTUALS(X, NetworkCallback, NETWORK_CALLBACK_RELAY_BASE_)
REX_VIRTUAL_INTERFACE(AppBaseNetworkCallbackVt, NETWORK_CALLBACK_SLOT_COUNT, APP_BASE_NETWORK_CALLBACK_VIRTUALS);

// The four vtables, made from the interfaces above: title data with no fixed address, placed with the
// synthetic image. The constructor and the destructor install them (a derived application installs its
// own after the constructor and before it hands over to the destructor).
extern const rex::image::SyntheticVtable kAppBaseVtable;
extern const rex::image::SyntheticVtable kAppBaseDialogListenerVtable;
extern const rex::image::SyntheticVtable kAppBasePadListenerVtable;
extern const rex::image::SyntheticVtable kAppBaseNetworkCallbackVtable;

}  // namespace title::app
