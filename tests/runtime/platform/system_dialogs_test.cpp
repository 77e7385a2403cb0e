// System dialogs: headless answers (scripted and from the settings) and answers given through ImGui.
#include <SDL.h>

#include "platform_test.h"
#include "rex/cvar/cvar.h"
#include "rex/platform/system_dialogs.h"
#include "rex/ui/imgui_drawer.h"

namespace rex::platform {
namespace {

using Delivered = test::PlatformTest::Delivered;
constexpr uint32_t kUntouched = 0x5A5A5A5A;

class SystemDialogs : public test::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    SetSystemDialogDrawer(nullptr);
    ClearDialogAnswers();
    listener_ = XNotifyCreateListener(kNotifyAreaSystem);
    record_ = AllocRecord<kernel::XOverlapped>();
    pressed_ = Word<uint32_t>(kUntouched);
  }
  void TearDown() override {
    SetSystemDialogDrawer(nullptr);
    ClearDialogAnswers();
    cvar::SetFlagByName("system_dialog_button", "-1");
    cvar::SetFlagByName("system_dialog_keyboard_text", "");
    PlatformTest::TearDown();
  }

  uint32_t MessageBox(uint32_t buttons = 3, uint32_t focus = 0, uint32_t user = 0) {
    GuestPtr<GuestPtr<char16_t>> labels(Alloc(4 * 3));
    const char* names[] = {"Yes", "No", "Maybe"};
    for (uint32_t i = 0; i < 3; ++i) labels.get()[i] = Wide(names[i]);
    return XShowMessageBoxUI(user, Wide("Title"), Wide("Text"), buttons, labels, focus, 1, pressed_, record_);
  }
  uint32_t Keyboard(uint32_t capacity, GuestPtr<char16_t> buffer) {
    return XShowKeyboardUI(0, 0, nullptr, nullptr, Wide("Enter a code"), buffer, capacity, record_);
  }
  GuestPtr<char16_t> Buffer(uint32_t characters) {
    GuestPtr<char16_t> p(Alloc(characters * 2 + 8));
    std::memset(p.get(), 0x5A, characters * 2 + 8);
    return p;
  }
  // The dialog opened and closed once, in that order.
  void ExpectOpenedAndClosed() {
    EXPECT_EQ(Drain(listener_), (std::vector<Delivered>{{kNotifySystemUi, 1}, {kNotifySystemUi, 0}}));
  }

  uint32_t listener_ = 0;
  GuestPtr<kernel::XOverlapped> record_;
  GuestPtr<be<uint32_t>> pressed_;
};

TEST_F(SystemDialogs, ScriptedAnswersCompleteEachDialogAroundNotificationNine) {
  QueueDialogAnswer({.button = 2});
  EXPECT_EQ(MessageBox(), kernel::kErrorIoPending);
  EXPECT_EQ(record_->status.get(), 0u);
  EXPECT_EQ(pressed_->get(), 2u);
  ExpectOpenedAndClosed();

  QueueDialogAnswer({.text = "grow"});
  GuestPtr<char16_t> buffer = Buffer(32);
  EXPECT_EQ(Keyboard(32, buffer), kernel::kErrorIoPending);
  EXPECT_EQ(record_->status.get(), 0u);
  EXPECT_EQ(record_->length.get(), 4u);
  EXPECT_EQ(ReadWide(buffer), "grow");
  ExpectOpenedAndClosed();

  QueueDialogAnswer({.cancel = true});
  EXPECT_EQ(MessageBox(), kernel::kErrorIoPending);
  EXPECT_EQ(record_->status.get(), kDialogStatusCancelled);
  EXPECT_EQ(pressed_->get(), 2u);  // kept from before
  ExpectOpenedAndClosed();

  EXPECT_EQ(XShowSigninUI(1, 0), 0u);
  ExpectOpenedAndClosed();
  EXPECT_EQ(XShowGamerCardUI(0, 0x0009000000000001ULL), 0u);
  ExpectOpenedAndClosed();
  EXPECT_FALSE(SystemDialogOpen());
}

TEST_F(SystemDialogs, HeadlessDefaultsAreTheFocusButtonAndCancelUnlessSettingsSayOtherwise) {
  EXPECT_EQ(MessageBox(3, 1), kernel::kErrorIoPending);
  EXPECT_EQ(pressed_->get(), 1u);
  GuestPtr<char16_t> buffer = Buffer(8);
  EXPECT_EQ(Keyboard(8, buffer), kernel::kErrorIoPending);
  EXPECT_EQ(record_->status.get(), kDialogStatusCancelled);
  EXPECT_EQ(buffer.get()[0], char16_t(0x5A5A));  // untouched

  ASSERT_TRUE(cvar::SetFlagByName("system_dialog_button", "2"));
  ASSERT_TRUE(cvar::SetFlagByName("system_dialog_keyboard_text", "seed"));
  EXPECT_EQ(MessageBox(3, 1), kernel::kErrorIoPending);
  EXPECT_EQ(pressed_->get(), 2u);
  EXPECT_EQ(Keyboard(8, buffer), kernel::kErrorIoPending);
  EXPECT_EQ(record_->status.get(), 0u);
  EXPECT_EQ(ReadWide(buffer), "seed");
  // A button the box does not have falls back to its focus button.
  EXPECT_EQ(MessageBox(2, 1), kernel::kErrorIoPending);
  EXPECT_EQ(pressed_->get(), 1u);
}

