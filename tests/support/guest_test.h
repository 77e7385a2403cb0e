// A test fixture with a fresh guest space: memory reset, an empty function table, a guest stack and an
// active register file. Any error logged during a test fails it unless the test said it expects it.
// Graphics devices created during a test draw through a recording back end that hands every call on to
// a software one (RecorderOf gives it).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rex/function_table.h"
#include "rex/gfx/device.h"
#include "rex/gfx/recording_backend.h"
#include "rex/kernel/kernel.h"
#include "rex/memory.h"
#include "rex/ppc_context.h"
#include "support/log_capture.h"

namespace rex::test {

class GuestTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kStackBase = 0x70000000;
  static constexpr uint32_t kStackSize = 0x100000;
  static constexpr uint32_t kStackTop = kStackBase + kStackSize;
  static constexpr uint32_t kInitialR1 = kStackTop - 0x1000;

  void SetUp() override;
  void TearDown() override;

  // An error line containing text is expected: it does not fail the test (and must appear).
  void ExpectError(std::string text) { expected_errors_.push_back(std::move(text)); }
  bool Logged(const std::string& text) const;

  // The recording back end of a device created during the test (null for anything else).
  static gfx::RecordingBackend* RecorderOf(GuestPtr<gfx::Device> device) {
    return dynamic_cast<gfx::RecordingBackend*>(gfx::BackendOf(device));
  }
  std::vector<LogLine> LogLines() const { return log_->Lines(); }

  // Registers a declared title function's own entries (TITLE_ENTRY) in the table.
  template <typename Function>
  void Register(const Function& function) {
    FunctionTable::Get().Set(function.address(), function.entries(), function.name());
  }

  PPCContext ctx_{};
  uint8_t* base_ = nullptr;
  // The runtime clock during the test: stands still until advanced.
  kernel::FakeClock& fake_clock() { return *fake_clock_; }
  std::shared_ptr<kernel::FakeClock> fake_clock_;

 private:
  std::optional<LogCapture> log_;  // from SetUp to TearDown
  std::vector<std::string> expected_errors_;
};

}  // namespace rex::test
