// Values of the framework's utilities chosen here: texts and limits with no guest address of their own.
#pragma once

#include <cstdint>
#include <string_view>

namespace title::framework::data {

// ---- text formatting ---------------------------------------------------------------------------

// The digit-group separators the application chooses by console locale (3, 4, 5, 6), and the one it
// starts with.
inline constexpr std::u16string_view kLocaleThousandsSeparators[4] = {u".", u".", u" ", u"'"};
inline constexpr std::u16string_view kDefaultThousandsSeparator = u",";
// What the grouped formatters return for 0.
inline constexpr std::u16string_view kCommaSeparateZero = u"0";
inline constexpr std::u16string_view kCommaSeparate64Zero = u"0";
// The longest text the formatters produce; a longer one is cut to this many characters.
inline constexpr uint32_t kMaxFormattedLength = 1310720;

// ---- locale ----------------------------------------------------------------------------------

// The locale name the framework starts with, and the one an unknown name falls back to.
inline constexpr std::string_view kInitialLocaleName = "C";
inline constexpr std::string_view kFallbackLocaleName = "C";

// ---- paths -------------------------------------------------------------------------------------

// The base folder that relative paths are put under: the title's writable device.
inline constexpr std::string_view kInitialBaseFolder = "title:\\";
// What a folder search appends to match every entry.
inline constexpr std::string_view kMatchAllEntries = "*";
// The device whose folders a whole tree may be deleted from.
inline constexpr std::string_view kDeletableTreeDevice = "title:";
// The current folder that GetFullPath puts relative paths under.
inline constexpr std::string_view kCurrentFolder = "game:\\";

// ---- URL form encoding and markup --------------------------------------------------------------

inline constexpr std::string_view kUrlHexDigits = "0123456789ABCDEF";
// Entity names that decode to a space and a line feed, and the texts that encoding writes for the
// second and further spaces of a run and for a line feed.
inline constexpr std::string_view kSpaceEntityName = "nbsp";
inline constexpr std::string_view kLineFeedEntityName = "br";
inline constexpr std::string_view kNonBreakingSpaceText = "&nbsp;";
inline constexpr std::string_view kLineBreakText = "<br>";
// The most placeholder replacements one expansion makes.
inline constexpr uint32_t kMaxPlaceholderReplacements = 4096;

}  // namespace title::framework::data
