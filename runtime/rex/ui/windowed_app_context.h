// The UI thread: the event loop of the windows and the queue of work that other threads hand to it.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rex::ui {

class Window;
class WindowedAppContext;

// An application that runs on the UI thread of a windowed context.
class WindowedApp {
 public:
  WindowedApp(WindowedAppContext& context, std::string name, std::string usage = {})
      : context_(context), name_(std::move(name)), usage_(std::move(usage)) {}
  virtual ~WindowedApp() = default;
  WindowedApp(const WindowedApp&) = delete;
  WindowedApp& operator=(const WindowedApp&) = delete;

  // Start-up on the UI thread; false ends the program with exit code 1.
  virtual bool OnInitialize() = 0;
  // Shut-down on the UI thread, after the message loop.
  virtual void OnDestroy() {}

  WindowedAppContext& app_context() const { return context_; }
  const std::string& name() const { return name_; }
  const std::string& usage() const { return usage_; }
  // Positional command-line options; none are declared by default, so extra arguments are reported.
  virtual void SetPositionalOptions(const std::vector<std::string>& args);

 private:
  WindowedAppContext& context_;
  std::string name_;
  std::string usage_;
};

class WindowedAppContext {
 public:
  virtual ~WindowedAppContext() = default;

  // Queues fn to run on the UI thread; safe from any thread. Work queued after the loop ended runs
  // at the next ExecutePendingFunctionsFromUIThread (the entry runs it once more before shut-down).
  void CallInUIThreadDeferred(std::function<void()> fn);
  // Runs fn on the UI thread and waits for it; runs it at once on the UI thread. False when the loop
  // ended before fn started; fn then never runs.
  bool CallInUIThreadSynchronous(std::function<void()> fn);
  void ExecutePendingFunctionsFromUIThread();
  bool IsInUIThread() const { return std::this_thread::get_id() == ui_thread_; }

  // Asks the loop to end after the current iteration (UI thread); the loop then returns exit_code.
  void QuitFromUIThread(int exit_code = 0);
  bool HasQuitFromUIThread() const;
  virtual int RunMainMessageLoop() = 0;

 protected:
  WindowedAppContext() : ui_thread_(std::this_thread::get_id()) {}
  // Wakes the loop when work is queued from another thread.
  virtual void NotifyUILoopOfPendingFunctions() {}
  void SetUIThread() { ui_thread_ = std::this_thread::get_id(); }

  mutable std::mutex mutex_;
  std::condition_variable done_;
  std::deque<std::function<void()>> pending_;
  bool quit_ = false;
  int exit_code_ = 0;

 private:
  std::thread::id ui_thread_;
};

// The SDL context: SDL's video and event subsystems; the loop dispatches SDL events to the windows
// and draws every window about sixty times a second.
class SDLWindowedAppContext final : public WindowedAppContext {
 public:
  SDLWindowedAppContext();
  ~SDLWindowedAppContext() override;

  bool Initialize();
  int RunMainMessageLoop() override;
  // Handles the events that are waiting and draws the windows once (the loop's body; tests call it).
  void PumpOnce(int wait_ms);

  // True when SDL runs without a display (the dummy or offscreen video driver).
  static bool IsHeadless();

  void AttachWindow(Window* window);
  void DetachWindow(Window* window);

 protected:
  void NotifyUILoopOfPendingFunctions() override;

 private:
  bool initialized_ = false;
  uint32_t wake_event_ = 0;
  std::vector<Window*> windows_;
};

}  // namespace rex::ui
