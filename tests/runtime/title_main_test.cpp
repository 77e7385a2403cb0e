// The title's main thread: start-up list, program main, exit list, on a guest thread of its own.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "rex/kernel/thread.h"
#include "rex/startup/startup.h"
#include "rex/title_main.h"
#include "support/guest_test.h"

namespace title_main_test {

std::vector<std::string> g_order;
uint32_t g_main_thread = 0;

TITLE_FUNCTION(0x837F4000, void, ExitFirst, ());
void ExitFirstBody() { g_order.push_back("exit first"); }
TITLE_ENTRY(ExitFirst);
TITLE_FUNCTION(0x837F4004, void, ExitSecond, ());
void ExitSecondBody() { g_order.push_back("exit second"); }
TITLE_ENTRY(ExitSecond);

TITLE_FUNCTION(0x837F4008, void, InitFramework, ());
void InitFrameworkBody() {
  g_order.push_back("init framework");
  rex::startup::AtExit(ExitSecond.address());
}
TITLE_ENTRY(InitFramework);
TITLE_FUNCTION(0x837F400C, void, InitBoard, ());
void InitBoardBody() {
  g_order.push_back("init board");
  rex::startup::AtExit(ExitFirst.address());
}
TITLE_ENTRY(InitBoard);
TITLE_FUNCTION(0x837F4010, void, InitFails, ());
void InitFailsBody() {
  g_order.push_back("init fails");
  throw std::runtime_error("no memory for the board list");
}
TITLE_ENTRY(InitFails);

TITLE_FUNCTION(0x837F4014, int32_t, ProgramMain, ());
int32_t ProgramMainBody() {
  g_order.push_back("main");
  g_main_thread = rex::kernel::CurrentThreadId();
  return 7;
}
TITLE_ENTRY(ProgramMain);

}  // namespace title_main_test

namespace rex {
namespace {

using namespace title_main_test;

class TitleMainTest : public test::GuestTest {
 protected:
  void SetUp() override {
    GuestTest::SetUp();
    Register(ExitFirst);
    Register(ExitSecond);
    Register(InitFramework);
    Register(InitBoard);
    Register(InitFails);
    Register(ProgramMain);
    g_order.clear();
    g_main_thread = 0;
  }
};

TEST_F(TitleMainTest, InitialisersInGroupOrderThenMainThenExitStepsInReverse) {
  startup::AddInitialiser(startup::InitGroup::kFramework, InitFramework);
  startup::AddInitialiser(startup::InitGroup::kBoardStaticList, InitBoard);
  EXPECT_EQ(RunTitleMainThread(ProgramMain.address()), 7u);
  EXPECT_EQ(g_order, (std::vector<std::string>{"init board", "init framework", "main", "exit second", "exit first"}));
  EXPECT_NE(g_main_thread, 0u);
  EXPECT_NE(g_main_thread, kernel::CurrentThreadId()) << "main runs on a guest thread of its own";
}

TEST_F(TitleMainTest, AFailingInitialiserEndsStartUpAndTearsDownWhatWasBuilt) {
  startup::AddInitialiser(startup::InitGroup::kBoardStaticList, InitBoard);
  startup::AddInitialiser(startup::InitGroup::kLevelIntro, InitFails);
  startup::AddInitialiser(startup::InitGroup::kFramework, InitFramework);
  ExpectError("no memory for the board list");
  EXPECT_EQ(RunTitleMainThread(ProgramMain.address()), 0xFFFFFFFFu);
  EXPECT_EQ(g_order, (std::vector<std::string>{"init board", "init fails", "exit first"}));
}

}  // namespace
}  // namespace rex
