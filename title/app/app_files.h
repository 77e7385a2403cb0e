// The application base's file access: the file layer over the title's file registry, the image
// codecs' data sources, whole-file stored data, the property maps and the properties and resources
// files; and the networking start-up with its callback relay and outgoing message queue.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/app_base.h"
#include "rex/containers/list.h"
#include "rex/containers/string.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace title::app {

// ---- Values of ours
namespace data {
// The entry point a loaded module must offer.
inline constexpr std::string_view kModuleEntryName = "ModuleEntry";
// Shown in place of a text that is not in the string map.
inline constexpr std::u16string_view kMissingText = u"<missing text>";
inline constexpr std::string_view kMainPropertiesName = "properties/default.xml";
inline constexpr std::string_view kResourcesName = "properties/resources.xml";
inline constexpr std::string_view kMissingFileKey = "FILE_NOT_FOUND";
inline constexpr std::u16string_view kMissingFileDefault = u"Required file not found: ";
inline constexpr std::string_view kRefusedFileKey = "FILE_CORRUPT";
inline constexpr std::u16string_view kRefusedFileDefault = u"Corrupt data file: ";
inline constexpr std::string_view kRefusedFileSuffix = " (verification failed)";
// Networking start-up.
inline constexpr int32_t kNetLibMode = 2;
inline constexpr int32_t kNetworkPayloadSize = 259;
}  // namespace data

// ---- Neighbours: the file registry, the byte buffer, paths, the properties parser, the resource
// manager, the networking library and the audio device. (Reserved addresses until their owners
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
// The framework's properties parser: it stores what it parses through the application's setters.
TITLE_IMPORT(0x837FEA60, uint32_t, PropertiesParserConstruct, (uint32_t parser, uint32_t app));
TITLE_IMPORT(0x837FEA64, void, PropertiesParserDestruct, (uint32_t parser));
TITLE_IMPORT(0x837FEA68, uint32_t, PropertiesParserParseBuffer, (uint32_t parser, uint32_t buffer));
TITLE_IMPORT(0x837FEA6C, rex::stl::StlWString, PropertiesParserGetErrorText, (uint32_t parser));
inline constexpr uint32_t kPropertiesParserSize = 256;
TITLE_IMPORT(0x837FEA70, uint32_t, ResourceManagerLoadResourcesFile, (uint32_t manager, uint32_t name));
// (mode, callback object, reserved, audio engine, out session) -> result code.
TITLE_IMPORT(0x837FEA80, int32_t, NetLibEntryInit,
             (int32_t mode, uint32_t callback, uint32_t reserved, uint32_t audioEngine, uint32_t session));
// The audio engine of the platform's audio device object.
TITLE_IMPORT(0x837FEA84, uint32_t, PlatformAudioEngine, ());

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

// ---- Property maps (keys compared byte-wise; the setter of string texts is declared with the base)
TITLE_FUNCTION_AUTO(void, AppBaseSetBoolProperty, (GuestPtr<AppBase> app, GuestPtr<StlString> key, uint32_t value));
TITLE_FUNCTION_AUTO(void, AppBaseSetIntProperty, (GuestPtr<AppBase> app, GuestPtr<StlString> key, int32_t value));
TITLE_FUNCTION_AUTO(void, AppBaseSetDoubleProperty, (GuestPtr<AppBase> app, GuestPtr<StlString> key, double value));
// The stored text, or the missing-text marker.
TITLE_FUNCTION_AUTO(StlWString, AppBaseGetStringProperty, (GuestPtr<AppBase> app, GuestPtr<StlString> key));
TITLE_FUNCTION_AUTO(StlWString, AppBaseGetStringPropertyDefault,
                    (GuestPtr<AppBase> app, GuestPtr<StlString> key, GuestPtr<StlWString> defaultText));
// The stored text's characters, or defaultText itself.
TITLE_FUNCTION_AUTO(uint32_t, AppBaseGetStringPropertyPtr,
                    (GuestPtr<AppBase> app, GuestPtr<StlString> key, uint32_t defaultText));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseGetBoolProperty, (GuestPtr<AppBase> app, GuestPtr<StlString> key));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseGetBoolPropertyDefault,
                    (GuestPtr<AppBase> app, GuestPtr<StlString> key, uint32_t defaultValue));
