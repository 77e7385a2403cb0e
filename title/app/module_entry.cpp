// The module entry loader: a module is loaded and asked for the title's entry point.
#include "app/app_files.h"
#include "rex/image.h"
#include "rex/platform/system.h"

namespace title::app {

namespace {
const rex::image::SyntheticData kModuleEntryNameText{rex::image::Text(data::kModuleEntryName), "module entry name"};
}  // namespace

uint32_t AppBaseLoadModuleEntryBody(GuestPtr<AppBase>, GuestPtr<char> moduleName,
                                    GuestPtr<be<uint32_t>> moduleHandle) {
  uint32_t module = rex::platform::LoadLibraryA(moduleName);
  uint32_t entry = 0;
  if (module != 0) {
    entry = rex::platform::GetProcAddress(module, kModuleEntryNameText.As<char>());
    if (entry == 0) {
      rex::platform::FreeLibrary(module);
      module = 0;
    }
  }
  *moduleHandle = module;
  return entry;
}
TITLE_ENTRY(AppBaseLoadModuleEntry);

}  // namespace title::app