TEST_F(SystemDialogs, KeyboardTextIsCutToTheCallersCapacityWithItsTerminator) {
  const struct {
    std::string typed;
    uint32_t capacity;
    std::string kept;
  } cases[] = {
      {"HELLOWORLD", 6, "HELLO"},
      {"abc", 4, "abc"},
      {"abc", 1, ""},
      {"ab\xF0\x9F\x8C\xB1", 4, "ab"},  // the pair is not split
      {"ab\xF0\x9F\x8C\xB1", 5, "ab\xF0\x9F\x8C\xB1"},
  };
  for (const auto& c : cases) {
    GuestPtr<char16_t> buffer = Buffer(c.capacity);
    QueueDialogAnswer({.text = c.typed});
    EXPECT_EQ(Keyboard(c.capacity, buffer), kernel::kErrorIoPending);
    std::u16string kept = stl::Utf8ToUtf16(c.kept);
    EXPECT_EQ(ReadWide(buffer, c.capacity), c.kept) << c.typed << " in " << c.capacity;
    EXPECT_EQ(buffer.get()[kept.size()], 0) << c.typed << " in " << c.capacity;  // terminator
    EXPECT_EQ(buffer.get()[c.capacity], char16_t(0x5A5A)) << "wrote past the capacity";
    EXPECT_EQ(record_->length.get(), kept.size());
  }
}

TEST_F(SystemDialogs, BadInputIsRefusedWithNothingWrittenOrShown) {
  GuestPtr<char16_t> buffer = Buffer(8);
  GuestPtr<GuestPtr<char16_t>> labels(Alloc(4));
  labels.get()[0] = Wide("OK");
  record_->status = kUntouched;
  const struct {
    const char* what;
    uint32_t status;
    std::function<uint32_t()> call;
  } cases[] = {
      {"user 4", kernel::kErrorInvalidParameter, [&] { return MessageBox(3, 0, 4); }},
      {"user 1, not signed in", 0x525, [&] { return MessageBox(3, 0, 1); }},
      {"no buttons", kernel::kErrorInvalidParameter, [&] { return MessageBox(0); }},
      {"four buttons", kernel::kErrorInvalidParameter, [&] { return MessageBox(4); }},
      {"focus past the buttons", kernel::kErrorInvalidParameter, [&] { return MessageBox(2, 2); }},
      {"null result", kernel::kErrorInvalidParameter,
       [&] { return XShowMessageBoxUI(0, nullptr, nullptr, 1, labels, 0, 0, nullptr, record_); }},
      {"null record", kernel::kErrorInvalidParameter,
       [&] { return XShowMessageBoxUI(0, nullptr, nullptr, 1, labels, 0, 0, pressed_, nullptr); }},
      {"keyboard capacity 0", kernel::kErrorInvalidParameter, [&] { return Keyboard(0, buffer); }},
      {"keyboard null buffer", kernel::kErrorInvalidParameter, [&] { return Keyboard(8, nullptr); }},
      {"keyboard null record",  kernel::kErrorInvalidParameter,
       [&] { return XShowKeyboardUI(0, 0, nullptr, nullptr, nullptr, buffer, 8, nullptr); }},
      {"keyboard user 9", kernel::kErrorInvalidParameter,
       [&] { return XShowKeyboardUI(9, 0, nullptr, nullptr, nullptr, buffer, 8, record_); }},
      {"sign-in without panes", kernel::kErrorInvalidParameter, [&] { return XShowSigninUI(0, 0); }},
      {"card for user 7", kernel::kErrorInvalidParameter, [&] { return XShowGamerCardUI(7, 1); }},
  };
  for (const auto& c : cases) {
    QueueDialogAnswer({.button = 0, .text = "x"});
    EXPECT_EQ(c.call(), c.status) << c.what;
    ClearDialogAnswers();
    EXPECT_EQ(record_->status.get(), kUntouched) << c.what;
    EXPECT_EQ(pressed_->get(), kUntouched) << c.what;
    EXPECT_EQ(buffer.get()[0], char16_t(0x5A5A)) << c.what;
  }
  EXPECT_TRUE(Drain(listener_).empty());
}

// Dialogs shown in a headless ImGui frame and answered with keys.
class ShownDialogs : public SystemDialogs {
 protected:
  void SetUp() override {
    SystemDialogs::SetUp();
    SetSystemDialogDrawer(&drawer_);
  }
  void Key(SDL_Scancode code) {
    for (uint32_t type : {SDL_KEYDOWN, SDL_KEYUP}) {
      SDL_Event event{};
      event.type = type;
      event.key.keysym.scancode = code;
      drawer_.ProcessEvent(event);
      drawer_.Draw();
    }
  }
  ui::ImGuiDrawer drawer_{nullptr};
};

