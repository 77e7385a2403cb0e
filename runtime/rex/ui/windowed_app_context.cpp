#include "rex/ui/windowed_app_context.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "rex/log.h"
#include "rex/ui/window.h"

namespace rex::ui {

void WindowedApp::SetPositionalOptions(const std::vector<std::string>& args) {
  for (const std::string& arg : args) RuntimeLog().warn("Ignoring command-line argument '{}'", arg);
}

void WindowedAppContext::CallInUIThreadDeferred(std::function<void()> fn) {
  {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(fn));
  }
  NotifyUILoopOfPendingFunctions();
}

bool WindowedAppContext::CallInUIThreadSynchronous(std::function<void()> fn) {
  if (IsInUIThread()) {
    fn();
    return true;
  }
  struct State {
    bool running = false;
    bool done = false;
    bool abandoned = false;
  };
  auto state = std::make_shared<State>();
  CallInUIThreadDeferred([this, state, fn = std::move(fn)] {
    {
      std::lock_guard lock(mutex_);
      if (state->abandoned) return;  // the caller has given up; fn may refer to what it has left
      state->running = true;
    }
    fn();
    std::lock_guard lock(mutex_);
    state->done = true;
    done_.notify_all();
  });
  std::unique_lock lock(mutex_);
  // Once the loop has ended the caller stops waiting, unless fn is already running.
  done_.wait(lock, [&] { return state->done || (quit_ && !state->running); });
  if (!state->done) state->abandoned = true;
  return state->done;
}

void WindowedAppContext::ExecutePendingFunctionsFromUIThread() {
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(mutex_);
      if (pending_.empty()) return;
      fn = std::move(pending_.front());
      pending_.pop_front();
    }
    fn();
  }
}

void WindowedAppContext::QuitFromUIThread(int exit_code) {
  std::lock_guard lock(mutex_);
  if (!quit_) exit_code_ = exit_code;
  quit_ = true;
  done_.notify_all();
}

bool WindowedAppContext::HasQuitFromUIThread() const {
  std::lock_guard lock(mutex_);
  return quit_;
}

SDLWindowedAppContext::SDLWindowedAppContext() = default;

SDLWindowedAppContext::~SDLWindowedAppContext() {
  if (initialized_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

bool SDLWindowedAppContext::Initialize() {
  SetUIThread();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    RuntimeLog().error("SDL initialisation failed: {}", SDL_GetError());
    return false;
  }
  initialized_ = true;
  wake_event_ = SDL_RegisterEvents(1);
  return true;
}

bool SDLWindowedAppContext::IsHeadless() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver) {
    const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
    return !wanted || std::strcmp(wanted, "dummy") == 0 || std::strcmp(wanted, "offscreen") == 0;
  }
  return std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0;
}

void SDLWindowedAppContext::AttachWindow(Window* window) {
  if (std::find(windows_.begin(), windows_.end(), window) == windows_.end()) windows_.push_back(window);
}

void SDLWindowedAppContext::DetachWindow(Window* window) {
  windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
}

void SDLWindowedAppContext::NotifyUILoopOfPendingFunctions() {
  if (!initialized_ || wake_event_ == uint32_t(-1)) return;
  SDL_Event event{};
  event.type = wake_event_;
  SDL_PushEvent(&event);
}

void SDLWindowedAppContext::PumpOnce(int wait_ms) {
  SDL_Event event;
  bool have = SDL_WaitEventTimeout(&event, wait_ms) != 0;
  while (have) {
    if (event.type == SDL_QUIT) {
      // The system asks the program to end (a signal, the session ending): close the windows.
      std::vector<Window*> windows = windows_;
      for (Window* w : windows) w->RequestClose();
    } else if (event.type != wake_event_) {
      std::vector<Window*> windows = windows_;
      for (Window* w : windows) {
        if (std::find(windows_.begin(), windows_.end(), w) != windows_.end()) w->HandleEvent(event);
      }
    }
    ExecutePendingFunctionsFromUIThread();
    have = SDL_PollEvent(&event) != 0;
  }
  ExecutePendingFunctionsFromUIThread();
  std::vector<Window*> windows = windows_;
  for (Window* w : windows) {
    if (std::find(windows_.begin(), windows_.end(), w) != windows_.end()) w->Paint();
  }
}

int SDLWindowedAppContext::RunMainMessageLoop() {
  while (!HasQuitFromUIThread()) PumpOnce(16);
  std::lock_guard lock(mutex_);
  return exit_code_;
}

}  // namespace rex::ui
