// The application base's file access: the file layer over the title's file registry, the holder of a C
// runtime stream, the module entry loader and whole-file stored data.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/app_base.h"
#include "framework/images/file_registry.h"
#include "rex/containers/string.h"
#include "rex/crt.h"
#include "rex/crt/streams.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace title::app {

using framework::RegistryFile;

namespace data {
// The entry point a loaded module must offer.
inline constexpr std::string_view kModuleEntryName = "ModuleEntry";
}  // namespace data

// ---- File layer: every call goes to the file registry unchanged.
TITLE_FUNCTION(0x8247A740, GuestPtr<RegistryFile>, FileLayerOpen, (GuestPtr<char> name, GuestPtr<char> mode));
TITLE_FUNCTION(0x82474C10, int32_t, FileLayerClose, (GuestPtr<RegistryFile> file));
TITLE_FUNCTION(0x82474C60, int32_t, FileLayerSeek, (GuestPtr<RegistryFile> file, int32_t offset, int32_t origin));
TITLE_FUNCTION_AUTO(int32_t, FileLayerTell, (GuestPtr<RegistryFile> file));
// (destination, element size, count, file).
TITLE_FUNCTION_AUTO(int32_t, FileLayerRead,
                    (GuestPtr<uint8_t> buffer, int32_t elementSize, int32_t count, GuestPtr<RegistryFile> file));

// A holder that closes a C runtime stream when it goes.
struct ScopedStream {
  GuestPtr<rex::crt::Stream> stream;
};
GUEST_SIZE(ScopedStream, 4);
TITLE_FUNCTION_AUTO(GuestPtr<ScopedStream>, ScopedStreamConstruct,
                    (GuestPtr<ScopedStream> holder, GuestPtr<rex::crt::Stream> stream));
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
                    (GuestPtr<AppBase> app, GuestPtr<StlString> path, GuestPtr<uint8_t> data, uint32_t length));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseWriteStoredDataBuffer,
                    (GuestPtr<AppBase> app, GuestPtr<StlString> path, GuestPtr<ByteBuffer> buffer));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseFileExists, (GuestPtr<AppBase> app, GuestPtr<StlString> path));
TITLE_FUNCTION(0x82478578, uint32_t, AppBaseEraseFile, (GuestPtr<AppBase> app, GuestPtr<StlString> path));

}  // namespace title::app
