// The file layer: stream-style entry points that hand every call to the title's file registry; and the
// holder that closes a C runtime stream.
#include "app/app_files.h"
#include "framework/images/file_registry.h"

namespace title::app {

using namespace framework;

GuestPtr<RegistryFile> FileLayerOpenBody(GuestPtr<char> name, GuestPtr<char> mode) {
  return FileRegistryOpen(GlobalFileRegistry(), name, mode);
}
TITLE_ENTRY(FileLayerOpen);

int32_t FileLayerCloseBody(GuestPtr<RegistryFile> file) { return FileRegistryClose(GlobalFileRegistry(), file); }
TITLE_ENTRY(FileLayerClose);

int32_t FileLayerSeekBody(GuestPtr<RegistryFile> file, int32_t offset, int32_t origin) {
  return FileRegistrySeek(GlobalFileRegistry(), file, offset, origin);
}
TITLE_ENTRY(FileLayerSeek);

int32_t FileLayerTellBody(GuestPtr<RegistryFile> file) { return FileRegistryTell(GlobalFileRegistry(), file); }
TITLE_ENTRY(FileLayerTell);

int32_t FileLayerReadBody(GuestPtr<uint8_t> buffer, int32_t elementSize, int32_t count, GuestPtr<RegistryFile> file) {
  return FileRegistryRead(GlobalFileRegistry(), buffer, elementSize, count, file);
}
TITLE_ENTRY(FileLayerRead);

// The holder of a C runtime stream: closes it when it goes.
GuestPtr<ScopedStream> ScopedStreamConstructBody(GuestPtr<ScopedStream> holder, GuestPtr<rex::crt::Stream> stream) {
  holder->stream = stream;
  return holder;
}
TITLE_ENTRY(ScopedStreamConstruct);

void ScopedStreamDestructBody(GuestPtr<ScopedStream> holder) { rex::crt::CrtFclose(holder->stream); }
TITLE_ENTRY(ScopedStreamDestruct);

}  // namespace title::app
