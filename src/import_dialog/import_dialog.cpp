#include "import_dialog/import_dialog.h"

#include <algorithm>
#include <thread>

#include "import_dialog/game_import.h"
#include "rex/log.h"

namespace vesk {
namespace {

rex::Logger Log() {
  static const rex::Logger logger = rex::LogCategory("core");
  return logger;
}

constexpr ImGuiWindowFlags kWindowFlags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                          ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize;
static_assert(kWindowFlags == 0x66);

const ImVec4 kErrorColour(1.0f, 0.45f, 0.4f, 1.0f);

}  // namespace

ImportDialog::ImportDialog(rex::ui::ImGuiDrawer* drawer, rex::ui::WindowedAppContext* context,
                           std::filesystem::path game_folder, ChooseFile choose_file,
                           std::function<void()> resume, std::function<void()> quit,
                           const RequiredFileTable& required)
    : rex::ui::ImGuiDialog(drawer),
      context_(context),
      game_folder_(std::move(game_folder)),
      choose_file_(std::move(choose_file)),
      resume_(std::move(resume)),
      quit_(std::move(quit)),
      state_(std::make_shared<State>()),
      alive_(std::make_shared<bool>(true)) {
  // The worker may outlive the caller's table: it gets its own copy of the texts.
  for (std::size_t row = 0; row < required.size(); ++row) {
    required_[row] = {std::string(required[row].name), std::string(required[row].sha256)};
  }
}

ImportDialog::~ImportDialog() {
  // First, so that a queued choose or resume task finds the dialog gone.
  *alive_ = false;
}

float ImportDialog::ScaleFor(float display_height) { return std::clamp(display_height / 720.0f, 1.0f, 3.0f); }

void ImportDialog::OnDraw(ImGuiIO& io) {
  ImportPhase phase;
  std::string message;
  {
    std::lock_guard lock(state_->mutex);
    phase = state_->phase;
    message = state_->message;
  }
  if (phase == ImportPhase::kFinished) return;
  if (phase == ImportPhase::kReady) {
    Finish();
    return;
  }

  const float s = ScaleFor(io.DisplaySize.y);
  ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(560.0f * s, 0.0f), ImGuiCond_Always);
  bool choose = false;
  bool quit = false;
  if (ImGui::Begin(kImportWindowTitle, nullptr, kWindowFlags)) {
    ImGui::SetWindowFontScale(s);
    if (phase == ImportPhase::kWorking) {
      ImGui::TextWrapped("Checking and copying the game files...");
    } else {
      ImGui::TextWrapped(
          "This port needs the game files from your own copy of Veskfall for Xbox 360 (Xbox LIVE Arcade, "
          "TitleID 7E3D2A10).");
      ImGui::Spacing();
      ImGui::TextWrapped(
          "Choose the game package (the file inside the 7E3D2A10\\000D0000 folder of your Xbox storage) or an "
          "image (.iso) of an Xbox 360 disc with the game. Its files are checked and copied once.");
      if (!message.empty()) {
        ImGui::Spacing();
        ImGui::TextColored(kErrorColour, "%s", message.c_str());
      }
      ImGui::Spacing();
      choose = ImGui::Button("Choose game package...", ImVec2(220.0f * s, 32.0f * s));
      ImGui::SameLine();
      quit = ImGui::Button("Quit", ImVec2(100.0f * s, 32.0f * s));
    }
  }
  ImGui::End();

  if (choose && context_) {
    // The chooser never opens inside this frame.
    context_->CallInUIThreadDeferred([this, alive = alive_] {
      if (*alive) Choose();
    });
  }
  if (quit && quit_) quit_();
}

void ImportDialog::Choose() {
  if (!*alive_ || !choose_file_) return;
  choose_file_([this, alive = alive_](std::filesystem::path package) {
    if (!*alive || package.empty()) return;
    StartImport(std::move(package));
  });
}

void ImportDialog::StartImport(std::filesystem::path package) {
  {
    std::lock_guard lock(state_->mutex);
    // One import at a time: a second chooser answer while one runs is not a new import.
    if (state_->phase != ImportPhase::kChoosing) return;
    state_->phase = ImportPhase::kWorking;
    state_->message.clear();
  }
  Log().info("{}checking game package", kImportLogPrefix);
  std::thread([state = state_, package = std::move(package), folder = game_folder_, required = required_] {
    RequiredFileTable table;
    for (std::size_t row = 0; row < table.size(); ++row) table[row] = {required[row].first, required[row].second};
    ImportResult result = ImportGamePackage(package, folder, table);
    Log().info("{}{}", kImportLogPrefix, result.success ? std::string("game files extracted") : result.message);
    std::lock_guard lock(state->mutex);
    state->phase = result.success ? ImportPhase::kReady : ImportPhase::kChoosing;
    state->message = result.message;
  }).detach();
}

void ImportDialog::Finish() {
  {
    std::lock_guard lock(state_->mutex);
    state_->phase = ImportPhase::kFinished;
  }
  if (!context_) return;
  // The resume operation destroys this dialog (and its own copy of the operation): the task keeps a
  // copy and runs after this frame.
  context_->CallInUIThreadDeferred([resume = resume_, alive = alive_] {
    if (*alive && resume) resume();
  });
}

}  // namespace vesk
