// Message boxes for fatal start-up errors: a system dialog, or only the log when there is no display.
#pragma once

#include <string>

namespace rex::ui {

class Window;

// Logs the text at error level; shows it in a modal box unless SDL runs headless.
void ShowErrorMessageBox(Window* parent, const std::string& text);

}  // namespace rex::ui
