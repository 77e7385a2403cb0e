// Direct calls, overrides, call sites, virtual and indirect calls, host-to-title calls.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "rex/calls.h"
#include "rex/layout.h"
#include "rex/override.h"
#include "rex/title_function.h"
#include "support/guest_test.h"

namespace calls_test {

using rex::GuestPtr;
using rex::be;

struct Counter {
  be<uint32_t> vtable;
  be<int32_t> value;
  be<int32_t> paused;
};
GUEST_SIZE(Counter, 12);

std::vector<std::string> g_trace;

TITLE_FUNCTION(0x837F1000, int32_t, CounterAdd, (GuestPtr<Counter> counter, int32_t amount));
int32_t CounterAddBody(GuestPtr<Counter> counter, int32_t amount) {
  g_trace.push_back("add");
  if (counter->paused.get()) return counter->value;
  counter->value += amount;
  return counter->value;
}
TITLE_ENTRY(CounterAdd);

// Calls CounterAdd twice: once plainly, once from a recognisable call site with r31 = the counter.
TITLE_FUNCTION(0x837F1004, int32_t, CounterStep, (GuestPtr<Counter> counter));
int32_t CounterStepBody(GuestPtr<Counter> counter) {
  CounterAdd(counter, 1);
  return CounterAdd.From({0x837F1044, {{31, counter.address()}}}, counter, 10);
}
TITLE_ENTRY(CounterStep);

// Hands the address of a local record to another title function.
TITLE_FUNCTION(0x837F1008, int32_t, SumWithLocal, (int32_t start));
int32_t SumWithLocalBody(int32_t start) {
  rex::GuestFrame frame(rex::CallingContext());
  GuestPtr<Counter> local = frame.Allocate<Counter>();
  local->value = start;
  CounterAdd(local, 5);
  return local->value;
}
TITLE_ENTRY(SumWithLocal);

// Reads a scratch record the host placed below its r1.
TITLE_FUNCTION(0x837F100C, int32_t, ReadScratch, (GuestPtr<Counter> record, float scale));
int32_t ReadScratchBody(GuestPtr<Counter> record, float scale) {
  return static_cast<int32_t>(static_cast<float>(record->value.get()) * scale);
}
TITLE_ENTRY(ReadScratch);

TITLE_FUNCTION(0x837F1010, int32_t, VirtualGet, (GuestPtr<Counter> counter, int32_t bias));
int32_t VirtualGetBody(GuestPtr<Counter> counter, int32_t bias) { return counter->value + bias; }
TITLE_ENTRY(VirtualGet);

TITLE_IMPORT(0x837F1FF0, int32_t, NotBuiltYet, (int32_t x));

}  // namespace calls_test

namespace rex {
namespace {

using namespace calls_test;

class CallsTest : public test::GuestTest {
 protected:
  void SetUp() override {
    GuestTest::SetUp();
    ASSERT_TRUE(GuestMemory::Get().Commit(0x40000000, 0x10000));
    counter_ = GuestPtr<Counter>(0x40000000);
    counter_->value = 0;
    counter_->paused = 0;
    Register(CounterAdd);
    Register(CounterStep);
    Register(SumWithLocal);
    Register(ReadScratch);
    Register(VirtualGet);
    g_trace.clear();
  }
  GuestPtr<Counter> counter_;
};

TEST_F(CallsTest, DirectCallsStayDirectUntilOverridden) {
  EXPECT_FALSE(CounterAdd.overridden());
  EXPECT_EQ(CounterStep(counter_), 11);
  EXPECT_EQ(ctx_.lr, 0u) << "a direct call never touches the register file";

  // The override sees the call, calls its original and changes the result.
  ASSERT_TRUE(InstallOverride(CounterAdd, [](PPCContext& ctx, uint8_t* base, const Original& original) {
    g_trace.push_back("override");
    original(ctx, base);
    ctx.r[3] += 1000;
  }));
  EXPECT_TRUE(CounterAdd.overridden());
  g_trace.clear();
  EXPECT_EQ(CounterAdd(counter_, 2), 1013);
  EXPECT_EQ(g_trace, (std::vector<std::string>{"override", "add"}));
  // Title code calling it directly goes through the override too.
  g_trace.clear();
  EXPECT_EQ(CounterStep(counter_), 1024);
  EXPECT_EQ(g_trace, (std::vector<std::string>{"override", "add", "override", "add"}));
}

TEST_F(CallsTest, ChainedOverridesEachReceiveTheEntryTheyReplaced) {
  InstallOverride(CounterAdd.address(), [](PPCContext& ctx, uint8_t* base, const Original& original) {
    g_trace.push_back("first");
    original(ctx, base);
  });
  InstallOverride(CounterAdd.address(), [](PPCContext& ctx, uint8_t* base, const Original& original) {
    g_trace.push_back("second");
    ctx.r[4] *= 2;  // the amount argument
    original(ctx, base);
  });
  EXPECT_EQ(CounterAdd(counter_, 3), 6);
  EXPECT_EQ(g_trace, (std::vector<std::string>{"second", "first", "add"}));
}

TEST_F(CallsTest, OverrideRecognisesItsCallSiteByReturnAddressAndCallerRegisters) {
  struct Seen {
    uint64_t lr, r31, r3, r4;
  };
  std::vector<Seen> seen;
  ctx_.r[31] = 0x1111;
  InstallOverride(CounterAdd, [&seen](PPCContext& ctx, uint8_t* base, const Original& original) {
    seen.push_back({ctx.lr, ctx.r[31], ctx.r[3], ctx.r[4]});
    uint64_t lr = ctx.lr;
    original(ctx, base);
    EXPECT_EQ(ctx.lr, lr) << "the override's own lr survives its call of the original";
    // Only the recognised call site is changed.
    if (lr == 0x837F1044) ctx.r[3] = 0;
  });
  EXPECT_EQ(CounterStep(counter_), 0);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].lr, 0u);
  EXPECT_EQ(seen[0].r4, 1u);
  EXPECT_EQ(seen[1].lr, 0x837F1044u);
  EXPECT_EQ(seen[1].r31, counter_.address());
  EXPECT_EQ(seen[1].r3, counter_.address());
  EXPECT_EQ(seen[1].r4, 10u);
  EXPECT_EQ(ctx_.r[31], 0x1111u) << "caller registers are restored after the call";
  EXPECT_EQ(ctx_.r[1], kInitialR1);
}

