// The application base's file access: the file layer over the title's file registry, the image
// codecs' data sources, whole-file stored data, the property maps and the properties and resources
// files; and the networking start-up with its callback relay and outgoing message queue.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/app_base.h"
#include "framework/images/file_registry.h"
#include "rex/containers/list.h"
#include "rex/containers/string.h"
#include "rex/crt.h"
#include "rex/memory.h"
#include "rex/platform/networking.h"
#include "rex/title_function.h"

namespace title::app {

using framework::RegistryFile;

// ---- Values of ours
namespace data {
inline constexpr std::string_view kReadMode = "rb";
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

// The game's network listener: the application relays the networking library's callbacks to it.
struct NetworkListener {
  be<uint32_t> vtable;
};
GUEST_FIELD(NetworkListener, vtable, 0);

// Virtual slots of the game's network listener: the state change first (slot 0), then the eleven events.
constexpr uint32_t NetworkListenerEventSlot(int event) { return 4 * static_cast<uint32_t>(event); }

// ---- File layer: every call goes to the file registry unchanged.
TITLE_FUNCTION_AUTO(GuestPtr<RegistryFile>, FileLayerOpen, (GuestPtr<char> name, GuestPtr<char> mode));
TITLE_FUNCTION_AUTO(int32_t, FileLayerClose, (GuestPtr<RegistryFile> file));
TITLE_FUNCTION_AUTO(int32_t, FileLayerSeek, (GuestPtr<RegistryFile> file, int32_t offset, int32_t origin));
TITLE_FUNCTION_AUTO(int32_t, FileLayerTell, (GuestPtr<RegistryFile> file));
// (guest address of the destination, element size, count, file).
TITLE_FUNCTION_AUTO(int32_t, FileLayerRead,
                    (uint32_t buffer, int32_t elementSize, int32_t count, GuestPtr<RegistryFile> file));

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
                    (GuestPtr<AppBase> app, GuestPtr<StlString> path, uint32_t data, uint32_t length));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseWriteStoredDataBuffer,
                    (GuestPtr<AppBase> app, GuestPtr<StlString> path, GuestPtr<ByteBuffer> buffer));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseFileExists, (GuestPtr<AppBase> app, GuestPtr<StlString> path));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseEraseFile, (GuestPtr<AppBase> app, GuestPtr<StlString> path));
// Recorded-input commands of the stored data operations.
inline constexpr int32_t kDemoFileExistsCommand = 14;
inline constexpr int32_t kDemoReadStoredDataCommand = 15;
inline constexpr int32_t kDemoWriteStoredDataCommand = 16;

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
TITLE_FUNCTION_AUTO(void, AppBaseSetNetworkListener, (GuestPtr<AppBase> app, GuestPtr<NetworkListener> listener));
TITLE_FUNCTION_AUTO(void, AppBaseStartNetworkSession, (GuestPtr<AppBase> app));
// Refuses (queues nothing) a null sender and a length outside 0..259.
TITLE_FUNCTION_AUTO(void, AppBaseQueueNetworkMessage,
                    (GuestPtr<AppBase> app, GuestPtr<rex::platform::NetworkObject> sender,
                     GuestPtr<rex::platform::NetworkObject> recipient, uint32_t data, int32_t length));
TITLE_FUNCTION_AUTO(void, AppBaseClearNetworkMessages, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseCancelNetworkMessages, (GuestPtr<AppBase> app));
TITLE_FUNCTION_AUTO(uint32_t, AppBaseAbortNetworkMessages, (GuestPtr<AppBase> app));
// Relays of the callback interface (`callback` is the application + 12). The relays of events 4, 10
// and 11 hand on their seven argument words unchanged.
TITLE_FUNCTION_AUTO(void, AppBaseRelayNetworkEvent1, (uint32_t callback, uint32_t member));
TITLE_FUNCTION_AUTO(void, AppBaseRelayNetworkEvent2, (uint32_t callback, uint32_t member));
TITLE_FUNCTION_AUTO(void, AppBaseRelayNetworkEvent3, (uint32_t callback, uint32_t member));
TITLE_FUNCTION_AUTO(void, AppBaseRelayNetworkEvent4,
                    (uint32_t callback, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f,
                     uint32_t g));
TITLE_FUNCTION_AUTO(void, AppBaseRelayNetworkEvent5, (uint32_t callback, uint32_t member));
TITLE_FUNCTION_AUTO(void, AppBaseRelayNetworkEvent6, (uint32_t callback, uint32_t member, uint32_t flag));
TITLE_FUNCTION_AUTO(void, AppBaseRelayNetworkEvent7, (uint32_t callback, uint32_t member));
TITLE_FUNCTION_AUTO(void, AppBaseRelayNetworkEvent8, (uint32_t callback, uint32_t a, uint32_t b, uint32_t c));
TITLE_FUNCTION_AUTO(void, AppBaseRelayNetworkEvent9, (uint32_t callback, uint32_t a, uint32_t b));
TITLE_FUNCTION_AUTO(void, AppBaseRelayNetworkEvent10,
                    (uint32_t callback, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f,
                     uint32_t g));
TITLE_FUNCTION_AUTO(void, AppBaseRelayNetworkEvent11,
                    (uint32_t callback, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f,
                     uint32_t g));

}  // namespace title::app
