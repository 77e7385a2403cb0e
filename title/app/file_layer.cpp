// The file layer: stream-style entry points that hand every call to the title's file registry; and the
// holder that closes a C runtime stream.
#include "app/app_files.h"
#include "app/app_images.h"

namespace title::app {

namespace {
// Set by the registry's initialiser before the program main; never cleared.
uint32_t Registry() { return rex::Load<uint32_t>(kFileRegistryAddress); }
}  // namespace

uint32_t FileLayerOpenBody(GuestPtr<char> name, GuestPtr<char> mode) {
  return FileRegistryOpen(Registry(), name.address(), mode.address());
}

int32_t FileLayerCloseBody(uint32_t file) { return FileRegistryClose(Registry(), file); }

int32_t FileLayerSeekBody(uint32_t file, int32_t offset, int32_t origin) {
  return FileRegistrySeek(Registry(), file, offset, origin);
}

int32_t FileLayerTellBody(uint32_t file) { return FileRegistryTell(Registry(), file); }

int32_t FileLayerReadBody(uint32_t buffer, int32_t elementSize, int32_t count, uint32_t file) {
  return FileRegistryRead(Registry(), buffer, elementSize, count, file);
}

// The holder of a C runtime stream: closes it when it goes.
GuestPtr<ScopedStream> ScopedStreamConstructBody(GuestPtr<ScopedStream> holder, uint32_t stream) {
  holder->stream = stream;
  return holder;
}

void ScopedStreamDestructBody(GuestPtr<ScopedStream> holder) { CrtFclose(holder->stream); }

}  // namespace title::app