TITLE_FUNCTION_AUTO(int32_t, AppBaseGetIntProperty, (GuestPtr<AppBase> app, GuestPtr<StlString> key));
TITLE_FUNCTION_AUTO(int32_t, AppBaseGetIntPropertyDefault,
                    (GuestPtr<AppBase> app, GuestPtr<StlString> key, int32_t defaultValue));
TITLE_FUNCTION_AUTO(double, AppBaseGetDoubleProperty, (GuestPtr<AppBase> app, GuestPtr<StlString> key));
TITLE_FUNCTION_AUTO(double, AppBaseGetDoublePropertyDefault,
                    (GuestPtr<AppBase> app, GuestPtr<StlString> key, double defaultValue));
// A copy of the stored list of wide texts (a list of StlWString), or an empty list, constructed at
// result (the list is returned by value: its address comes first) and returned.
TITLE_FUNCTION_AUTO(GuestPtr<StlList>, AppBaseGetStringListProperty,
                    (GuestPtr<StlList> result, GuestPtr<AppBase> app, GuestPtr<StlString> key));

// ---- Properties and resources files
TITLE_FUNCTION_AUTO(uint32_t, AppBaseLoadPropertiesFile,
                    (GuestPtr<AppBase> app, GuestPtr<StlString> name, uint32_t required, uint32_t verify));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseLoadMainProperties, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(void, AppBaseLoadResourcesDescription, (GuestPtr<AppBase> app));
// The base's stored-file check (buffer, name): every file may be used.
TITLE_FUNCTION_AUTO(uint32_t, AppBaseCheckStoredFile,
                    (GuestPtr<AppBase> app, GuestPtr<ByteBuffer> buffer, GuestPtr<StlString> name));

// ---- Networking
TITLE_FUNCTION_AUTO(void, AppBaseSetNetworkListener, (GuestPtr<AppBase> app, uint32_t listener));
TITLE_FUNCTION_AUTO(void, AppBaseStartNetworkSession, (GuestPtr<AppBase> app));
// Refuses (queues nothing) a null sender and a length outside 0..259.
TITLE_FUNCTION_AUTO(void, AppBaseQueueNetworkMessage,
                    (GuestPtr<AppBase> app, uint32_t sender, uint32_t recipient, uint32_t data, int32_t length));
TITLE_FUNCTION_AUTO(void, AppBaseClearNetworkMessages, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseCancelNetworkMessages, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseAbortNetworkMessages, (GuestPtr<AppBase> app));
// Relays of the callback interface (`callback` is the application + 12): each hands its arguments to the
// listener's operation at the same slot. What the networking library's eleven callbacks after the state
// change stand for is the library's and the listener's concern, so the relays are named by their slot.
// Those at slots 16, 40 and 44 hand on their seven argument words unchanged.
TITLE_FUNCTION_AUTO(void, AppBaseRelayNetworkSlot4, (uint32_t callback, uint32_t member));
TITLE_FUNCTION_AUTO(void, AppBaseRelayNetworkSlot8, (uint32_t callback, uint32_t member));
TITLE_FUNCTION_AUTO(void, AppBaseRelayNetworkSlot12, (uint32_t callback, uint32_t member));
TITLE_FUNCTION_AUTO(void, AppBaseRelayNetworkSlot16,
                    (uint32_t callback, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f,
                     uint32_t g));
TITLE_FUNCTION_AUTO(void, AppBaseRelayNetworkSlot20, (uint32_t callback, uint32_t member));
TITLE_FUNCTION_AUTO(void, AppBaseRelayNetworkSlot24, (uint32_t callback, uint32_t member, uint32_t flag));
TITLE_FUNCTION_AUTO(void, AppBaseRelayNetworkSlot28, (uint32_t callback, uint32_t member));
TITLE_FUNCTION_AUTO(void, AppBaseRelayNetworkSlot32, (uint32_t callback, uint32_t a, uint32_t b, uint32_t c));
TITLE_FUNCTION_AUTO(void, AppBaseRelayNetworkSlot36, (uint32_t callback, uint32_t a, uint32_t b));
TITLE_FUNCTION_AUTO(void, AppBaseRelayNetworkSlot40,
                    (uint32_t callback, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f,
                     uint32_t g));
TITLE_FUNCTION_AUTO(void, AppBaseRelayNetworkSlot44,
                    (uint32_t callback, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f,
                     uint32_t g));

}  // namespace title::app
