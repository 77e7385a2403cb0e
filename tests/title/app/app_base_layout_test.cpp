// Every offset and size of the application object that other parts of the title and the host read by
// number, listed from what those parts read (not from the header): the member that holds each must sit
// there and have that size.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/app_base.h"

namespace title::app::test {
namespace {

struct Field {
  const char* name;
  size_t offset, size;                  // where the member is
  size_t expected_offset, expected_size;  // where the readers expect it
  const char* read_as;
};

#define APP_FIELD(member, offset, size, read_as) \
  Field { #member, offsetof(AppBase, member), sizeof(std::declval<AppBase&>().member), offset, size, read_as }

// The pad objects of controller users 0..3 (+52 + 4n) and the rest of +16..+75 are checked with the pad
// listener's tests.
const std::vector<Field> kFields = {
    APP_FIELD(vtable, 0, 4, "primary table"),
    APP_FIELD(dialogListener, 4, 4, "dialog listener table"),
    APP_FIELD(padListener, 8, 4, "pad listener table"),
    APP_FIELD(networkCallback, 12, 4, "network callback table"),
    APP_FIELD(platformShortText, 76, 28, "narrow text, a 6-character constant of the platform layer"),
    APP_FIELD(platformLongText, 104, 28, "narrow text, a 12-character constant of the platform layer"),
    APP_FIELD(productName, 132, 28, "product name text"),
    APP_FIELD(propertyAndVersionText, 160, 28, "wide text built from a property and the version text"),
    APP_FIELD(overridableText, 188, 28, "narrow text the game application sets"),
    // (+220, which one reader names as the application's definition parser, lies inside this text.)
    APP_FIELD(optionText, 216, 28, "narrow text set after loading"),
    APP_FIELD(width, 264, 4, "screen width"),
    APP_FIELD(height, 268, 4, "screen height"),
    APP_FIELD(colorDepth, 272, 4, "word copied into the display"),
    APP_FIELD(musicVolume, 280, 8, "music volume (double)"),
    APP_FIELD(sfxVolume, 288, 8, "sound volume (double)"),
    APP_FIELD(dataSignatureCheckOff, 315, 1, "signature check off"),
    APP_FIELD(highCharsAllowed, 317, 1, "typed characters 128..255 accepted"),
    APP_FIELD(gameInitFlag, 324, 1, "flag byte the game's Init sets"),
    APP_FIELD(platformFlag, 360, 1, "byte the platform constructor clears"),
    APP_FIELD(saturationTable, 364, 512, "saturation table of the additive pixel paths (no reader names its offset)"),
    APP_FIELD(widgetManager, 876, 4, "widget manager"),
    APP_FIELD(dialogMap, 880, 32, "dialog map"),
    APP_FIELD(dialogMap.untyped.head, 904, 4, "dialog map head node"),
    APP_FIELD(dialogMap.untyped.count, 908, 4, "dialog map count"),
    APP_FIELD(dialogList, 912, 28, "dialog list"),
    APP_FIELD(dialogList.untyped.head, 932, 4, "dialog list head node"),
    APP_FIELD(dialogList.untyped.count, 936, 4, "dialog list count (the word that holds the board focus back)"),
    APP_FIELD(mainThreadId, 940, 4, "the counter of the diagnostic text"),
    APP_FIELD(quitting, 945, 1, "shut down"),
    APP_FIELD(updatesStopped, 946, 1, "shutdown requested, the loop's flag"),
    APP_FIELD(wantWindowed, 947, 1, "flag a property overrides"),
    APP_FIELD(windowed, 948, 1, "byte passed to the display set-up"),
    APP_FIELD(startTick, 956, 4, "start tick"),
    APP_FIELD(displayModeArg, 960, 4, "word passed to the display set-up"),
    APP_FIELD(notificationListener, 1024, 4, "notification listener handle"),
    APP_FIELD(display, 1032, 4, "display object"),
    APP_FIELD(musicInterface, 1040, 4, "music interface"),
    APP_FIELD(reportLinkText, 1048, 28, "link text"),
    APP_FIELD(versionText, 1076, 28, "version text"),
    APP_FIELD(externalOpenPending, 1160, 1, "byte the pending quit clears"),
    APP_FIELD(quitAfterExternalOpen, 1161, 1, "quit request"),
    APP_FIELD(externalOpenTarget, 1164, 28, "narrow text"),
    APP_FIELD(muteCount, 1224, 4, "mute count"),
    APP_FIELD(lastTickStamp, 1336, 4, "frame timer's tick"),
    APP_FIELD(runStartTick, 1340, 4, "tick count stored by the run"),
    APP_FIELD(runStartTickCopy, 1344, 4, "tick count stored by the run"),
    APP_FIELD(updateCount, 1356, 4, "update count"),
    APP_FIELD(updateDepth, 1364, 4, "update depth"),
    APP_FIELD(cursorKind, 1400, 4, "cursor kind"),
    APP_FIELD(soundManager, 1404, 4, "sound manager"),
    APP_FIELD(inMainLoop, 1445, 1, "set while the main loop runs"),
    APP_FIELD(appActive, 1446, 1, "active"),
    APP_FIELD(minimized, 1447, 1, "suspended: no widget update"),
    APP_FIELD(drawStateLocked, 1448, 1, "the render device sets up no draw state"),
    APP_FIELD(hasFocus, 1450, 1, "active and not suspended"),
    APP_FIELD(loadingThreadEnabled, 1488, 1, "start the loading thread"),
    APP_FIELD(loadingThreadStarted, 1489, 1, "loading thread started"),
    APP_FIELD(loadingThreadDone, 1490, 1, "loading done"),
    APP_FIELD(loadingCompletionHandled, 1491, 1, "loading completed"),
    APP_FIELD(loadingThrottle, 1492, 1, "loading throttle"),
    APP_FIELD(shutdownPending, 1493, 1, "loading aborted by a shutdown"),
    APP_FIELD(customCursorsEnabled, 1496, 1, "byte the game constructor clears"),
    APP_FIELD(weeklyWait, 1498, 1, "weekly wait"),
    APP_FIELD(loadingTaskCount, 1500, 4, "loading total"),
    APP_FIELD(loadingTasksDone, 1504, 4, "loading progress"),
    APP_FIELD(recordingDemo, 1508, 1, "recording"),
    APP_FIELD(playingDemo, 1509, 1, "replaying"),
    APP_FIELD(playbackFilesExist, 1510, 1, "files exist during playback"),
    APP_FIELD(demoFilePrefix, 1512, 28, "narrow text, a 6-character constant"),
    APP_FIELD(demoFilePath, 1540, 28, "narrow text, the prefix and a constant"),
    APP_FIELD(demoMouseX, 1612, 4, "pointer x"),
    APP_FIELD(demoMouseY, 1616, 4, "pointer y"),
    APP_FIELD(demoNextRecordUpdate, 1620, 4, "word the process step compares"),
    APP_FIELD(demoLoadingCompleted, 1640, 1, "byte the process step compares"),
    APP_FIELD(gameClearedFlag, 1708, 1, "byte the game constructor clears"),
    APP_FIELD(vsyncUpdates, 1716, 1, "the fractional step runs the widget manager's step"),
    APP_FIELD(preferGpuDrawing, 1735, 1, "set with the display's processor drawing"),
    APP_FIELD(gpuDrawingChosen, 1736, 1, "set with the display's processor drawing"),
    APP_FIELD(screenRect, 1752, 16, "presentation rectangle"),
    APP_FIELD(screenRect.x, 1752, 4, "presentation x"),
    APP_FIELD(screenRect.y, 1756, 4, "presentation y"),
    APP_FIELD(screenRect.width, 1760, 4, "presentation width"),
    APP_FIELD(screenRect.height, 1764, 4, "presentation height"),
    APP_FIELD(stringProperties, 1800, 32, "text property map"),
    APP_FIELD(boolProperties, 1832, 32, "boolean property map"),
    APP_FIELD(intProperties, 1864, 32, "property map (one reader's boolean lookup names it)"),
    APP_FIELD(doubleProperties, 1896, 32, "floating-point property map"),
    APP_FIELD(resourceManager, 1960, 4, "resource manager"),
    APP_FIELD(deviceSuspended, 1972, 1, "graphics suspended"),
    APP_FIELD(systemServices, 1984, 4, "notification listener object"),
    APP_FIELD(returnToTitlePending, 2048, 1, "return to the title pending"),
    APP_FIELD(locale, 2052, 4, "language number"),
    APP_FIELD(language, 2056, 4, "region number"),
};

#undef APP_FIELD

TEST(AppBaseLayoutTest, EveryFieldOthersReadIsWhereAndAsLargeAsTheyReadIt) {
  for (const Field& f : kFields) {
    EXPECT_EQ(f.offset, f.expected_offset) << f.name << " (" << f.read_as << ")";
    EXPECT_EQ(f.size, f.expected_size) << f.name << " (" << f.read_as << ")";
  }
}

TEST(AppBaseLayoutTest, TheApplicationBasePartEndsAt2064) {
  // The platform layer's members start at +2064.
  EXPECT_EQ(sizeof(AppBase), 2064u);
}

}  // namespace
}  // namespace title::app::test
