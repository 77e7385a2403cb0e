// Locale objects of the title's standard library. Only the classic locale exists here: it is made by
// the name "C" (the name the title starts with and falls back to) and by the empty name (the
// environment's locale, which is the classic one on the console). Any other name raises the library's
// error, GuestLocaleError.
#pragma once

#include <cstdint>
#include <string_view>

#include "rex/layout.h"
#include "rex/title_function.h"

namespace rex::crt {

// The names a locale can be made by; the first is the name every locale reports.
inline constexpr std::string_view kClassicLocaleName = "C";
inline constexpr std::string_view kEnvironmentLocaleName = "";

// The classic locale's number; 0 is a locale object not (or no longer) built.
inline constexpr uint32_t kClassicLocale = 1;

// A locale object in guest memory.
struct Locale {
  be<uint32_t> id;  // kClassicLocale
};
GUEST_SIZE(Locale, 4);

// Builds the locale of that name (a C text) at self; returns self. An unknown or null name throws
// GuestLocaleError and leaves self untouched.
TITLE_FUNCTION_AUTO(GuestPtr<Locale>, LocaleConstruct, (GuestPtr<Locale> self, GuestPtr<char> name));
// Builds the classic locale at self; returns self.
TITLE_FUNCTION_AUTO(GuestPtr<Locale>, LocaleConstructClassic, (GuestPtr<Locale> self));
// Copies other into self; returns self.
TITLE_FUNCTION_AUTO(GuestPtr<Locale>, LocaleAssign, (GuestPtr<Locale> self, GuestPtr<Locale> other));
// Ends the locale object: it holds no locale afterwards.
TITLE_FUNCTION_AUTO(void, LocaleDestroy, (GuestPtr<Locale> self));

// The name of the locale held (kClassicLocaleName); empty for an object that holds none.
std::string_view LocaleNameOf(GuestPtr<Locale> locale);
// True when a locale of that name can be made.
bool KnownLocaleName(std::string_view name);

}  // namespace rex::crt
