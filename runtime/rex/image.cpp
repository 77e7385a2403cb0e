#include "rex/image.h"

#include <fmt/core.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "rex/log.h"
#include "rex/memory.h"

namespace rex::image {
namespace {

// Unknown vtable slots point at addresses of their own in this range, left empty in the table. The end
// of the range belongs to the graphics runtime's setter tables.
constexpr uint32_t kTrapBase = guest_map::kSyntheticTrapBase;
constexpr uint32_t kTrapEnd = guest_map::kSyntheticStateTrapBase;

struct FixedDecl {
  uint64_t id;
  uint32_t address;
  std::vector<uint8_t> bytes;
  std::string name;
};
struct SyntheticDecl {
  std::vector<uint8_t> bytes;
  std::string name;
  uint32_t align;
  uint32_t address = 0;  // assigned by Load
  bool is_vtable = false;
  std::vector<uint32_t> slots;  // a vtable's, written by Load
};
struct VtableDecl {
  uint64_t id;
  uint32_t address;
  std::string class_name;
  std::vector<uint32_t> slots;
};
struct TypeDecl {
  std::string class_name;
  uint32_t base;
};
struct TrapInfo {
  std::string class_name;
  uint32_t slot_offset;
};

struct Registry {
  std::mutex mutex;
  std::vector<FixedDecl> fixed;
  std::vector<SyntheticDecl> synthetic;
  std::vector<VtableDecl> vtables;
  std::map<uint32_t, TypeDecl> types;          // descriptor -> class
  std::map<uint32_t, uint32_t> vtable_types;   // vtable -> descriptor
  std::map<uint32_t, std::string> vtable_classes;
  std::map<uint32_t, TrapInfo> traps;
  bool loaded = false;
  uint64_t next_id = 1;
};

Registry& R() {
  static auto* registry = new Registry();
  return *registry;
}

void PutBytes(std::vector<uint8_t>& out, const void* p, size_t n) {
  size_t at = out.size();
  out.resize(at + n);
  std::memcpy(out.data() + at, p, n);
}

std::string DescribeTrap(uint32_t address) {
  Registry& r = R();
  std::lock_guard lock(r.mutex);
  auto it = r.traps.find(address);
  if (it == r.traps.end()) return {};
  return fmt::format("vtable slot +{} of {}", it->second.slot_offset, it->second.class_name);
}

}  // namespace

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> out;
  for (uint32_t w : words) {
    uint32_t be_word = __builtin_bswap32(w);
    PutBytes(out, &be_word, 4);
  }
  return out;
}

std::vector<uint8_t> Double(double value) {
  uint64_t raw = __builtin_bswap64(std::bit_cast<uint64_t>(value));
  std::vector<uint8_t> out;
  PutBytes(out, &raw, 8);
  return out;
}

std::vector<uint8_t> Float(float value) {
  uint32_t raw = __builtin_bswap32(std::bit_cast<uint32_t>(value));
  std::vector<uint8_t> out;
  PutBytes(out, &raw, 4);
  return out;
}

std::vector<uint8_t> Text(std::string_view text) {
  std::vector<uint8_t> out(text.begin(), text.end());
  out.push_back(0);
  return out;
}

