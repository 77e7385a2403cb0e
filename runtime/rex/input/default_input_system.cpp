#include <memory>

#include "rex/cvar/cvar.h"
#include "rex/input/input_system.h"
#include "rex/input/mnk_input_driver.h"
#include "rex/input/nop_input_driver.h"
#include "rex/input/sdl_input_driver.h"
#include "rex/log.h"

namespace rex::input {
namespace {

cvar::Var<std::string> input_backend("input_backend", "sdl", "Input",
                                     "Game controllers through \"sdl\" or \"xinput\" (the same SDL driver)");

}  // namespace

std::unique_ptr<InputSystem> CreateDefaultInputSystem(bool headless) {
  auto system = std::make_unique<InputSystem>();
  if (!headless) {
    std::unique_ptr<InputDriver> pads;
    if (input_backend.Get() == "xinput") {
      pads = std::make_unique<XinputInputDriver>(nullptr, 0);
    } else {
      pads = std::make_unique<SDLInputDriver>(nullptr, 0);
    }
    if (pads->Setup() == kInputSuccess) {
      system->AddDriver(std::move(pads));
    } else {
      RuntimeLog().warn("input driver {} did not set up; no game controllers", pads->name());
    }
    auto keyboard = std::make_unique<MnkInputDriver>(nullptr, 0);
    if (keyboard->Setup() == kInputSuccess) system->AddDriver(std::move(keyboard));
  }
  system->AddDriver(std::make_unique<NopInputDriver>(nullptr, headless ? 0 : 1));
  return system;
}

}  // namespace rex::input