TEST_F(CallsTest, ScopedGuestValueRestoresTheFieldAlsoOnException) {
  InstallOverride(CounterAdd, [this](PPCContext& ctx, uint8_t* base, const Original& original) {
    ScopedGuestValue paused(counter_->paused, 1);
    original(ctx, base);
    if (ctx.r[4] == 99) throw std::runtime_error("guest exception");
  });
  EXPECT_EQ(CounterAdd(counter_, 5), 0);
  EXPECT_EQ(counter_->paused.get(), 0);
  EXPECT_THROW(CounterAdd(counter_, 99), std::runtime_error);
  EXPECT_EQ(counter_->paused.get(), 0);
  EXPECT_EQ(ActiveContext(), &ctx_) << "the active context is restored by unwinding";
}

TEST_F(CallsTest, OverridesAreRefusedOnceTheTitleHasStarted) {
  FunctionTable::Get().LockOverrides();
  ExpectError("refused: the title has already started");
  EXPECT_FALSE(InstallOverride(CounterAdd, [](PPCContext&, uint8_t*, const Original&) {}));
  EXPECT_FALSE(CounterAdd.overridden());
}

TEST_F(CallsTest, GuestFrameGivesTitleCodeAnAddressableLocalRecord) {
  EXPECT_EQ(CallIndirect<int32_t>(SumWithLocal.address(), 37), 42);
  EXPECT_EQ(ctx_.r[1], kInitialR1);
}

TEST_F(CallsTest, VirtualAndIndirectCallsGoThroughGuestAddresses) {
  const uint32_t vtable = 0x40001000;
  Store<uint32_t>(vtable + 0, 0);
  Store<uint32_t>(vtable + 4, VirtualGet.address());
  counter_->vtable = vtable;
  counter_->value = 40;
  EXPECT_EQ(CallVirtual<int32_t>(counter_, 4, 2), 42);

  ExpectError("unresolved guest call 837F1FF0");
  EXPECT_EQ(NotBuiltYet(5), 0) << "an empty slot answers 0 after logging";
  ExpectError("unresolved guest call 00001234");
  EXPECT_EQ(CallIndirect<int32_t>(0x1234), 0);
}

TEST_F(CallsTest, HostCallKeepsTheCallersFrameAndLendsScratchBelowIt) {
  // The caller's frame: a few live words just above its r1.
  const uint32_t caller_r1 = static_cast<uint32_t>(ctx_.r[1]);
  for (uint32_t i = 0; i < 64; ++i) Store<uint32_t>(caller_r1 + 4 * i, 0xC0DE0000 | i);
  ctx_.r[14] = 0x14;
  uint32_t seen_r1 = 0;
  InstallOverride(ReadScratch, [&seen_r1](PPCContext& ctx, uint8_t* base, const Original& original) {
    seen_r1 = static_cast<uint32_t>(ctx.r[1]);
    // The callee writes its own frame and the caller's argument homes, as translated code does.
    for (uint32_t i = 0; i < 64; ++i) Store<uint32_t>(seen_r1 + 4 * i, 0xFFFFFFFF);
    ctx.r[14] = 0xBAD;
    original(ctx, base);
  });

  HostCall call(ctx_, 256);
  GuestPtr<Counter> scratch = call.Scratch<Counter>();
  EXPECT_LT(scratch.address(), caller_r1);
  scratch->value = 21;
  EXPECT_EQ(call.Call<int32_t>(ReadScratch, scratch, 2.0f), 42);
  EXPECT_EQ(call.r3(), 42u);
  EXPECT_LE(seen_r1 + 256, scratch.address()) << "the callee's r1 lies below the scratch by the margin";
  EXPECT_EQ(ctx_.r[1], caller_r1);
  EXPECT_EQ(ctx_.r[14], 0x14u) << "the caller's register file is untouched";
  for (uint32_t i = 0; i < 64; ++i) ASSERT_EQ(Load<uint32_t>(caller_r1 + 4 * i), 0xC0DE0000 | i);
  EXPECT_EQ(scratch->value.get(), 21);

  HostCall wide(ctx_, 1280);
  EXPECT_EQ(wide.Call<int32_t>(ReadScratch.address(), scratch, 0.5f), 10);
  EXPECT_EQ(seen_r1, caller_r1 - 1280);
}

}  // namespace
}  // namespace rex
