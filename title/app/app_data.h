// Values of the application base that are ours to choose and have no guest address.
#pragma once

#include <cstdint>
#include <string_view>

#include "rex/platform/storage_data.h"

namespace title::app::data {

// ---- Where the title writes ------------------------------------------------------------------------
// The game folder ("game:") is read-only: everything the application writes (stored data, the log file,
// demo files and the image report) lies on the title's own writable device. Paths that name no device
// are stored-data names and lie below this root too (reads fall back to the game's own files).
inline constexpr std::string_view kWritableRoot = "title:\\";
constexpr bool OnWritableDevice(std::string_view path) {
  return path.substr(0, kWritableRoot.size()) == kWritableRoot;
}
static_assert(kWritableRoot.substr(0, kWritableRoot.size() - 2) == rex::platform::data::kTitleDevice);

// Timing constants and the first values of the draw-adjust settings and volumes.
inline constexpr double kWholeUpdate = 1.0;        // the unit of pendingUpdates; updates per frame unpaced
inline constexpr double kNormalSpeed = 1.0;        // the speed factor at normal speed
inline constexpr double kStoppedSpeed = 0.0;       // speed factors at or below it run no updates
inline constexpr double kNoElapsedTimeMs = 0.0;    // an empty time accumulator, and its lower bound
inline constexpr double kNoPendingUpdates = 0.0;
inline constexpr double kMillisecondsPerSecond = 1000.0;
inline constexpr double kDrawForceFactor = 10.0;      // updates without a draw before one is forced, at speed 1
inline constexpr double kVsyncEarlyFraction = 0.9;    // of a frame period
inline constexpr double kVsyncMarginMs = 1.0;
inline constexpr double kAccumulatorCapMs = 200.0;
inline constexpr float kPadPollStep = 1.0f;
inline constexpr float kInitialDrawAdjust = 1.0f;      // drawAdjustX, drawAdjustY, drawAdjustZ
inline constexpr double kInitialVolume = 1.0;          // musicVolume, sfxVolume
inline constexpr double kRestoreVolume = 0.0;          // restoreMusicVolume, restoreSoundVolume
inline constexpr double kInitialSpeedFactor = kNormalSpeed;

// Audio.
inline constexpr double kSilentVolume = 0.0;          // passed on in place of the volumes while muted
inline constexpr double kSilencedMusicVolume = 0.0;   // the music volume that SilenceAndBlockCursor sets
inline constexpr float kDefaultSampleVolume = 1.0f;

// Loop rules.
inline constexpr int32_t kBacklogHoldMs = 1000;
inline constexpr uint32_t kVsyncTestWindowMs = 800;
inline constexpr int32_t kVsyncBrokenTests = 3;
inline constexpr uint32_t kFastForwardDrawMs = 1000;
inline constexpr int32_t kLoadingYieldCapMs = 250;
inline constexpr uint32_t kKeepAliveIntervalMs = 10000;
inline constexpr uint32_t kKeepAliveCountdown = 1000;
inline constexpr uint32_t kShutdownBlockedSleepMs = 10;
inline constexpr uint32_t kLoadingWaitSleepMs = 20;

// Loading progress: the lower and upper bound of the fraction reported.
inline constexpr double kLoadingNotStarted = 0.0;
inline constexpr double kLoadingFinished = 1.0;

// The double property read for an absent key when no default is given.
inline constexpr double kDoublePropertyDefault = 0.0;

// Loading thread.
inline constexpr uint32_t kLoadingThreadStackSize = 0x100000;
inline constexpr uint32_t kLoadingThreadProcessor = 5;

// Dialog placement and button ids.
inline constexpr int32_t kDialogDefaultY = 100;
inline constexpr int32_t kDialogYesButton = 1000;
inline constexpr int32_t kDialogNoButton = 1001;
inline constexpr int32_t kDialogYesBase = 2000;
inline constexpr int32_t kDialogNoBase = 3000;

// Initialisation.
inline constexpr uint64_t kNotificationAreas = 239;
inline constexpr int32_t kNoKeepAliveCursor = 11;
inline constexpr int32_t kCursorKinds = 13;

// Texts.
inline constexpr std::string_view kProductName = "AppBase";     // 7 characters
// Demo files: the folder and file-name start of numbered demo files, and the rest of the default name.
inline constexpr std::string_view kDemoFilePrefix = "title:\\demos\\d";
inline constexpr std::string_view kDemoFileSuffix = "emo.dat";
static_assert(OnWritableDevice(kDemoFilePrefix));
inline constexpr std::string_view kSettingsName = "properties/default.xml";
inline constexpr std::string_view kSettingsErrorFormat = "Could not read the settings: %s";
inline constexpr std::u16string_view kPopupTitle = u"Error";
inline constexpr std::u16string_view kPopupWideTitle = u"Message";
inline constexpr std::u16string_view kMessageBoxButton = u"OK";
inline constexpr uint32_t kMessageBoxAnyUser = 255;
inline constexpr uint32_t kPopupButtons = 1;
inline constexpr uint32_t kPopupMaxChars = 1024;

inline constexpr std::string_view kDisplayErrorKey = "DISPLAY_ERROR";
inline constexpr std::u16string_view kDisplayErrorDefault = u"The display could not be set up: ";
inline constexpr std::string_view kDisplayErrorSeparator = " - ";

// Information text: the pieces around the quoted values, in the order of the text.
struct InfoTexts {
  std::string_view productLabel, productEnd;
  std::string_view versionLabel, versionEnd;
  std::string_view uptimeLabel;
  std::string_view windowedLabel, windowedYes, windowedNo;  // the answer follows wantWindowed
  std::string_view threadLabel, threadEnd;
};
inline constexpr InfoTexts kInfoTexts{"Application: ", "\n", "Version: ", "\n", "Uptime: ", "\nWindowed: ",
                                      "yes",           "no", "\nThread: ", "\n"};
inline constexpr std::string_view kUptimeFormat = "%u:%02u:%02u";
inline constexpr std::string_view kThreadFormat = "%08X";
inline constexpr std::string_view kOverridableTextKey = "APP_OVERRIDABLE_TEXT";
inline constexpr std::string_view kClassName = "AppBase";  // returned by AppBase::GetClassName


// The diagnostic log file: the first line of a run starts it afresh, later lines are appended.
inline constexpr std::string_view kLogFileName = "title:\\log.txt";
static_assert(OnWritableDevice(kLogFileName));
inline constexpr std::string_view kLogLineFormat = "%s %02d:%02d:%02d %u\r\n";  // text, time of day, ticks

// The program's name and version, returned by two fixed-text operations of the application.
inline constexpr std::string_view kProgramName = "Vesk";
inline constexpr std::string_view kProgramVersion = "1.0";

// The C runtime's mode text for reading a file.
inline constexpr std::string_view kReadMode = "rb";

struct DefaultStringProperty {
  std::string_view key;
  std::u16string_view text;
};
inline constexpr DefaultStringProperty kDefaultStringProperties[8] = {
    {"DIALOG_BUTTON_OK", u"OK"},         {"DIALOG_BUTTON_CANCEL", u"Cancel"},
    {"DIALOG_BUTTON_YES", u"Yes"},       {"DIALOG_BUTTON_NO", u"No"},
    {"DIALOG_BUTTON_CLOSE", u"Close"},   {"ERROR_CAPTION", u"Error"},
    {"LOADING_TEXT", u"Loading..."},     {"PLEASE_WAIT_TEXT", u"Please wait"},
};

}  // namespace title::app::data
