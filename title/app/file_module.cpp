// The scoped C runtime stream and the module entry loader.
#include "app/app_files.h"
#include "rex/crt.h"
#include "rex/image.h"
#include "rex/platform/system.h"

namespace title::app {

namespace {
const rex::image::SyntheticData kModuleEntryNameText{rex::image::Text(data::kModuleEntryName), "module entry name"};
}  // namespace

GuestPtr<ScopedStream> ScopedStreamConstructBody(GuestPtr<ScopedStream> holder, GuestPtr<rex::crt::Stream> stream) {
  holder->stream = stream;
  return holder;
}

void ScopedStreamDestructBody(GuestPtr<ScopedStream> holder) { rex::crt::CrtFclose(holder->stream); }

uint32_t AppBaseLoadModuleEntryBody(GuestPtr<AppBase>, GuestPtr<char> moduleName,
                                    GuestPtr<be<uint32_t>> moduleHandle) {
  uint32_t module = rex::platform::LoadLibraryA(moduleName);
  uint32_t entry = 0;
  if (module != 0) {
    entry = rex::platform::GetProcAddress(module, GuestPtr<char>(kModuleEntryNameText.address()));
    if (entry == 0) {
      rex::platform::FreeLibrary(module);
      module = 0;
    }
  }
  *moduleHandle = module;
  return entry;
}

}  // namespace title::app
