#include "rex/crt/locale.h"

#include <cstring>
#include <string>

#include "rex/crt/exceptions.h"
#include "rex/log.h"

namespace rex::crt {
namespace {
// The longest locale name read from guest memory; a longer one is unknown anyway.
constexpr size_t kMaxLocaleName = 64;
}  // namespace

bool KnownLocaleName(std::string_view name) { return name == kClassicLocaleName || name == kEnvironmentLocaleName; }

GuestPtr<Locale> LocaleConstructBody(GuestPtr<Locale> self, GuestPtr<char> name) {
  if (!name) throw GuestLocaleError("(null)");
  const std::string text(name.get(), strnlen(name.get(), kMaxLocaleName));
  if (!KnownLocaleName(text)) {
    RuntimeLog().debug("no locale is named \"{}\"", text);
    throw GuestLocaleError(text);
  }
  self->id = kClassicLocale;
  return self;
}
TITLE_ENTRY(LocaleConstruct);

GuestPtr<Locale> LocaleConstructClassicBody(GuestPtr<Locale> self) {
  self->id = kClassicLocale;
  return self;
}
TITLE_ENTRY(LocaleConstructClassic);

GuestPtr<Locale> LocaleAssignBody(GuestPtr<Locale> self, GuestPtr<Locale> other) {
  self->id = other->id.get();
  return self;
}
TITLE_ENTRY(LocaleAssign);

void LocaleDestroyBody(GuestPtr<Locale> self) { self->id = 0; }
TITLE_ENTRY(LocaleDestroy);

std::string_view LocaleNameOf(GuestPtr<Locale> locale) {
  return locale && locale->id == kClassicLocale ? kClassicLocaleName : std::string_view();
}

}  // namespace rex::crt
