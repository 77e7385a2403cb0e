// The property maps: named settings by value type, read with defaults. The last value set under a key
// wins; no getter inserts an entry.
#include <cstring>

#include "app/app_data.h"
#include "app/app_internal.h"
#include "app/app_properties.h"
#include "rex/containers/list.h"
#include "rex/containers/map.h"
#include "rex/containers/string.h"

namespace title::app {

using detail::AddressOf;
using rex::stl::MapNodeLayout;

namespace {

GuestPtr<rex::stl::StlMap> Map(rex::stl::StlMap& map) { return GuestPtr<rex::stl::StlMap>(AddressOf(map)); }

// The node under the key, 0 for none.
uint32_t Find(rex::stl::StlMap& map, const MapNodeLayout& layout, GuestPtr<StlString> key) {
  return rex::stl::MapFind(Map(map), layout, rex::stl::NarrowStringKey(rex::stl::Read(key)));
}

// Stores a scalar value under the key: a new entry, or the existing entry's value replaced.
template <typename Store>
void SetScalar(rex::stl::StlMap& map, const MapNodeLayout& layout, GuestPtr<StlString> key, Store store) {
  using namespace rex::stl;
  MapInsertResult result = MapInsert(Map(map), layout, NarrowStringKey(Read(key)), [&](uint32_t node) {
    GuestPtr<StlString> node_key(MapKey(layout, node));
    Construct(node_key);
    AssignGuest(node_key, Data(key), Size(key));
    store(MapValue(layout, node));
  });
  if (!result.inserted) store(MapValue(layout, result.node));
}

}  // namespace

void AppBaseSetStringPropertyBody(GuestPtr<AppBase> app, GuestPtr<StlString> key, GuestPtr<StlWString> value) {
  using namespace rex::stl;
  const MapNodeLayout& layout = detail::kStringPropertyLayout;
  GuestPtr<StlMap> map(AddressOf(app->stringProperties));
  MapInsertResult result = MapInsert(map, layout, NarrowStringKey(Read(key)), [&](uint32_t node) {
    GuestPtr<StlString> node_key(MapKey(layout, node));
    GuestPtr<StlWString> node_value(MapValue(layout, node));
    Construct(node_key);
    AssignGuest(node_key, Data(key), Size(key));
    Construct(node_value);
    AssignGuest(node_value, Data(value), Size(value));
  });
  if (!result.inserted) {
    GuestPtr<StlWString> node_value(MapValue(layout, result.node));
    AssignGuest(node_value, Data(value), Size(value));
  }
}

std::u16string StringProperty(GuestPtr<AppBase> app, std::string_view key, bool* found) {
  using namespace rex::stl;
  const MapNodeLayout& layout = detail::kStringPropertyLayout;
  uint32_t node = MapFind(GuestPtr<StlMap>(AddressOf(app->stringProperties)), layout, NarrowStringKey(key));
  if (found) *found = node != 0;
  return node ? Read(GuestPtr<StlWString>(MapValue(layout, node))) : std::u16string();
}

void AppBaseSetBoolPropertyBody(GuestPtr<AppBase> app, GuestPtr<StlString> key, uint32_t value) {
  const uint8_t byte = static_cast<uint8_t>(value);
  SetScalar(app->boolProperties, detail::kBoolPropertyLayout, key,
            [byte](uint32_t at) { rex::Store<uint8_t>(at, byte); });
}

void AppBaseSetIntPropertyBody(GuestPtr<AppBase> app, GuestPtr<StlString> key, int32_t value) {
  SetScalar(app->intProperties, detail::kIntPropertyLayout, key,
            [value](uint32_t at) { rex::Store<int32_t>(at, value); });
}

void AppBaseSetDoublePropertyBody(GuestPtr<AppBase> app, GuestPtr<StlString> key, double value) {
  SetScalar(app->doubleProperties, detail::kDoublePropertyLayout, key,
            [value](uint32_t at) { rex::Store<double>(at, value); });
}

namespace {

// A wide string value holding a copy of the text at source (its buffer is the receiver's to release).
StlWString CopyWide(uint32_t chars, uint32_t count) {
  rex::GuestFrame frame(rex::detail::CallingContext());
  GuestPtr<StlWString> s = frame.Allocate<StlWString>();
  rex::stl::Construct(s);
  rex::stl::AssignGuest(s, chars, count);
  return *s;
}

StlWString CopyWide(std::u16string_view text) {
  rex::GuestFrame frame(rex::detail::CallingContext());
  GuestPtr<StlWString> s = frame.Allocate<StlWString>();
  rex::stl::Construct(s);
  rex::stl::Assign(s, text);
  return *s;
}

GuestPtr<StlWString> StoredText(GuestPtr<AppBase> app, GuestPtr<StlString> key) {
  const uint32_t node = Find(app->stringProperties, detail::kStringPropertyLayout, key);
  return GuestPtr<StlWString>(node ? rex::stl::MapValue(detail::kStringPropertyLayout, node) : 0);
}

// The value address under the key, 0 for none.
uint32_t StoredValue(rex::stl::StlMap& map, const MapNodeLayout& layout, GuestPtr<StlString> key) {
  const uint32_t node = Find(map, layout, key);
  return node ? rex::stl::MapValue(layout, node) : 0;
}

}  // namespace

StlWString AppBaseGetStringPropertyBody(GuestPtr<AppBase> app, GuestPtr<StlString> key) {
  GuestPtr<StlWString> text = StoredText(app, key);
  if (!text) return CopyWide(data::kMissingText);
  return CopyWide(rex::stl::Data(text), rex::stl::Size(text));
}

StlWString AppBaseGetStringPropertyDefaultBody(GuestPtr<AppBase> app, GuestPtr<StlString> key,
                                               GuestPtr<StlWString> defaultText) {
  GuestPtr<StlWString> text = StoredText(app, key);
  if (!text) text = defaultText;
  return CopyWide(rex::stl::Data(text), rex::stl::Size(text));
}

uint32_t AppBaseGetStringPropertyPtrBody(GuestPtr<AppBase> app, GuestPtr<StlString> key, uint32_t defaultText) {
  GuestPtr<StlWString> text = StoredText(app, key);
  return text ? rex::stl::CStr(text) : defaultText;
}

uint32_t AppBaseGetBoolPropertyDefaultBody(GuestPtr<AppBase> app, GuestPtr<StlString> key, uint32_t defaultValue) {
  const uint32_t at = StoredValue(app->boolProperties, detail::kBoolPropertyLayout, key);
  return at ? rex::Load<uint8_t>(at) : defaultValue;
}

uint32_t AppBaseGetBoolPropertyBody(GuestPtr<AppBase> app, GuestPtr<StlString> key) {
  return AppBaseGetBoolPropertyDefaultBody(app, key, 0);
}

int32_t AppBaseGetIntPropertyDefaultBody(GuestPtr<AppBase> app, GuestPtr<StlString> key, int32_t defaultValue) {
  const uint32_t at = StoredValue(app->intProperties, detail::kIntPropertyLayout, key);
  return at ? rex::Load<int32_t>(at) : defaultValue;
}

int32_t AppBaseGetIntPropertyBody(GuestPtr<AppBase> app, GuestPtr<StlString> key) {
  return AppBaseGetIntPropertyDefaultBody(app, key, 0);
}

double AppBaseGetDoublePropertyDefaultBody(GuestPtr<AppBase> app, GuestPtr<StlString> key, double defaultValue) {
  const uint32_t at = StoredValue(app->doubleProperties, detail::kDoublePropertyLayout, key);
  return at ? rex::Load<double>(at) : defaultValue;
}

double AppBaseGetDoublePropertyBody(GuestPtr<AppBase> app, GuestPtr<StlString> key) {
  return AppBaseGetDoublePropertyDefaultBody(app, key, data::kDoublePropertyDefault);
}

GuestPtr<StlList> AppBaseGetStringListPropertyBody(GuestPtr<StlList> result, GuestPtr<AppBase> app,
                                                   GuestPtr<StlString> key) {
  using namespace rex::stl;
  ListConstruct<StlWString>(result);
  const uint32_t stored = StoredValue(app->stringListProperties, detail::kStringListPropertyLayout, key);
  if (!stored) return result;
  try {
    ListForEach(GuestPtr<StlList>(stored), [&](uint32_t node) {
      GuestPtr<StlWString> text(ListValue(node));
      const StlWString blank{};
      GuestPtr<StlWString> copy(ListValue(ListPushBack(result, blank)));
      Construct(copy);
      AssignGuest(copy, Data(text), Size(text));
    });
  } catch (...) {
    ListForEach(result, [](uint32_t node) { Destroy(GuestPtr<StlWString>(ListValue(node))); });
    ListDestroy(result);
    throw;
  }
  return result;
}

}  // namespace title::app