TEST_F(ShownDialogs, MessageBoxWaitsForThePlayerWhoMovesTheFocusAndPresses) {
  EXPECT_EQ(MessageBox(3, 0), kernel::kErrorIoPending);
  drawer_.Draw();
  EXPECT_EQ(record_->status.get(), kernel::kErrorIoPending);
  EXPECT_TRUE(SystemDialogOpen());
  EXPECT_EQ(Drain(listener_), (std::vector<Delivered>{{kNotifySystemUi, 1}}));
  Key(SDL_SCANCODE_DOWN);
  Key(SDL_SCANCODE_DOWN);
  Key(SDL_SCANCODE_UP);
  Key(SDL_SCANCODE_RETURN);
  EXPECT_EQ(record_->status.get(), 0u);
  EXPECT_EQ(pressed_->get(), 1u);
  EXPECT_EQ(Drain(listener_), (std::vector<Delivered>{{kNotifySystemUi, 0}}));
}

TEST_F(ShownDialogs, EscapeCancelsAndEnterClosesThePanelAndTheCard) {
  EXPECT_EQ(MessageBox(), kernel::kErrorIoPending);
  Key(SDL_SCANCODE_ESCAPE);
  EXPECT_EQ(record_->status.get(), kDialogStatusCancelled);
  EXPECT_EQ(pressed_->get(), kUntouched);
  ExpectOpenedAndClosed();

  EXPECT_EQ(XShowSigninUI(1, 0), 0u);
  EXPECT_TRUE(SystemDialogOpen());
  Key(SDL_SCANCODE_RETURN);
  EXPECT_FALSE(SystemDialogOpen());
  EXPECT_EQ(XShowGamerCardUI(0, 1), 0u);
  Key(SDL_SCANCODE_ESCAPE);
  EXPECT_FALSE(SystemDialogOpen());
  EXPECT_EQ(Drain(listener_).size(), 4u);
}

TEST_F(ShownDialogs, KeyboardTakesTypedTextCutToCapacity) {
  GuestPtr<char16_t> buffer = Buffer(5);
  EXPECT_EQ(XShowKeyboardUI(0, 0, Wide("ab"), nullptr, Wide("Code"), buffer, 5, record_), kernel::kErrorIoPending);
  drawer_.Draw();  // the field asks for the keyboard
  drawer_.Draw();  // and has it
  ImGui::SetCurrentContext(drawer_.context());
  ImGui::GetIO().AddInputCharactersUTF8("cdefgh");  // replaces the selected default text
  drawer_.Draw();
  Key(SDL_SCANCODE_RETURN);
  EXPECT_EQ(record_->status.get(), 0u);
  EXPECT_EQ(ReadWide(buffer, 5), "cdef");
  EXPECT_EQ(record_->length.get(), 4u);
}

TEST_F(ShownDialogs, KeyboardWithAHugeCapacityStillOpensAndAnswers) {
  // The capacity is the caller's word: the field the player types in keeps to the text bound.
  GuestPtr<char16_t> buffer = Buffer(16);
  EXPECT_EQ(XShowKeyboardUI(0, 0, nullptr, nullptr, Wide("Code"), buffer, 0xFFFFFFFF, record_),
            kernel::kErrorIoPending);
  drawer_.Draw();
  drawer_.Draw();
  ImGui::SetCurrentContext(drawer_.context());
  ImGui::GetIO().AddInputCharactersUTF8("seed");
  drawer_.Draw();
  Key(SDL_SCANCODE_RETURN);
  EXPECT_EQ(record_->status.get(), 0u);
  EXPECT_EQ(ReadWide(buffer, 16), "seed");
  EXPECT_EQ(buffer.get()[5], char16_t(0x5A5A));
}

TEST_F(ShownDialogs, ASecondDialogIsRefusedWhileOneIsOpen) {
  EXPECT_EQ(MessageBox(), kernel::kErrorIoPending);
  auto other = AllocRecord<kernel::XOverlapped>();
  other->status = kUntouched;
  GuestPtr<char16_t> buffer = Buffer(4);
  EXPECT_EQ(XShowKeyboardUI(0, 0, nullptr, nullptr, nullptr, buffer, 4, other), kDialogStatusBusy);
  EXPECT_EQ(XShowSigninUI(1, 0), kDialogStatusBusy);
  EXPECT_EQ(XShowGamerCardUI(0, 1), kDialogStatusBusy);
  EXPECT_EQ(other->status.get(), kUntouched);
  EXPECT_EQ(Drain(listener_), (std::vector<Delivered>{{kNotifySystemUi, 1}}));

  Key(SDL_SCANCODE_RETURN);
  EXPECT_EQ(XShowKeyboardUI(0, 0, nullptr, nullptr, nullptr, buffer, 4, other), kernel::kErrorIoPending);
  // Taking the drawer away cancels the open dialog.
  SetSystemDialogDrawer(nullptr);
  EXPECT_EQ(other->status.get(), kDialogStatusCancelled);
  EXPECT_FALSE(SystemDialogOpen());
}

}  // namespace
}  // namespace rex::platform
