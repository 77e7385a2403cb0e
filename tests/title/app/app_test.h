// The application base's test fixture: a constructed application whose neighbours (widget manager,
// dialogs, pads, platform services) are recording doubles, on the fake clock.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/app_base.h"
#include "app/app_demo.h"
#include "app/platform_audio_device.h"
#include "app/platform_display.h"
#include "app/system_notification_listener.h"
#include "framework/graphics/graphics.h"
#include "framework/graphics/system_font.h"
#include "framework/images/byte_buffer.h"
#include "framework/images/decoded_image.h"
#include "framework/images/file_registry.h"
#include "framework/images/image_codecs.h"
#include "framework/images/memory_image.h"
#include "framework/images/perf_timer.h"
#include "framework/images/texture_image.h"
#include "framework/renderer/debug_log.h"
#include "framework/renderer/render_device.h"
#include "framework/renderer/texture_data.h"
#include "framework/resources/resource_manager.h"
#include "framework/script/properties_parser.h"
#include "framework/script/script_compiler.h"
#include "framework/script/script_program.h"
#include "framework/services/gamepad.h"
#include "framework/services/music_manager.h"
#include "framework/services/sound_instance.h"
#include "framework/services/sound_manager.h"
#include "framework/util/paths.h"
#include "framework/util/random.h"
#include "framework/util/text_format.h"
#include "framework/widgets/dialog.h"
#include "framework/widgets/widget_manager.h"
#include "rex/crt.h"
#include "rex/gfx/device.h"
#include "rex/gfx/texture.h"
#include "rex/image.h"
#include "rex/override.h"
#include "rex/platform/networking.h"
#include "rex/platform/notifications.h"
#include "rex/platform/system.h"
#include "rex/platform/system_dialogs.h"
#include "rex/ppc_context.h"
#include "support/guest_test.h"

namespace title::app::test {

// The application's neighbours, whose doubles the tests install.
using namespace ::title::framework;
using namespace ::rex::crt;
using namespace ::rex::gfx;
using namespace ::rex::platform;

// An image a test made or received, by address or typed, as a memory image.
inline GuestPtr<MemoryImage> Memory(uint32_t image) { return GuestPtr<MemoryImage>(image); }
template <typename T>
GuestPtr<MemoryImage> Memory(GuestPtr<T> image) {
  return GuestPtr<MemoryImage>(image.address());
}

// The tests' application: the application base with a vtable of its own (kTestAppVtable), made from the
// base's image. In it, each slot that a test may stand a double in for holds a test function of the
// slot's signature at kTestAppOperations + the slot's offset; until a test replaces it (ReplaceSlot), it
// runs the base's implementation.
struct TestApp {
  using GuestBase = AppBase;
  AppBase base;
};
inline constexpr uint32_t kTestAppOperations = 0x837F9000;
extern const rex::image::SyntheticVtable kTestAppVtable;

class AppTest : public rex::test::GuestTest {
 protected:
  // Addresses of the generic slots of fake objects (every virtual call on them lands here).
  static constexpr uint32_t kFakeSlotBase = 0x837F8000;
  static constexpr uint32_t kFakeSlots = 128;

  void SetUp() override;
  // Ends the guest threads a test started before the guest space goes.
  void TearDown() override;

  // Installs a double at a title function's address; fn gives r3.
  void Double(uint32_t address, const std::string& name, std::function<uint64_t(rex::PPCContext&)> fn);
  template <typename Function>
  void Double(const Function& function, std::function<uint64_t(rex::PPCContext&)> fn = {}) {
    Double(function.address(), function.name(), std::move(fn));
  }
  // Records the calls of a title function (Watch<&AppBaseShutdown>()) and lets each run.
  template <auto Function>
  void Watch() {
    rex::Override<Function>([this](auto original, auto... arguments) {
      RecordCall(Function->name());
      return original(arguments...);
    });
  }
  // Stands a recording double named name in for the test application's operation at a slot of its
  // primary vtable (AppBaseVt::kPresent, ...; one that kTestAppVtable gives a test function).
  void ReplaceSlot(uint32_t slot_offset, const std::string& name, std::function<uint64_t(rex::PPCContext&)> fn = {});

  // The calls recorded so far, by name (virtual calls on fake objects as "slot N").
  std::vector<std::string> Calls();
  // Adds a call to the record.
  void RecordCall(const std::string& name);
  int CallCount(const std::string& name);
  void ClearCalls();

  // A zeroed fake object whose vtable is the generic one.
  uint32_t NewFakeObject(uint32_t size = 64);
  // A fake dialog as the dialog constructor double makes it.
  GuestPtr<framework::Dialog> NewDialog(int32_t id, bool modal, int32_t width = 0);

  // A test application: the base constructed, then the test application's vtable installed.
  GuestPtr<AppBase> NewApp();
  void AdvanceMs(uint64_t ms) { fake_clock().AdvanceMilliseconds(ms); }

  // Runs work on a host thread with a register file of its own.
  std::thread Aside(std::function<void()> work);

  GuestPtr<AppBase> app_;
  uint32_t fake_vtable_ = 0;
  std::vector<uint32_t> deleted_;  // objects deleted through slot 0
  std::set<uint32_t> dialogs_;
  uint32_t notification_listener_ = 0x1234;
  uint32_t settings_reader_ = 0;
  // Called first for every virtual call on a fake object; returns true when it answered (r3 set).
  std::function<bool(uint32_t object, uint32_t slot, rex::PPCContext& ctx)> slot_hook_;

 private:
  std::mutex mutex_;
  std::vector<std::string> calls_;
  uint32_t aside_stack_ = 0;
};

}  // namespace title::app::test
