// The file registry: the files of the loaded packs by name, read like C runtime streams. The layouts
// are partial: the registry object ends at its last field known here (its size is the owner's).
#pragma once

#include <cstdint>

#include "rex/containers/string.h"
#include "rex/kernel/overlapped.h"
#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"
#include "rex/virtual.h"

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
inline GuestPtr<GuestPtr<FileRegistry>> GlobalFileRegistryPointer() {
  return GuestPtr<GuestPtr<FileRegistry>>(kFileRegistryAddress);
}
inline GuestPtr<FileRegistry> GlobalFileRegistry() { return *GlobalFileRegistryPointer(); }

// The registry's virtual interface as far as it is known here; the registry's own versions are the
// functions below, which are also reached by address. The table is longer (a second read at +24).
#define FILE_REGISTRY_VIRTUALS(X)                                                                                      \
  X(4, Open, GuestPtr<RegistryFile>, (GuestPtr<FileRegistry> registry, GuestPtr<char> name, GuestPtr<char> mode),      \
    REX_NO_BASE)                                                                                                       \
  X(8, Close, int32_t, (GuestPtr<FileRegistry> registry, GuestPtr<RegistryFile> file), REX_NO_BASE)                    \
  X(12, Seek, int32_t, (GuestPtr<FileRegistry> registry, GuestPtr<RegistryFile> file, int32_t offset, int32_t origin), \
    REX_NO_BASE)                                                                                                       \
  X(16, Tell, int32_t, (GuestPtr<FileRegistry> registry, GuestPtr<RegistryFile> file), REX_NO_BASE)                    \
  X(20, Read, int32_t,                                                                                                 \
    (GuestPtr<FileRegistry> registry, GuestPtr<uint8_t> buffer, int32_t elementSize, int32_t count,                    \
     GuestPtr<RegistryFile> file),                                                                                     \
    REX_NO_BASE)
REX_VIRTUAL_INTERFACE(FileRegistryVt, 6, FILE_REGISTRY_VIRTUALS);

// (registry, name, mode: C texts) -> the file, or null.
TITLE_IMPORT(0x824B2BD0, GuestPtr<RegistryFile>, FileRegistryOpen,
             (GuestPtr<FileRegistry> registry, GuestPtr<char> name, GuestPtr<char> mode));
TITLE_IMPORT(0x824B2630, int32_t, FileRegistryClose, (GuestPtr<FileRegistry> registry, GuestPtr<RegistryFile> file));
// origin: 0 start, 1 current, 2 end.
TITLE_IMPORT(0x824B2658, int32_t, FileRegistrySeek,
             (GuestPtr<FileRegistry> registry, GuestPtr<RegistryFile> file, int32_t offset, int32_t origin));
TITLE_IMPORT(0x824B26E8, int32_t, FileRegistryTell, (GuestPtr<FileRegistry> registry, GuestPtr<RegistryFile> file));
// (registry, destination, element size, count, file) -> whole elements copied.
TITLE_IMPORT(0x824B2708, int32_t, FileRegistryRead,
             (GuestPtr<FileRegistry> registry, GuestPtr<uint8_t> buffer, int32_t elementSize, int32_t count,
              GuestPtr<RegistryFile> file));
// (registry, name (C text), out data, out size) -> whether the name is registered; the data stays in
// the registry.
TITLE_IMPORT(0x824B2D20, uint32_t, FileRegistryFindFile,
             (GuestPtr<FileRegistry> registry, GuestPtr<char> name, GuestPtr<GuestPtr<uint8_t>> data,
              GuestPtr<be<uint32_t>> size));

// One asynchronous read of a whole package file into physical memory.
struct PackageReadRecord {
  rex::stl::StlString fileName;
  be<uint32_t> buffer;        // physical memory holding the read
  be<uint32_t> requested;     // bytes asked of the read
  be<uint32_t> fileSize;      // bytes the read must deliver
  be<uint32_t> file;          // file handle, 0xFFFFFFFF for none
  rex::kernel::FileOverlapped overlapped;
};
GUEST_FIELD(PackageReadRecord, fileName, 0);
GUEST_FIELD(PackageReadRecord, buffer, 28);
GUEST_FIELD(PackageReadRecord, requested, 32);
GUEST_FIELD(PackageReadRecord, fileSize, 36);
GUEST_FIELD(PackageReadRecord, file, 40);
GUEST_FIELD(PackageReadRecord, overlapped, 44);
GUEST_SIZE(PackageReadRecord, 64);

// True, without waiting, once the read is no longer pending and delivered at least fileSize bytes.
TITLE_FUNCTION(0x824B2428, bool, FileRegistryIsPackageReadDone,
               (GuestPtr<FileRegistry> registry, GuestPtr<PackageReadRecord> record));

}  // namespace title::framework
