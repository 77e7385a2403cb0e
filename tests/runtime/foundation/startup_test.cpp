// The start-up and exit lists and the array construction routines.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "rex/crt.h"
#include "rex/startup/startup.h"
#include "rex/title_function.h"
#include "support/guest_test.h"

namespace startup_test {

using rex::GuestPtr;

std::vector<std::string> g_trace;
int32_t g_throw_at = -1;  // element index whose construction throws
uint32_t g_table = 0;     // the table the exit step destroys

// Stand-ins for title initialisers, exit functions, constructors and destructors.
TITLE_FUNCTION(0x837E0000, void, InitA, ());
void InitABody() { g_trace.push_back("A"); }
TITLE_ENTRY(InitA);
TITLE_FUNCTION(0x837E0004, void, InitB, ());
void InitBBody() { g_trace.push_back("B"); }
TITLE_ENTRY(InitB);
TITLE_FUNCTION(0x837E0008, void, InitC, ());
void InitCBody() { g_trace.push_back("C"); }
TITLE_ENTRY(InitC);
TITLE_FUNCTION(0x837E000C, void, InitD, ());
void InitDBody() { g_trace.push_back("D"); }
TITLE_ENTRY(InitD);
TITLE_FUNCTION(0x837E0010, void, InitFails, ());
void InitFailsBody() { throw std::runtime_error("initialiser failed"); }
TITLE_ENTRY(InitFails);

TITLE_FUNCTION(0x837E0020, void, Exit1, ());
void Exit1Body() { g_trace.push_back("exit1"); }
TITLE_ENTRY(Exit1);
TITLE_FUNCTION(0x837E0024, void, Exit2, ());
void Exit2Body() { g_trace.push_back("exit2"); }
TITLE_ENTRY(Exit2);
TITLE_FUNCTION(0x837E0028, void, Exit3, ());
void Exit3Body() { g_trace.push_back("exit3"); }
TITLE_ENTRY(Exit3);
// A function-local static built during exit registers its own step.
TITLE_FUNCTION(0x837E002C, void, ExitRegistersAnother, ());
void ExitRegistersAnotherBody() {
  g_trace.push_back("exit-late");
  rex::startup::AtExit(Exit3.address());
}
TITLE_ENTRY(ExitRegistersAnother);

// Elements of 8 bytes: word 0 the index + 1 while built, 0 when destroyed.
TITLE_FUNCTION(0x837E0040, uint32_t, ElementConstruct, (uint32_t element));
uint32_t ElementConstructBody(uint32_t element) {
  uint32_t index = (element - g_table) / 8;
  if (static_cast<int32_t>(index) == g_throw_at) throw std::runtime_error("element construction failed");
  rex::Store<uint32_t>(element, index + 1);
  g_trace.push_back("+" + std::to_string(index));
  return element;
}
TITLE_ENTRY(ElementConstruct);
TITLE_FUNCTION(0x837E0044, void, ElementDestruct, (uint32_t element));
void ElementDestructBody(uint32_t element) {
  uint32_t index = (element - g_table) / 8;
  if (rex::Load<uint32_t>(element) != index + 1) g_trace.push_back("bad-" + std::to_string(index));
  rex::Store<uint32_t>(element, 0);
  g_trace.push_back("-" + std::to_string(index));
}
TITLE_ENTRY(ElementDestruct);
TITLE_FUNCTION(0x837E004C, void, ThrowingConstruct, (uint32_t object));
void ThrowingConstructBody(uint32_t) { throw std::runtime_error("constructor failed"); }
TITLE_ENTRY(ThrowingConstruct);
TITLE_FUNCTION(0x837E0050, void, MarkConstruct, (uint32_t object));
void MarkConstructBody(uint32_t object) { rex::Store<uint32_t>(object, 0xC0FFEE); }
TITLE_ENTRY(MarkConstruct);
TITLE_FUNCTION(0x837E0048, void, TableExit, ());
void TableExitBody() { rex::startup::VectorDestructIterator(g_table, 8, 6, ElementDestruct.address()); }
TITLE_ENTRY(TableExit);

}  // namespace startup_test

