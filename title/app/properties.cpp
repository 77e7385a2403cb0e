// The property maps: named settings by value type, read with defaults. The last value set under a key
// wins; no getter inserts an entry.
#include <cstring>

#include "app/app_data.h"
#include "app/app_internal.h"
#include "app/app_properties.h"
#include "rex/containers/frame_text.h"
#include "rex/containers/list.h"
#include "rex/containers/map.h"
#include "rex/containers/string.h"

namespace title::app {

using rex::stl::WideStringValue;

namespace {

// The key's text as a map looks it up.
std::string_view KeyText(GuestPtr<StlString> key) {
  return std::string_view(rex::stl::Data(key).get(), rex::stl::Size(key));
}

// The value stored under the key, null for none.
template <typename V>
GuestPtr<V> StoredValue(const GuestMap<StlString, V>& map, GuestPtr<StlString> key) {
  const auto entry = map.Find(KeyText(key));
  return entry ? entry.value() : GuestPtr<V>(nullptr);
}

// Stores a value under the key: a new entry, or the existing entry's value replaced.
template <typename V, typename T>
void SetValue(GuestMap<StlString, V>& map, GuestPtr<StlString> key, T value) {
  *map.Insert(KeyText(key)).node.value() = value;
}

}  // namespace

void AppBaseSetStringPropertyBody(GuestPtr<AppBase> app, GuestPtr<StlString> key, GuestPtr<StlWString> value) {
  const GuestPtr<StlWString> stored = app->stringProperties.Insert(KeyText(key)).node.value();
  rex::stl::AssignGuest(stored, rex::stl::Data(value), rex::stl::Size(value));
}
TITLE_ENTRY(AppBaseSetStringProperty);

std::u16string StringProperty(GuestPtr<AppBase> app, std::string_view key, bool* found) {
  const auto entry = app->stringProperties.Find(key);
  if (found) *found = static_cast<bool>(entry);
  return entry ? rex::stl::Read(entry.value()) : std::u16string();
}

void AppBaseSetBoolPropertyBody(GuestPtr<AppBase> app, GuestPtr<StlString> key, uint32_t value) {
  SetValue(app->boolProperties, key, static_cast<uint8_t>(value));
}
TITLE_ENTRY(AppBaseSetBoolProperty);

void AppBaseSetIntPropertyBody(GuestPtr<AppBase> app, GuestPtr<StlString> key, int32_t value) {
  SetValue(app->intProperties, key, value);
}
TITLE_ENTRY(AppBaseSetIntProperty);

void AppBaseSetDoublePropertyBody(GuestPtr<AppBase> app, GuestPtr<StlString> key, double value) {
  SetValue(app->doubleProperties, key, value);
}
TITLE_ENTRY(AppBaseSetDoubleProperty);

StlWString AppBaseGetStringPropertyBody(GuestPtr<AppBase> app, GuestPtr<StlString> key) {
  const GuestPtr<StlWString> text = StoredValue(app->stringProperties, key);
  if (!text) return WideStringValue(data::kMissingText);
  return WideStringValue(rex::stl::Data(text), rex::stl::Size(text));
}
TITLE_ENTRY(AppBaseGetStringProperty);

StlWString AppBaseGetStringPropertyDefaultBody(GuestPtr<AppBase> app, GuestPtr<StlString> key,
                                               GuestPtr<StlWString> defaultText) {
  GuestPtr<StlWString> text = StoredValue(app->stringProperties, key);
  if (!text) text = defaultText;
  return WideStringValue(rex::stl::Data(text), rex::stl::Size(text));
}
TITLE_ENTRY(AppBaseGetStringPropertyDefault);

GuestPtr<char16_t> AppBaseGetStringPropertyPtrBody(GuestPtr<AppBase> app, GuestPtr<StlString> key,
                                                   GuestPtr<char16_t> defaultText) {
  const GuestPtr<StlWString> text = StoredValue(app->stringProperties, key);
  return text ? rex::stl::CStr(text) : defaultText;
}
TITLE_ENTRY(AppBaseGetStringPropertyPtr);

uint32_t AppBaseGetBoolPropertyDefaultBody(GuestPtr<AppBase> app, GuestPtr<StlString> key, uint32_t defaultValue) {
  const GuestPtr<uint8_t> stored = StoredValue(app->boolProperties, key);
  return stored ? *stored : defaultValue;
}
TITLE_ENTRY(AppBaseGetBoolPropertyDefault);

uint32_t AppBaseGetBoolPropertyBody(GuestPtr<AppBase> app, GuestPtr<StlString> key) {
  return AppBaseGetBoolPropertyDefaultBody(app, key, 0);
}
TITLE_ENTRY(AppBaseGetBoolProperty);

int32_t AppBaseGetIntPropertyDefaultBody(GuestPtr<AppBase> app, GuestPtr<StlString> key, int32_t defaultValue) {
  const GuestPtr<be<int32_t>> stored = StoredValue(app->intProperties, key);
  return stored ? stored->get() : defaultValue;
}
TITLE_ENTRY(AppBaseGetIntPropertyDefault);

int32_t AppBaseGetIntPropertyBody(GuestPtr<AppBase> app, GuestPtr<StlString> key) {
  return AppBaseGetIntPropertyDefaultBody(app, key, 0);
}
TITLE_ENTRY(AppBaseGetIntProperty);

double AppBaseGetDoublePropertyDefaultBody(GuestPtr<AppBase> app, GuestPtr<StlString> key, double defaultValue) {
  const GuestPtr<be<double>> stored = StoredValue(app->doubleProperties, key);
  return stored ? stored->get() : defaultValue;
}
TITLE_ENTRY(AppBaseGetDoublePropertyDefault);

double AppBaseGetDoublePropertyBody(GuestPtr<AppBase> app, GuestPtr<StlString> key) {
  return AppBaseGetDoublePropertyDefaultBody(app, key, data::kDoublePropertyDefault);
}
TITLE_ENTRY(AppBaseGetDoubleProperty);

GuestPtr<GuestList<StlWString>> AppBaseGetStringListPropertyBody(GuestPtr<GuestList<StlWString>> result,
                                                                 GuestPtr<AppBase> app, GuestPtr<StlString> key) {
  using namespace rex::stl;
  result->Construct();
  const GuestPtr<GuestList<StlWString>> stored = StoredValue(app->stringListProperties, key);
  if (!stored) return result;
  try {
    for (const GuestPtr<StlWString> text : *stored) AssignGuest(result->PushBack(), Data(text), Size(text));
  } catch (...) {
    result->Destroy();
    throw;
  }
  return result;
}
TITLE_ENTRY(AppBaseGetStringListProperty);

}  // namespace title::app