std::vector<uint8_t> WideText(std::u16string_view text) {
  std::vector<uint8_t> out;
  for (char16_t c : text) {
    out.push_back(static_cast<uint8_t>(c >> 8));
    out.push_back(static_cast<uint8_t>(c & 0xFF));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

Data::Data(uint32_t address, std::vector<uint8_t> bytes, const char* name) : address_(address) {
  Registry& r = R();
  std::lock_guard lock(r.mutex);
  id_ = r.next_id++;
  r.fixed.push_back(FixedDecl{id_, address, std::move(bytes), name});
}

Data::~Data() {
  Registry& r = R();
  std::lock_guard lock(r.mutex);
  std::erase_if(r.fixed, [this](const FixedDecl& d) { return d.id == id_; });
}

SyntheticData::SyntheticData(std::vector<uint8_t> bytes, const char* name, uint32_t align) {
  Registry& r = R();
  std::lock_guard lock(r.mutex);
  index_ = r.synthetic.size();
  r.synthetic.push_back(SyntheticDecl{std::move(bytes), name, align < 4 ? 4 : align});
}

uint32_t SyntheticAddress(size_t index) {
  Registry& r = R();
  std::lock_guard lock(r.mutex);
  if (!r.loaded) RuntimeLog().error("synthetic data {} has no address before the image is loaded", r.synthetic[index].name);
  return r.synthetic[index].address;
}

uint32_t SyntheticData::address() const { return SyntheticAddress(index_); }

SyntheticVtable::SyntheticVtable(const char* class_name, std::vector<uint32_t> slots) {
  Registry& r = R();
  std::lock_guard lock(r.mutex);
  index_ = r.synthetic.size();
  SyntheticDecl decl{std::vector<uint8_t>(4 * slots.size()), class_name, 8};
  decl.is_vtable = true;
  decl.slots = std::move(slots);
  r.synthetic.push_back(std::move(decl));
}

uint32_t SyntheticVtable::address() const { return SyntheticAddress(index_); }

Vtable::Vtable(uint32_t address, const char* class_name, std::vector<uint32_t> slots) : address_(address) {
  Registry& r = R();
  std::lock_guard lock(r.mutex);
  id_ = r.next_id++;
  r.vtables.push_back(VtableDecl{id_, address, class_name, std::move(slots)});
  r.vtable_classes[address] = class_name;
}

Vtable::~Vtable() {
  Registry& r = R();
  std::lock_guard lock(r.mutex);
  std::erase_if(r.vtables, [this](const VtableDecl& d) { return d.id == id_; });
  r.vtable_classes.erase(address_);
}

TypeInfo::TypeInfo(uint32_t descriptor, const char* class_name, std::initializer_list<uint32_t> vtables,
                   uint32_t base_descriptor) {
  Registry& r = R();
  std::lock_guard lock(r.mutex);
  r.types[descriptor] = TypeDecl{class_name, base_descriptor};
  for (uint32_t v : vtables) r.vtable_types[v] = descriptor;
}

bool Load() {
  Registry& r = R();
  std::lock_guard lock(r.mutex);
  GuestMemory& memory = GuestMemory::Get();
  if (!memory.Commit(guest_map::kImageBase, guest_map::kImageEnd - guest_map::kImageBase) ||
      !memory.Commit(guest_map::kSyntheticFunctionEnd, guest_map::kSyntheticEnd - guest_map::kSyntheticFunctionEnd)) {
    return false;
  }

  // Synthetic data: addresses in order of name, so they do not depend on registration order.
  std::vector<SyntheticDecl*> order;
  for (auto& s : r.synthetic) order.push_back(&s);
  std::stable_sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->name < b->name; });
  uint32_t next = guest_map::kSyntheticFunctionEnd;
  for (SyntheticDecl* s : order) {
    next = (next + s->align - 1) & ~(s->align - 1);
    s->address = next;
    next += static_cast<uint32_t>(std::max<size_t>(s->bytes.size(), 1));
    if (next > guest_map::kSyntheticEnd || next < guest_map::kSyntheticFunctionEnd) {
      RuntimeLog().error("synthetic title data does not fit: {} and what follows", s->name);
      return false;
    }
  }

  // Every placed range, to find overlaps.
  struct Span {
    uint32_t begin, end;
    const std::string* name;
  };
  std::vector<Span> spans;
  for (const auto& f : r.fixed) spans.push_back({f.address, f.address + static_cast<uint32_t>(f.bytes.size()), &f.name});
  for (const auto& v : r.vtables) {
    spans.push_back({v.address, v.address + 4 * static_cast<uint32_t>(v.slots.size()), &v.class_name});
  }
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
  bool ok = true;
  for (size_t i = 1; i < spans.size(); ++i) {
    if (spans[i].begin < spans[i - 1].end) {
      RuntimeLog().error("title data {} at {:08X} overlaps {} at {:08X}", *spans[i].name, spans[i].begin,
                         *spans[i - 1].name, spans[i - 1].begin);
      ok = false;
    }
  }
  for (const Span& s : spans) {
    bool in_image = s.begin >= guest_map::kImageBase && s.end <= guest_map::kImageEnd;
    if (!in_image) {
      RuntimeLog().error("title data {} at {:08X} lies outside the title image", *s.name, s.begin);
      ok = false;
    }
  }
  if (!ok) return false;

  uint8_t* base = GuestBase();
  for (const auto& f : r.fixed) std::memcpy(base + f.address, f.bytes.data(), f.bytes.size());
  for (const SyntheticDecl* s : order) std::memcpy(base + s->address, s->bytes.data(), s->bytes.size());

  r.traps.clear();
  // Every vtable, fixed or synthetic, in order of address; unknown slots get trap addresses.
  struct Table {
    uint32_t address;
    const std::string* class_name;
    const std::vector<uint32_t>* slots;
  };
  std::vector<Table> tables;
  for (const auto& v : r.vtables) tables.push_back({v.address, &v.class_name, &v.slots});
  for (const auto& s : r.synthetic) {
    if (!s.is_vtable) continue;
    tables.push_back({s.address, &s.name, &s.slots});
    r.vtable_classes[s.address] = s.name;
  }
  std::sort(tables.begin(), tables.end(), [](const Table& a, const Table& b) { return a.address < b.address; });
  uint32_t trap = kTrapBase;
  for (const Table& t : tables) {
    for (size_t i = 0; i < t.slots->size(); ++i) {
      uint32_t target = (*t.slots)[i];
      if (target == 0) {
        if (trap >= kTrapEnd) {
          RuntimeLog().error("too many unknown vtable slots");
          return false;
        }
        r.traps[trap] = TrapInfo{*t.class_name, static_cast<uint32_t>(4 * i)};
        target = trap;
        trap += 4;
      }
      Store<uint32_t>(t.address + 4 * static_cast<uint32_t>(i), target);
    }
  }
  FunctionTable::Get().SetUnresolvedDescriber(&DescribeTrap);
  r.loaded = true;
  return true;
}

