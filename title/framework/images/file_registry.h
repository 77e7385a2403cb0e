// The file registry: the files of the loaded packs by name, read like C runtime streams. The layouts
// are partial: the registry object ends at its last field known here (its size is the owner's).
#pragma once

#include <cstdint>

#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace title::framework {

using rex::be;
using rex::GuestPtr;
using rex::Pad;

struct RegistryEntry;

struct FileRegistry {
  be<uint32_t> vtable;
};
GUEST_FIELD(FileRegistry, vtable, 0);

// An open file of the registry.
struct RegistryFile {
  GuestPtr<RegistryEntry> entry;  // null: an empty stream
  be<int32_t> position;           // read position from the start of the file
  Pad<16> pad8;
};
GUEST_FIELD(RegistryFile, entry, 0);
GUEST_FIELD(RegistryFile, position, 4);
GUEST_SIZE(RegistryFile, 24);

// The title-wide registry pointer: set by the registry's initialiser before the program main; never
// cleared.
inline constexpr uint32_t kFileRegistryAddress = 0x828A3498;
inline GuestPtr<FileRegistry> GlobalFileRegistry() { return GuestPtr<FileRegistry>(rex::Load<uint32_t>(kFileRegistryAddress)); }

// Byte offsets of the registry's virtual slots (the operations below are also reached by address).
namespace file_registry_slot {
inline constexpr uint32_t kOpen = 4;
inline constexpr uint32_t kClose = 8;
inline constexpr uint32_t kSeek = 12;
inline constexpr uint32_t kTell = 16;
inline constexpr uint32_t kRead = 20;
}  // namespace file_registry_slot

// (registry, name, mode: C texts) -> the file, or null.
TITLE_IMPORT(0x824B2BD0, GuestPtr<RegistryFile>, FileRegistryOpen,
             (GuestPtr<FileRegistry> registry, GuestPtr<char> name, GuestPtr<char> mode));
TITLE_IMPORT(0x824B2630, int32_t, FileRegistryClose, (GuestPtr<FileRegistry> registry, GuestPtr<RegistryFile> file));
// origin: 0 start, 1 current, 2 end.
TITLE_IMPORT(0x824B2658, int32_t, FileRegistrySeek,
             (GuestPtr<FileRegistry> registry, GuestPtr<RegistryFile> file, int32_t offset, int32_t origin));
TITLE_IMPORT(0x824B26E8, int32_t, FileRegistryTell, (GuestPtr<FileRegistry> registry, GuestPtr<RegistryFile> file));
// (registry, guest address of the destination, element size, count, file) -> whole elements copied.
TITLE_IMPORT(0x824B2708, int32_t, FileRegistryRead,
             (GuestPtr<FileRegistry> registry, uint32_t buffer, int32_t elementSize, int32_t count,
              GuestPtr<RegistryFile> file));
// (registry, name (C text), out data, out size) -> whether the name is registered; the data stays in
// the registry.
TITLE_IMPORT(0x824B2D20, uint32_t, FileRegistryFindFile,
             (GuestPtr<FileRegistry> registry, GuestPtr<char> name, GuestPtr<be<uint32_t>> data,
              GuestPtr<be<uint32_t>> size));

}  // namespace title::framework
