#include "support/guest_test.h"

#include "generated/function_table.h"
#include "rex/audio/audio_engine.h"
#include "rex/system/kernel_state.h"
#include "rex/image.h"
#include "rex/crt.h"
#include "rex/gfx/backend.h"
#include "rex/gfx/device.h"
#include "rex/gfx/recording_backend.h"
#include "rex/heaps/physical_heap.h"
#include "rex/platform/content.h"
#include "rex/platform/movie_player.h"
#include "rex/platform/users.h"
#include "rex/startup/startup.h"

namespace rex::test {
namespace {

// The heaps and the start-up lists as a fresh process has them.
void ResetHeapsAndStartupLists() {
  crt::CrtHeap().Reset();
  ResetPhysicalHeaps();
  startup::ResetStartupLists();
}

}  // namespace

void GuestTest::SetUp() {
  GuestMemory::InstallFaultHandler();
  GuestMemory::Get().Reset();
  FunctionTable::Get().Reset();
  // Each runtime module's state is reset here, one line per module.
  fake_clock_ = kernel::ResetKernelForTest();
  audio::ResetAudioForTest();
  system::kernel_state()->set_audio_system(nullptr);  // the null output
  platform::UserServices::Get().Configure({}, nullptr);
  platform::ContentServices::Get().Configure({});
  ResetHeapsAndStartupLists();
  gfx::ResetGraphicsRuntime();
  platform::ResetMoviePlayers();
  gfx::SetDefaultBackendFactory([]() -> std::unique_ptr<gfx::Backend> {
    return std::make_unique<gfx::RecordingBackend>(gfx::CreateSoftwareBackend());
  });
  base_ = GuestBase();
  ASSERT_TRUE(GuestMemory::Get().Commit(kStackBase, kStackSize));
  // The production function table and the synthetic title image, as the program has them.
  FunctionTable::Get().Install(generated::TitleFunctionTable());
  image::Unload();
  ASSERT_TRUE(image::Load());
  ctx_ = PPCContext{};
  ctx_.r[1] = kInitialR1;
  SetActiveContext(&ctx_);
  log_.emplace();
}

void GuestTest::TearDown() {
  // Each runtime module's end-of-test check or clean-up here, one line per module.
  kernel::ShutdownKernel();
  ResetHeapsAndStartupLists();  // nothing a test built or registered outlives it
  SetActiveContext(nullptr);
  const std::vector<LogLine> lines = log_ ? log_->Lines() : std::vector<LogLine>{};
  log_.reset();
  std::vector<bool> seen(expected_errors_.size(), false);
  for (const LogLine& line : lines) {
    if (line.level < LogLevel::kError) continue;
    bool expected = false;
    for (size_t i = 0; i < expected_errors_.size(); ++i) {
      if (line.text.find(expected_errors_[i]) != std::string::npos) {
        expected = true;
        seen[i] = true;
      }
    }
    if (!expected) ADD_FAILURE() << "unexpected error logged [" << line.logger << "]: " << line.text;
  }
  for (size_t i = 0; i < expected_errors_.size(); ++i) {
    if (!seen[i]) ADD_FAILURE() << "expected error not logged: " << expected_errors_[i];
  }
  FunctionTable::Get().Reset();
}

bool GuestTest::Logged(const std::string& text) const {
  for (const LogLine& line : log_->Lines()) {
    if (line.text.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace rex::test
