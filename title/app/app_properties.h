// The application's property maps (named settings by value type, read with defaults) and the properties
// and resources files that fill them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/app_base.h"
#include "rex/containers/list.h"
#include "rex/containers/string.h"
#include "rex/title_function.h"

namespace title::app {

namespace data {
// Shown in place of a text that is not in the string map.
inline constexpr std::u16string_view kMissingText = u"<missing text>";
inline constexpr std::string_view kMainPropertiesName = "properties/default.xml";
inline constexpr std::string_view kResourcesName = "properties/resources.xml";
inline constexpr std::string_view kMissingFileKey = "FILE_NOT_FOUND";
inline constexpr std::u16string_view kMissingFileDefault = u"Required file not found: ";
inline constexpr std::string_view kRefusedFileKey = "FILE_CORRUPT";
inline constexpr std::u16string_view kRefusedFileDefault = u"Corrupt data file: ";
inline constexpr std::string_view kRefusedFileSuffix = " (verification failed)";
}  // namespace data

// ---- Property maps (keys compared byte-wise)
TITLE_FUNCTION_AUTO(void, AppBaseSetStringProperty,
                    (GuestPtr<AppBase> app, GuestPtr<StlString> key, GuestPtr<StlWString> value));
TITLE_FUNCTION_AUTO(void, AppBaseSetBoolProperty, (GuestPtr<AppBase> app, GuestPtr<StlString> key, uint32_t value));
TITLE_FUNCTION_AUTO(void, AppBaseSetIntProperty, (GuestPtr<AppBase> app, GuestPtr<StlString> key, int32_t value));
TITLE_FUNCTION_AUTO(void, AppBaseSetDoubleProperty, (GuestPtr<AppBase> app, GuestPtr<StlString> key, double value));
// The stored text, or the missing-text marker.
TITLE_FUNCTION_AUTO(StlWString, AppBaseGetStringProperty, (GuestPtr<AppBase> app, GuestPtr<StlString> key));
TITLE_FUNCTION(0x8247A5E0, StlWString, AppBaseGetStringPropertyDefault,
               (GuestPtr<AppBase> app, GuestPtr<StlString> key, GuestPtr<StlWString> defaultText));
// The stored text's characters, or defaultText itself.
TITLE_FUNCTION_AUTO(GuestPtr<char16_t>, AppBaseGetStringPropertyPtr,
                    (GuestPtr<AppBase> app, GuestPtr<StlString> key, GuestPtr<char16_t> defaultText));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseGetBoolProperty, (GuestPtr<AppBase> app, GuestPtr<StlString> key));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseGetBoolPropertyDefault,
                    (GuestPtr<AppBase> app, GuestPtr<StlString> key, uint32_t defaultValue));
TITLE_FUNCTION_AUTO(int32_t, AppBaseGetIntProperty, (GuestPtr<AppBase> app, GuestPtr<StlString> key));
TITLE_FUNCTION_AUTO(int32_t, AppBaseGetIntPropertyDefault,
                    (GuestPtr<AppBase> app, GuestPtr<StlString> key, int32_t defaultValue));
TITLE_FUNCTION_AUTO(double, AppBaseGetDoubleProperty, (GuestPtr<AppBase> app, GuestPtr<StlString> key));
TITLE_FUNCTION_AUTO(double, AppBaseGetDoublePropertyDefault,
                    (GuestPtr<AppBase> app, GuestPtr<StlString> key, double defaultValue));
// A copy of the stored list of wide texts, or an empty list, constructed at result (the list is
// returned by value: its address comes first) and returned.
TITLE_FUNCTION_AUTO(GuestPtr<GuestList<StlWString>>, AppBaseGetStringListProperty,
                    (GuestPtr<GuestList<StlWString>> result, GuestPtr<AppBase> app, GuestPtr<StlString> key));

// ---- Properties and resources files
TITLE_FUNCTION_AUTO(uint32_t, AppBaseLoadPropertiesFile,
                    (GuestPtr<AppBase> app, GuestPtr<StlString> name, uint32_t required, uint32_t verify));
// (The main properties, the resources description and the stored-file check are virtual operations,
// declared with the application's vtable in app_base.h.)
// The text stored under key, or "" (host form, for tests and host code).
std::u16string StringProperty(GuestPtr<AppBase> app, std::string_view key, bool* found = nullptr);

}  // namespace title::app
