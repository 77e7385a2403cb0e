#include "rex/ui/kit_overlays.h"

#include <SDL.h>
#include <spdlog/sinks/base_sink.h>

#include <deque>
#include <map>
#include <mutex>

#include "rex/cvar/cvar.h"
#include "rex/log_sinks.h"
#include "rex/ui/achievements.h"

namespace rex::ui {

// Keeps the most recent formatted log lines, at most `capacity`.
class RecentLogSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  static constexpr size_t kDefaultCapacity = 200;
  explicit RecentLogSink(size_t capacity = kDefaultCapacity) : capacity_(capacity) {}
  std::vector<std::string> Lines();

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override {}

 private:
  size_t capacity_;
  std::deque<std::string> lines_;
};

std::vector<std::string> RecentLogSink::Lines() {
  std::lock_guard lock(mutex_);
  return {lines_.begin(), lines_.end()};
}

void RecentLogSink::sink_it_(const spdlog::details::log_msg& msg) {
  spdlog::memory_buf_t formatted;
  formatter_->format(msg, formatted);
  std::string line(formatted.data(), formatted.size());
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  lines_.push_back(std::move(line));
  while (lines_.size() > capacity_) lines_.pop_front();
}

ToggledOverlay::ToggledOverlay(ImGuiDrawer* drawer) : ImGuiDialog(drawer) {
  if (drawer) drawer->RemoveDialog(this);  // hidden until its key is pressed
}

void ToggledOverlay::Toggle() {
  if (!imgui_drawer()) return;
  if (visible()) imgui_drawer()->RemoveDialog(this);
  else imgui_drawer()->AddDialog(this);
}

bool ToggledOverlay::visible() const { return imgui_drawer() && imgui_drawer()->HasDialog(this); }

void DebugOverlay::OnDraw(ImGuiIO& io) {
  ImGui::SetNextWindowPos(ImVec2(10, 10), ImGuiCond_FirstUseEver);
  if (ImGui::Begin("Debug", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::Text("Frame time: %.2f ms", double(io.DeltaTime) * 1000.0);
    ImGui::Text("Frames per second: %.1f", double(io.Framerate));
    ImGui::Text("Guest functions: %zu", function_count_ ? function_count_() : size_t(0));
  }
  ImGui::End();
}

void ConsoleOverlay::OnDraw(ImGuiIO&) {
  shown_ = sink_ ? sink_->Lines() : std::vector<std::string>{};
  ImGui::SetNextWindowPos(ImVec2(10, 120), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(ImVec2(700, 300), ImGuiCond_FirstUseEver);
  if (ImGui::Begin("Console")) {
    ImGui::BeginChild("lines", ImVec2(0, 0), true, ImGuiWindowFlags_HorizontalScrollbar);
    for (const std::string& line : shown_) ImGui::TextUnformatted(line.c_str());
    // Follow new lines while the view is at the bottom.
    if (ImGui::GetScrollY() >= ImGui::GetScrollMaxY()) ImGui::SetScrollHereY(1.0f);
    ImGui::EndChild();
  }
  ImGui::End();
}

void SettingsOverlay::OnDraw(ImGuiIO&) {
  std::map<std::string, std::vector<cvar::FlagInfo>> by_category;
  for (cvar::FlagInfo& info : cvar::ListFlags()) by_category[info.category].push_back(std::move(info));
  shown_.clear();
  ImGui::SetNextWindowPos(ImVec2(720, 10), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(ImVec2(500, 400), ImGuiCond_FirstUseEver);
  bool open = ImGui::Begin("Settings");
  for (const auto& [category, flags] : by_category) {
    const std::string& title = category.empty() ? std::string("General") : category;
    bool expanded = open && ImGui::CollapsingHeader(title.c_str(), ImGuiTreeNodeFlags_DefaultOpen);
    for (const cvar::FlagInfo& info : flags) {
      shown_.push_back(title + " / " + info.name + " = " + info.value);
      if (!expanded) continue;
      ImGui::Text("%s = %s", info.name.c_str(), info.value.c_str());
      if (!info.help.empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", info.help.c_str());
    }
  }
  ImGui::End();
}

void AchievementListOverlay::OnDraw(ImGuiIO&) {
  system::AchievementManager* manager = manager_ ? manager_() : nullptr;
  ImGui::SetNextWindowPos(ImVec2(720, 420), ImGuiCond_FirstUseEver);
  if (ImGui::Begin("Achievements", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    if (!manager) {
      ImGui::TextUnformatted("No title running");
    } else {
      for (const system::AchievementInfo& a : manager->List()) {
        const std::string& text = a.unlocked ? a.description : a.locked_description;
        ImGui::Text("[%s] %s (%u G)", a.unlocked ? "x" : " ", a.name.c_str(), a.gamerscore);
        if (!text.empty()) ImGui::TextDisabled("    %s", text.c_str());
      }
    }
  }
  ImGui::End();
}

KitOverlays::KitOverlays(ImGuiDrawer* drawer, Window* window, Sources sources)
    : window_(window),
      sink_(std::make_shared<RecentLogSink>()),
      debug_(drawer, std::move(sources.function_count)),
      console_(drawer, sink_),
      settings_(drawer),
      achievements_(drawer, std::move(sources.achievements)) {
  AddLogSinkWithHeldLines(sink_);  // with the warnings from before logging started
  if (window_) window_->AddInputListener(this);
}

KitOverlays::~KitOverlays() {
  if (window_) window_->RemoveInputListener(this);
  RemoveLogSink(sink_);
  // The dialogs take themselves out of the drawer as they are destroyed.
}

bool KitOverlays::TextFieldActive() const {
  ImGuiDrawer* drawer = console_.imgui_drawer();
  if (!drawer || !drawer->context()) return false;
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(drawer->context());
  const bool typing = ImGui::GetIO().WantTextInput;
  ImGui::SetCurrentContext(previous);
  return typing;
}

void KitOverlays::OnKeyDown(KeyEvent& event) {
  if (event.repeat) return;
  switch (event.key_code) {
    case SDLK_F3: debug_.Toggle(); break;
    // The backtick key types a character ('`' or '~'): while a text field has the keyboard it is text.
    case SDLK_BACKQUOTE:
      if (!TextFieldActive()) console_.Toggle();
      break;
    case SDLK_F4: settings_.Toggle(); break;
    case SDLK_F7: achievements_.Toggle(); break;
    default: break;
  }
  // Never marked handled: the other listeners see the key too.
}

}  // namespace rex::ui
