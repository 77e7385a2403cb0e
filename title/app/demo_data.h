// Texts of the demo files and the command line that are ours to choose.
#pragma once

#include <string_view>

namespace title::app::data {

// Numbered demo files: demoFilePrefix followed by these (one integer each).
inline constexpr std::string_view kDemoNumberWildcard = "emo*.dat";
inline constexpr std::string_view kDemoNumberScanFormat = "emo%d.dat";  // the number: decimal digits
inline constexpr std::string_view kDemoRecordFormat = "emo%d.dat";
inline constexpr std::string_view kDemoPlayFormat = "emo%d.dat";
inline constexpr std::string_view kDemoDeleteFormat = "emo%d.dat";
inline constexpr int32_t kDemoDefaultKeep = 5;

// Reasons a demo file is refused.
inline constexpr std::string_view kDemoOpenError = "Could not open the demo file ";
inline constexpr std::string_view kDemoMagicError = "Demo: wrong magic.";    // 18 characters
inline constexpr std::string_view kDemoMarkerBlockError = "Demo: bad markers.";  // 18 characters
inline constexpr std::string_view kDemoMarkerCountError = "Demo: marker count";  // 18 characters
inline constexpr std::string_view kDemoNoRecordError = "Demo: no recording";     // 18 characters
inline constexpr std::string_view kDemoTruncatedError = "The demo file ends inside its header: ";
inline constexpr std::string_view kDemoVersionErrorStart = "The demo was recorded by version \"";
inline constexpr std::string_view kDemoVersionErrorEnd = "\", which is not this version.";
static_assert(kDemoMagicError.size() == 18 && kDemoMarkerBlockError.size() == 18 &&
              kDemoMarkerCountError.size() == 18 && kDemoNoRecordError.size() == 18);

// Command-line option names (compared case-sensitively).
inline constexpr std::string_view kOptionPlayDemo = "PlayDemo";
inline constexpr std::string_view kOptionRecordNumberedDemo = "RecordNumberedDemo";
inline constexpr std::string_view kOptionPlayNumberedDemo = "PlayNumberedDemo";
inline constexpr std::string_view kOptionRecordDemo = "RecordDemo";
inline constexpr std::string_view kOptionDemoFile = "DemoFile";
inline constexpr std::string_view kOptionFaultTest = "FaultTest";
inline constexpr std::string_view kOptionNoKeepAlive = "NoKeepAlive";
inline constexpr std::string_view kOptionText = "OptionText";
inline constexpr std::string_view kUnknownOptionKey = "UNKNOWN_COMMAND_LINE_OPTION";
inline constexpr std::u16string_view kUnknownOptionDefault = u"Unknown command-line option: ";

}  // namespace title::app::data
