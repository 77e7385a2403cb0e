// The title image: the guest range 0x82000000-0x82DC0000 and the data the title reads by address.
//
// Title data comes in three kinds, kept apart:
//  1. data at a fixed guest address (vtables, tables, texts, constants that code reads by address);
//  2. values left to us that live at a fixed address (declared once here with the chosen value);
//  3. values left to us with no address: constexpr values in a data header of their area (not here).
// Kinds 1 and 2 are declared once, next to the code that owns them, with the objects below (at
// namespace scope). Without the user's image the range is a synthetic image built from these
// declarations when the image is loaded. Data that needs a guest address but has none fixed gets a
// synthetic one (0x83800000 upward), assigned in order of name when the image is loaded.
//
// Vtables are declared by slot: each slot is the guest address of a title function, or 0 for a slot
// whose function is not ours yet. Such a slot points at a trap address of its own: a call through it
// logs "unresolved guest call" with the class, the slot and the caller. The slots come from the
// class's virtual interface (rex/virtual.h): `SyntheticVtable kVtable{"AppBase", AppBaseVt::Image()}`.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rex/be.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace rex::image {

// Byte builders for declarations.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words);
std::vector<uint8_t> Double(double value);
std::vector<uint8_t> Float(float value);
std::vector<uint8_t> Text(std::string_view text);        // NUL-terminated
std::vector<uint8_t> WideText(std::u16string_view text);  // big-endian UTF-16, NUL-terminated

// Data at a fixed guest address. A declaration made at run time (a test's) ends with its object.
class Data {
 public:
  Data(uint32_t address, std::vector<uint8_t> bytes, const char* name);
  ~Data();
  Data(const Data&) = delete;
  Data& operator=(const Data&) = delete;
  uint32_t address() const { return address_; }
  // The data as a guest object of type T.
  template <typename T>
  GuestPtr<T> As() const {
    return GuestPtr<T>(address_);
  }

 private:
  uint32_t address_;
  uint64_t id_;
};

// Data with no fixed address; its address is assigned when the image is loaded. Declared at
// namespace scope only.
class SyntheticData {
 public:
  SyntheticData(std::vector<uint8_t> bytes, const char* name, uint32_t align = 8);
  uint32_t address() const;
  // The data as a guest object of type T (valid once the image is loaded).
  template <typename T>
  GuestPtr<T> As() const {
    return GuestPtr<T>(address());
  }

 private:
  size_t index_;
};

// A class's guest vtable at a fixed address. Slot n is at address + 4n.
class Vtable {
 public:
  Vtable(uint32_t address, const char* class_name, std::vector<uint32_t> slots);
  ~Vtable();
  Vtable(const Vtable&) = delete;
  Vtable& operator=(const Vtable&) = delete;
  uint32_t address() const { return address_; }

 private:
  uint32_t address_;
  uint64_t id_;
};

// A class's guest vtable with no fixed address: placed with the synthetic data when the image is
// loaded (in order of class name). Slots as for Vtable. Declared at namespace scope only.
class SyntheticVtable {
 public:
  SyntheticVtable(const char* class_name, std::vector<uint32_t> slots);
  uint32_t address() const;

 private:
  size_t index_;
};

// Type descriptors for dynamic casts: a class's descriptor, its vtables, and its direct base's
// descriptor (0 for none).
class TypeInfo {
 public:
  TypeInfo(uint32_t descriptor, const char* class_name, std::initializer_list<uint32_t> vtables,
           uint32_t base_descriptor = 0);
};

// Loads every declaration into guest memory: commits the image range and the synthetic data range,
// writes data and vtables, and registers the trap addresses of unknown slots. Overlapping
// declarations are an error (logged; false).
bool Load();
// Forgets what Load did (not the declarations): the next Load writes everything again (tests).
void Unload();

// Declarations a test adds at run time take effect at the next Load.
bool IsLoaded();

// The class whose vtable (or one of whose vtables) is at this address, if any.
std::optional<std::string> ClassOfVtable(uint32_t vtable);
// The class of a guest object by its vtable word (the exact value of the word).
std::optional<std::string> ClassOfObject(uint32_t object);

// The shared empty callbacks of the title, which host code compares vtable slots with.
TITLE_FUNCTION(0x821770E8, void, EmptyCallback, ());
TITLE_FUNCTION(0x82120000, void, EmptyCallbackAtCodeStart, ());

// (object, 0, source type descriptor, target type descriptor, 0) -> the object when it is of the
// target type or derives from it, else 0; a null object gives 0.
TITLE_FUNCTION(0x825FA1D0, uint32_t, DynamicCast,
               (uint32_t object, int32_t offset, uint32_t source_type, uint32_t target_type, int32_t is_reference));

}  // namespace rex::image
