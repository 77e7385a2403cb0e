// Locale objects by name, and the C runtime's exit.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "rex/calls.h"
#include "rex/containers/frame_text.h"
#include "rex/crt.h"
#include "rex/crt/exceptions.h"
#include "rex/crt/exit.h"
#include "rex/crt/locale.h"
#include "rex/platform/system.h"
#include "rex/startup/startup.h"
#include "rex/title_function.h"
#include "support/guest_test.h"

namespace locale_exit_test {

using rex::GuestPtr;
using rex::crt::Locale;

std::vector<std::string> g_trace;

TITLE_FUNCTION(0x837E9400, void, ExitFirst, ());
void ExitFirstBody() { g_trace.push_back("first"); }
TITLE_ENTRY(ExitFirst);
TITLE_FUNCTION(0x837E9404, void, ExitSecond, ());
void ExitSecondBody() { g_trace.push_back("second"); }
TITLE_ENTRY(ExitSecond);
TITLE_FUNCTION(0x837E9408, void, ExitFails, ());
void ExitFailsBody() {
  g_trace.push_back("fails");
  throw std::runtime_error("a broken exit step");
}
TITLE_ENTRY(ExitFails);
// An exit step that exits again: the rest of the list runs once, not twice.
TITLE_FUNCTION(0x837E940C, void, ExitAgain, ());
void ExitAgainBody() {
  g_trace.push_back("again");
  rex::crt::Exit(2);
}
TITLE_ENTRY(ExitAgain);

class LocaleExitTest : public rex::test::GuestTest {
 protected:
  void SetUp() override {
    GuestTest::SetUp();
    g_trace.clear();
    rex::startup::ResetStartupLists();
    Register(ExitFirst);
    Register(ExitSecond);
    Register(ExitFails);
    Register(ExitAgain);
    previous_ = rex::platform::SetTitleExitHandler([] { g_trace.push_back("leave"); });
  }
  void TearDown() override {
    rex::platform::SetTitleExitHandler(previous_);
    rex::startup::ResetStartupLists();
    GuestTest::TearDown();
  }
  rex::platform::TitleExitHandler previous_;
};

TEST_F(LocaleExitTest, LocalesAreMadeByTheKnownNamesOnly) {
  rex::GuestFrame frame(ctx_);
  const GuestPtr<Locale> locale = frame.Allocate<Locale>();
  struct Case {
    const char* name;
    bool known;
  };
  for (const Case c : {Case{"C", true}, Case{"", true}, Case{"c", false}, Case{"english", false},
                       Case{"C.UTF-8", false}, Case{"POSIX", false}}) {
    SCOPED_TRACE(c.name);
    rex::crt::LocaleDestroy(locale);
    const GuestPtr<char> name = rex::stl::FrameCText(frame, c.name);
    if (c.known) {
      EXPECT_EQ(rex::crt::LocaleConstruct(locale, name), locale);
      EXPECT_EQ(rex::crt::LocaleNameOf(locale), "C");
    } else {
      EXPECT_THROW(rex::crt::LocaleConstruct(locale, name), rex::crt::GuestLocaleError);
      EXPECT_EQ(rex::crt::LocaleNameOf(locale), "");  // untouched: still destroyed
    }
  }
  EXPECT_THROW(rex::crt::LocaleConstruct(locale, GuestPtr<char>(nullptr)), std::runtime_error);
  const GuestPtr<Locale> copy = frame.Allocate<Locale>();
  rex::crt::LocaleConstructClassic(locale);
  rex::crt::LocaleAssign(copy, locale);
  EXPECT_EQ(rex::crt::LocaleNameOf(copy), "C");
}

TEST_F(LocaleExitTest, ExitRunsTheExitListLastFirstThenLeaves) {
  rex::startup::AtExit(ExitFirst.address());
  rex::startup::AtExit(ExitSecond.address());
  rex::crt::Exit(0);
  EXPECT_EQ(g_trace, (std::vector<std::string>{"second", "first", "leave"}));
  EXPECT_EQ(rex::startup::ExitListSize(), 0u);
  EXPECT_TRUE(Logged("exits with status 0"));
}

TEST_F(LocaleExitTest, ExitGoesOnPastAFailingStepAndAnExitInsideAStep) {
  rex::startup::AtExit(ExitFirst.address());
  rex::startup::AtExit(ExitAgain.address());
  rex::startup::AtExit(ExitFails.address());
  rex::startup::AtExit(ExitSecond.address());
  ExpectError("an exit function failed: a broken exit step");
  rex::crt::Exit(1);
  // The nested exit runs what is left and leaves; the outer one finds the list empty and leaves too.
  EXPECT_EQ(g_trace, (std::vector<std::string>{"second", "fails", "again", "first", "leave", "leave"}));
}

}  // namespace locale_exit_test