void Unload() {
  Registry& r = R();
  std::lock_guard lock(r.mutex);
  r.traps.clear();
  for (auto& s : r.synthetic) {
    if (s.is_vtable) r.vtable_classes.erase(s.address);
    s.address = 0;
  }
  r.loaded = false;
}

bool IsLoaded() {
  Registry& r = R();
  std::lock_guard lock(r.mutex);
  return r.loaded;
}

std::optional<std::string> ClassOfVtable(uint32_t vtable) {
  Registry& r = R();
  std::lock_guard lock(r.mutex);
  auto it = r.vtable_classes.find(vtable);
  if (it != r.vtable_classes.end()) return it->second;
  auto t = r.vtable_types.find(vtable);
  if (t != r.vtable_types.end()) return r.types[t->second].class_name;
  return std::nullopt;
}

std::optional<std::string> ClassOfObject(uint32_t object) {
  if (object == 0) return std::nullopt;
  return ClassOfVtable(rex::Load<uint32_t>(object));
}

void EmptyCallbackBody() {}
TITLE_ENTRY(EmptyCallback);
void EmptyCallbackAtCodeStartBody() {}
TITLE_ENTRY(EmptyCallbackAtCodeStart);

uint32_t DynamicCastBody(uint32_t object, int32_t, uint32_t, uint32_t target_type, int32_t) {
  if (object == 0) return 0;
  uint32_t vtable = rex::Load<uint32_t>(object);
  Registry& r = R();
  std::lock_guard lock(r.mutex);
  auto it = r.vtable_types.find(vtable);
  if (it == r.vtable_types.end()) return 0;
  // Walk from the object's own type up through its bases; a loop in the declarations ends the walk.
  uint32_t type = it->second;
  for (size_t steps = 0; type != 0 && steps <= r.types.size(); ++steps) {
    if (type == target_type) return object;
    auto t = r.types.find(type);
    if (t == r.types.end()) break;
    type = t->second.base;
  }
  return 0;
}
TITLE_ENTRY(DynamicCast);

}  // namespace rex::image
