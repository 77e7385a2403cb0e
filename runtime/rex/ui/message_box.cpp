#include "rex/ui/message_box.h"

#include <SDL.h>

#include "rex/log.h"
#include "rex/ui/window.h"
#include "rex/ui/windowed_app_context.h"

namespace rex::ui {

void ShowErrorMessageBox(Window* parent, const std::string& text) {
  RuntimeLog().error("{}", text);
  if (SDLWindowedAppContext::IsHeadless()) return;
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Error", text.c_str(), parent ? parent->native_handle() : nullptr);
}

}  // namespace rex::ui
