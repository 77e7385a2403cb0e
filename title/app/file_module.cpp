// The scoped C runtime stream and the module entry loader.
#include "app/app_files.h"
#include "rex/image.h"

namespace title::app {

namespace {
const rex::image::SyntheticData kModuleEntryNameText{rex::image::Text(data::kModuleEntryName), "module entry name"};
}  // namespace

GuestPtr<ScopedStream> ScopedStreamConstructBody(GuestPtr<ScopedStream> holder, uint32_t stream) {
  holder->stream = stream;
  return holder;
}
TITLE_ENTRY(ScopedStreamConstruct);

void ScopedStreamDestructBody(GuestPtr<ScopedStream> holder) { CrtFclose(holder->stream); }
TITLE_ENTRY(ScopedStreamDestruct);

uint32_t AppBaseLoadModuleEntryBody(GuestPtr<AppBase>, GuestPtr<char> moduleName,
                                    GuestPtr<be<uint32_t>> moduleHandle) {
  uint32_t module = LoadLibraryA(moduleName);
  uint32_t entry = 0;
  if (module != 0) {
    entry = GetProcAddress(module, GuestPtr<char>(kModuleEntryNameText.address()));
    if (entry == 0) {
      FreeLibrary(module);
      module = 0;
    }
  }
  *moduleHandle = module;
  return entry;
}
TITLE_ENTRY(AppBaseLoadModuleEntry);

}  // namespace title::app