namespace rex::startup {
namespace {

using namespace startup_test;

class StartupTest : public test::GuestTest {
 protected:
  void SetUp() override {
    GuestTest::SetUp();
    g_trace.clear();
    g_throw_at = -1;
    Register(InitA);
    Register(InitB);
    Register(InitC);
    Register(InitD);
    Register(InitFails);
    Register(Exit1);
    Register(Exit2);
    Register(Exit3);
    Register(ExitRegistersAnother);
    Register(TableExit);
    Register(ElementConstruct);
    Register(ElementDestruct);
    Register(ThrowingConstruct);
    Register(MarkConstruct);
    g_table = crt::Malloc(6 * 8);
  }
  using Trace = std::vector<std::string>;
};

TEST_F(StartupTest, InitialisersRunByGroupThenInTheOrderAdded) {
  AddInitialiser(InitGroup::kFramework, InitA);
  AddInitialiser(InitGroup::kBoardStaticList, InitB);
  AddInitialiser(InitGroup::kFramework, InitC);
  AddInitialiser(InitGroup::kAppStatics, InitD.address(), "InitD");
  // The list also holds the program's own initialisers; these four keep their order among them.
  std::vector<Initialiser> order;
  for (Initialiser& i : Initialisers()) {
    if (i.name == "InitA" || i.name == "InitB" || i.name == "InitC" || i.name == "InitD") order.push_back(i);
  }
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(order[0].name, "InitB");
  RunInitialisers();
  EXPECT_EQ(g_trace, (Trace{"B", "D", "A", "C"}));

  // A failure ends start-up: it reaches the caller and nothing later runs.
  g_trace.clear();
  AddInitialiser(InitGroup::kLevelIntro, InitFails);
  EXPECT_THROW(RunInitialisers(), std::runtime_error);
  EXPECT_EQ(g_trace, (Trace{"B"}));
}

TEST_F(StartupTest, ExitStepsRunInReverseOfRegistrationIncludingLateOnes) {
  EXPECT_EQ(AtExit(Exit1.address()), 0);
  EXPECT_EQ(AtExit(ExitRegistersAnother.address()), 0);
  EXPECT_EQ(AtExit(Exit2.address()), 0);
  EXPECT_EQ(ExitListSize(), 3u);
  RunExitList();
  EXPECT_EQ(g_trace, (Trace{"exit2", "exit-late", "exit3", "exit1"}));
  EXPECT_EQ(ExitListSize(), 0u);
  RunExitList();
  EXPECT_EQ(g_trace.size(), 4u) << "each step runs once";
}

TEST_F(StartupTest, AtExitRefusesWhenTheListIsFull) {
  for (size_t i = 0; i < kExitListCapacity; ++i) ASSERT_EQ(AtExit(Exit1.address()), 0) << i;
  EXPECT_EQ(AtExit(Exit2.address()), -1);
  EXPECT_EQ(ExitListSize(), kExitListCapacity);
}

TEST_F(StartupTest, TableWhoseFifthElementThrowsDestroysTheFourBuiltInReverse) {
  g_throw_at = 4;
  EXPECT_THROW(ConstructTable(g_table, 8, 6, ElementConstruct.address(), ElementDestruct.address(),
                              TableExit.address()),
               std::runtime_error);
  EXPECT_EQ(g_trace, (Trace{"+0", "+1", "+2", "+3", "-3", "-2", "-1", "-0"}));
  EXPECT_EQ(ExitListSize(), 0u) << "a failed table registers no exit step";
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(Load<uint32_t>(g_table + 8 * i), 0u) << i;

  // Built whole, the table is torn down at exit, last element first.
  g_trace.clear();
  g_throw_at = -1;
  ConstructTable(g_table, 8, 6, ElementConstruct.address(), ElementDestruct.address(), TableExit.address());
  EXPECT_EQ(ExitListSize(), 1u);
  RunExitList();
  EXPECT_EQ(g_trace, (Trace{"+0", "+1", "+2", "+3", "+4", "+5", "-5", "-4", "-3", "-2", "-1", "-0"}));
}

TEST_F(StartupTest, ArrayIteratorsEdgeCases) {
  g_throw_at = 0;
  EXPECT_THROW(VectorConstructIterator(g_table, 8, 3, ElementConstruct.address(), ElementDestruct.address()),
               std::runtime_error);
  EXPECT_TRUE(g_trace.empty()) << "nothing built, nothing destroyed";
  VectorConstructIterator(g_table, 8, 0, ElementConstruct.address(), ElementDestruct.address());
  VectorDestructIterator(g_table, 8, -1, ElementDestruct.address());
  EXPECT_TRUE(g_trace.empty());
}

TEST_F(StartupTest, HeapGlobalIsReleasedWhenItsConstructorThrows) {
  size_t live = crt::CrtHeap().live_blocks();
  EXPECT_THROW(ConstructOnHeap(64, ThrowingConstruct.address()), std::runtime_error);
  EXPECT_EQ(crt::CrtHeap().live_blocks(), live);
  uint32_t global = ConstructOnHeap(64, MarkConstruct.address());
  EXPECT_EQ(crt::CrtHeap().SizeOf(global), 64u);
  EXPECT_EQ(Load<uint32_t>(global), 0xC0FFEEu);
}

}  // namespace
}  // namespace rex::startup
