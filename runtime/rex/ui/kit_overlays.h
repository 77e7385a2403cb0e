// The kit's own overlays, each shown and hidden by its key: F3 debug (UI frame time and rate, the
// size of the guest function table), Backtick console (the latest log lines), F4 settings (the
// registered settings by category, read-only) and F7 achievements (the list and what is unlocked).
//
// The overlay set listens to the window's keys after the application and never marks a key handled,
// so every key still reaches every other listener. While an ImGui text field has the keyboard, the
// backtick key is typing and leaves the console as it is.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rex/ui/imgui_drawer.h"
#include "rex/ui/window.h"

namespace rex::system {
class AchievementManager;
}

namespace rex::ui {

// Keeps the most recent formatted log lines (kit_overlays.cpp).
class RecentLogSink;

// An overlay that starts hidden; Toggle adds it to the drawer or takes it away.
class ToggledOverlay : public ImGuiDialog {
 public:
  explicit ToggledOverlay(ImGuiDrawer* drawer);
  void Toggle();
  bool visible() const;
};

class DebugOverlay : public ToggledOverlay {
 public:
  DebugOverlay(ImGuiDrawer* drawer, std::function<size_t()> function_count)
      : ToggledOverlay(drawer), function_count_(std::move(function_count)) {}
  void OnDraw(ImGuiIO& io) override;

 private:
  std::function<size_t()> function_count_;
};

class ConsoleOverlay : public ToggledOverlay {
 public:
  ConsoleOverlay(ImGuiDrawer* drawer, std::shared_ptr<RecentLogSink> sink)
      : ToggledOverlay(drawer), sink_(std::move(sink)) {}
  void OnDraw(ImGuiIO& io) override;
  // The lines shown by the last frame.
  const std::vector<std::string>& shown() const { return shown_; }

 private:
  std::shared_ptr<RecentLogSink> sink_;
  std::vector<std::string> shown_;
};

class SettingsOverlay : public ToggledOverlay {
 public:
  using ToggledOverlay::ToggledOverlay;
  void OnDraw(ImGuiIO& io) override;
  // "category / name = value" for each setting drawn by the last frame.
  const std::vector<std::string>& shown() const { return shown_; }

 private:
  std::vector<std::string> shown_;
};

class AchievementListOverlay : public ToggledOverlay {
 public:
  AchievementListOverlay(ImGuiDrawer* drawer, std::function<system::AchievementManager*()> manager)
      : ToggledOverlay(drawer), manager_(std::move(manager)) {}
  void OnDraw(ImGuiIO& io) override;

 private:
  std::function<system::AchievementManager*()> manager_;
};

// The four overlays and their keys. Added to a window's input listeners; removes itself, its
// dialogs and its log sink when destroyed.
class KitOverlays : public WindowInputListener {
 public:
  struct Sources {
    std::function<size_t()> function_count;                        // may be empty
    std::function<system::AchievementManager*()> achievements;     // may be empty or give null
  };
  KitOverlays(ImGuiDrawer* drawer, Window* window, Sources sources);
  ~KitOverlays() override;
  KitOverlays(const KitOverlays&) = delete;
  KitOverlays& operator=(const KitOverlays&) = delete;

  void OnKeyDown(KeyEvent& event) override;

  DebugOverlay& debug() { return debug_; }
  ConsoleOverlay& console() { return console_; }
  SettingsOverlay& settings() { return settings_; }
  AchievementListOverlay& achievements() { return achievements_; }
  const std::shared_ptr<RecentLogSink>& log_sink() const { return sink_; }

 private:
  // An ImGui text field of the drawer had the keyboard in the last frame.
  bool TextFieldActive() const;

  Window* window_;
  std::shared_ptr<RecentLogSink> sink_;
  DebugOverlay debug_;
  ConsoleOverlay console_;
  SettingsOverlay settings_;
  AchievementListOverlay achievements_;
};

}  // namespace rex::ui
