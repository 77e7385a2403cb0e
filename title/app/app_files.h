// The application base's file access: the file layer over the title's file registry, the holder of a C
// runtime stream, the module entry loader and whole-file stored data.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/app_base.h"
#include "rex/containers/string.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace title::app {

namespace data {
// The entry point a loaded module must offer.
inline constexpr std::string_view kModuleEntryName = "ModuleEntry";
}  // namespace data

// The title-wide file registry pointer.
inline constexpr uint32_t kFileRegistryAddress = 0x828A3498;

// ---- Neighbours: the file registry, the byte buffer and paths. (Reserved addresses until their owners
// declare them.)
TITLE_IMPORT(0x837FEA00, uint32_t, FileRegistryOpen, (uint32_t registry, uint32_t name, uint32_t mode));
TITLE_IMPORT(0x837FEA04, int32_t, FileRegistryClose, (uint32_t registry, uint32_t file));
TITLE_IMPORT(0x837FEA08, int32_t, FileRegistrySeek, (uint32_t registry, uint32_t file, int32_t offset, int32_t origin));
TITLE_IMPORT(0x837FEA0C, int32_t, FileRegistryTell, (uint32_t registry, uint32_t file));
TITLE_IMPORT(0x837FEA10, int32_t, FileRegistryRead,
             (uint32_t registry, uint32_t buffer, int32_t elementSize, int32_t count, uint32_t file));
TITLE_IMPORT(0x837FEA38, void, ByteBufferSetData, (uint32_t buffer, uint32_t data, int32_t count));
// The folder part of a path without its trailing separator; every missing folder of a path.
TITLE_IMPORT(0x837FEA50, rex::stl::StlString, GetPathDirectory, (uint32_t path));
TITLE_IMPORT(0x837FEA54, uint32_t, MakeDirectoryPath, (uint32_t path));
// The platform's module loader and the C runtime's stream close.
TITLE_IMPORT(0x837FEA90, uint32_t, LoadLibraryA, (GuestPtr<char> name));
TITLE_IMPORT(0x837FEA94, uint32_t, GetProcAddress, (uint32_t module, GuestPtr<char> name));
TITLE_IMPORT(0x837FEA98, uint32_t, FreeLibrary, (uint32_t module));
TITLE_IMPORT(0x837FEA9C, int32_t, CrtFclose, (uint32_t stream));

// ---- File layer: every call goes to the file registry unchanged.
TITLE_FUNCTION_AUTO(uint32_t, FileLayerOpen, (GuestPtr<char> name, GuestPtr<char> mode));
TITLE_FUNCTION_AUTO(int32_t, FileLayerClose, (uint32_t file));
TITLE_FUNCTION_AUTO(int32_t, FileLayerSeek, (uint32_t file, int32_t offset, int32_t origin));
TITLE_FUNCTION_AUTO(int32_t, FileLayerTell, (uint32_t file));
TITLE_FUNCTION_AUTO(int32_t, FileLayerRead, (uint32_t buffer, int32_t elementSize, int32_t count, uint32_t file));

// A holder that closes a C runtime stream when it goes.
struct ScopedStream {
  be<uint32_t> stream;
};
GUEST_SIZE(ScopedStream, 4);
TITLE_FUNCTION_AUTO(GuestPtr<ScopedStream>, ScopedStreamConstruct, (GuestPtr<ScopedStream> holder, uint32_t stream));
TITLE_FUNCTION_AUTO(void, ScopedStreamDestruct, (GuestPtr<ScopedStream> holder));

// Loads a module and looks up the title's entry-point name in it: the entry, with the module in
// *moduleHandle; a module without the entry is unloaded again (null entry, null handle).
TITLE_FUNCTION_AUTO(uint32_t, AppBaseLoadModuleEntry,
                    (GuestPtr<AppBase> app, GuestPtr<char> moduleName, GuestPtr<be<uint32_t>> moduleHandle));

// ---- Stored data files (recorded and played back with the demo stream)
TITLE_FUNCTION_AUTO(uint32_t, AppBaseReadStoredData,
                    (GuestPtr<AppBase> app, GuestPtr<StlString> path, GuestPtr<ByteBuffer> buffer,
                     uint32_t bypassRecording));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseWriteStoredData,
                    (GuestPtr<AppBase> app, GuestPtr<StlString> path, uint32_t data, uint32_t length));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseWriteStoredDataBuffer,
                    (GuestPtr<AppBase> app, GuestPtr<StlString> path, GuestPtr<ByteBuffer> buffer));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseFileExists, (GuestPtr<AppBase> app, GuestPtr<StlString> path));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseEraseFile, (GuestPtr<AppBase> app, GuestPtr<StlString> path));

}  // namespace title::app
