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
  ASSERT_TRUE(Override<&CounterAdd>([](auto original, GuestPtr<Counter> counter, int32_t amount) -> int32_t {
    g_trace.push_back("override");
    return original(counter, amount) + 1000;
  }));
  EXPECT_TRUE(CounterAdd.overridden());
  g_trace.clear();
  EXPECT_EQ(CounterAdd(counter_, 2), 1013);
  EXPECT_EQ(g_trace, (std::vector<std::string>{"override", "add"}));
  // Title code calling it directly goes through the override too, and so does a typed call through
  // the table whose shape would match the function's own.
  g_trace.clear();
  EXPECT_EQ(CounterStep(counter_), 1024);
  EXPECT_EQ(g_trace, (std::vector<std::string>{"override", "add", "override", "add"}));
  g_trace.clear();
  EXPECT_EQ(CallIndirect<int32_t>(CounterAdd.address(), counter_, 1), 1025);
  EXPECT_EQ(g_trace, (std::vector<std::string>{"override", "add"}));
}

TEST_F(CallsTest, ChainedOverridesEachReceiveTheEntryTheyReplaced) {
  // The register form still chains with the typed one.
  InstallOverride(CounterAdd.address(), [](PPCContext& ctx, uint8_t* base, const Original& original) {
    g_trace.push_back("first");
    original(ctx, base);
  });
  Override<&CounterAdd>([](auto original, GuestPtr<Counter> counter, int32_t amount) {
    g_trace.push_back("second");
    return original(counter, amount * 2);
  });
  Override<&CounterAdd>([](auto original, GuestPtr<Counter> counter, int32_t amount) {
    g_trace.push_back("third");
    return original(counter, amount + 1);
  });
  EXPECT_EQ(CounterAdd(counter_, 2), 6);
  EXPECT_EQ(g_trace, (std::vector<std::string>{"third", "second", "first", "add"}));
}

TEST_F(CallsTest, OverrideRecognisesItsCallSiteByReturnAddressAndCallerRegisters) {
  struct Seen {
    uint64_t lr, r31;
    uint32_t counter;
    int32_t amount;
  };
  std::vector<Seen> seen;
  ctx_.r[31] = 0x1111;
  Override<&CounterAdd>([&seen](auto original, GuestPtr<Counter> counter, int32_t amount) -> int32_t {
    seen.push_back({original.return_address(), original.context().r[31], counter.address(), amount});
    int32_t result = original(counter, amount);
    EXPECT_EQ(original.context().lr, original.return_address())
        << "the override's own lr survives its call of the original";
    // Only the recognised call site is changed.
    return original.return_address() == 0x837F1044 ? 0 : result;
  });
  EXPECT_EQ(CounterStep(counter_), 0);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].lr, 0u);
  EXPECT_EQ(seen[0].amount, 1);
  EXPECT_EQ(seen[1].lr, 0x837F1044u);
  EXPECT_EQ(seen[1].r31, counter_.address());
  EXPECT_EQ(seen[1].counter, counter_.address());
  EXPECT_EQ(seen[1].amount, 10);
  EXPECT_EQ(ctx_.r[31], 0x1111u) << "caller registers are restored after the call";
  EXPECT_EQ(ctx_.r[1], kInitialR1);
  EXPECT_EQ(ctx_.lr, 0u);
}

// How each kind of call reaches a typed override: natively (the register file untouched, no return
// address) or on the register path (the arguments in r3-r10, lr the return address named).
struct OverrideReach {
  const char* call;
  int32_t (*make)(GuestPtr<Counter> counter);
  bool register_path;
  uint32_t return_address;
};
constexpr uint32_t kCallSite = 0x837F1048;
const OverrideReach kOverrideReaches[] = {
    {"direct call", [](GuestPtr<Counter> c) { return VirtualGet(c, 2); }, false, 0},
    {"CallIndirect", [](GuestPtr<Counter> c) { return CallIndirect<int32_t>(VirtualGet.address(), c, 2); }, false, 0},
    {"guest vtable", [](GuestPtr<Counter> c) { return CallVirtual<int32_t>(c, 4, 2); }, false, 0},
    {"From without a return address", [](GuestPtr<Counter> c) { return VirtualGet.From({}, c, 2); }, false, 0},
    {"From a call site", [](GuestPtr<Counter> c) { return VirtualGet.From({kCallSite}, c, 2); }, true, kCallSite},
    {"CallIndirectFrom a call site",
     [](GuestPtr<Counter> c) { return CallIndirectFrom<int32_t>({kCallSite}, VirtualGet.address(), c, 2); }, true,
     kCallSite},
    {"From with caller registers", [](GuestPtr<Counter> c) { return VirtualGet.From({0, {{30, 7}}}, c, 2); }, true,
     0},
    {"host call", [](GuestPtr<Counter> c) { return HostCall(CallingContext(), 256).Call<int32_t>(VirtualGet, c, 2); },
     true, 0},
    {"a different shape (one argument more)",
     [](GuestPtr<Counter> c) { return CallIndirect<int32_t>(VirtualGet.address(), c, 2, 0); }, true, 0},
    {"a different shape (no result)",
     [](GuestPtr<Counter> c) {
       CallIndirect<void>(VirtualGet.address(), c, 2);
       return static_cast<int32_t>(CallingContext().r[3]);
     },
     true, 0},
};

class OverrideReachTest : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    const uint32_t vtable = 0x40001000;
    Store<uint32_t>(vtable + 4, VirtualGet.address());
    counter_->vtable = vtable;
    counter_->value = 40;
  }
  static constexpr uint64_t kUntouched = 0x5EED;
  // What one override saw of a call: its name, the return address and r3 of its register file.
  struct Seen {
    std::string name;
    uint32_t return_address;
    uint64_t r3;
  };
  std::vector<Seen> seen_;
  template <typename Original>
  void See(const char* name, const Original& original) {
    seen_.push_back({name, original.return_address(), original.context().r[3]});
  }
};

TEST_F(OverrideReachTest, ATypedOverrideIsReachedNativelyUnlessTheCallCarriesGuestRegisters) {
  ASSERT_TRUE(Override<&VirtualGet>([this](auto original, GuestPtr<Counter> counter, int32_t bias) {
    See("override", original);
    return original(counter, bias) + 100;
  }));
  for (const OverrideReach& reach : kOverrideReaches) {
    SCOPED_TRACE(reach.call);
    seen_.clear();
    ctx_.r[3] = kUntouched;
    ctx_.lr = 0x82000004;
    EXPECT_EQ(reach.make(counter_), 142);
    ASSERT_EQ(seen_.size(), 1u) << "the override sees every call once";
    EXPECT_EQ(seen_[0].return_address, reach.return_address);
    if (reach.register_path) {
      EXPECT_EQ(seen_[0].r3, counter_.address()) << "the arguments arrived in the register file";
    } else {
      EXPECT_EQ(seen_[0].r3, kUntouched) << "the register file was not used";
      EXPECT_EQ(ctx_.r[3], kUntouched);
    }
    EXPECT_EQ(ctx_.lr, 0x82000004u);
    EXPECT_EQ(ctx_.r[1], kInitialR1);
  }
}

TEST_F(OverrideReachTest, ChainedOverridesSeeEveryCallInOrderOnEitherPath) {
  ASSERT_TRUE(Override<&VirtualGet>([this](auto original, GuestPtr<Counter> counter, int32_t bias) {
    See("first", original);
    return original(counter, bias) + 100;
  }));
  ASSERT_TRUE(Override<&VirtualGet>([this](auto original, GuestPtr<Counter> counter, int32_t bias) {
    See("second", original);
    return original(counter, bias * 2);
  }));
  auto run = [this](bool raw_on_top) {
    for (const OverrideReach& reach : kOverrideReaches) {
      SCOPED_TRACE(reach.call);
      seen_.clear();
      ctx_.r[3] = kUntouched;
      EXPECT_EQ(reach.make(counter_), 144);
      ASSERT_EQ(seen_.size(), raw_on_top ? 3u : 2u);
      EXPECT_EQ(seen_.back().name, "first");
      EXPECT_EQ(seen_[seen_.size() - 2].name, "second");
      // The override below sees the call as the one above received it: natively, or with its
      // return address on the register path.
      bool register_path = raw_on_top || reach.register_path;
      for (const Seen& s : seen_) {
        EXPECT_EQ(s.return_address, reach.return_address) << s.name;
        EXPECT_EQ(s.r3, register_path ? uint64_t{counter_.address()} : kUntouched) << s.name;
      }
    }
  };
  run(false);
  // A raw override on top: every call takes the register path and still reaches all three, in order.
  ASSERT_TRUE(InstallOverride(VirtualGet.address(), [this](PPCContext& ctx, uint8_t* base, const Original& original) {
    seen_.push_back({"raw", static_cast<uint32_t>(ctx.lr), ctx.r[3]});
    original(ctx, base);
  }));
  run(true);
  EXPECT_EQ(seen_.front().name, "raw");
}

TEST_F(CallsTest, ScopedGuestValueRestoresTheFieldAlsoOnException) {
  Override<&CounterAdd>([this](auto original, GuestPtr<Counter> counter, int32_t amount) {
    ScopedGuestValue paused(counter_->paused, 1);
    int32_t result = original(counter, amount);
    if (amount == 99) throw std::runtime_error("guest exception");
    return result;
  });
  EXPECT_EQ(CounterAdd(counter_, 5), 0);
  EXPECT_EQ(counter_->paused.get(), 0);
  EXPECT_THROW(CounterAdd(counter_, 99), std::runtime_error);
  EXPECT_EQ(counter_->paused.get(), 0);
  EXPECT_EQ(ActiveContext(), &ctx_) << "the active context is restored by unwinding";
  EXPECT_EQ(ctx_.r[1], kInitialR1);
}

TEST_F(CallsTest, OverridesAreRefusedOnceTheTitleHasStartedOrTheEntriesRunOut) {
  FunctionTable::Get().LockOverrides();
  ExpectError("refused: the title has already started");
  EXPECT_FALSE(Override<&CounterAdd>([](auto original, GuestPtr<Counter> c, int32_t a) { return original(c, a); }));
  EXPECT_FALSE(CounterAdd.overridden());

  FunctionTable::Get().Reset();
  Register(CounterAdd);
  int installed = 0;
  while (Override<&CounterAdd>([](auto original, GuestPtr<Counter> c, int32_t a) { return original(c, a) + 1; })) {
    ++installed;
    ASSERT_LT(installed, 10'000);
  }
  ExpectError("refused: all override entries are in use");
  EXPECT_GE(installed, 200) << "the pool holds what the application tests install";
  EXPECT_EQ(CounterAdd(counter_, 0), installed) << "every installed override still runs";
}

TEST_F(CallsTest, AnOverrideOfAnImportMayStandInAnEmptySlot) {
  Override<&NotBuiltYet>([](auto original, int32_t x) {
    EXPECT_FALSE(original.available());
    EXPECT_EQ(original.address(), NotBuiltYet.address());
    return x * 2;
  });
  EXPECT_EQ(NotBuiltYet(21), 42);
  Override<&NotBuiltYet>([](auto original, int32_t x) {
    EXPECT_TRUE(original.available());
    return original(x) + 1;
  });
  EXPECT_EQ(NotBuiltYet(21), 43);
}

TEST_F(CallsTest, TypedCallsTakeTheNativeEntryOnlyWhenTheShapesMatch) {
  constexpr uint64_t kUntouched = 0x5EED;
  ctx_.r[3] = kUntouched;
  ctx_.lr = 0x82000004;
  counter_->value = 40;
  // Same shape as the declaration (unsigned where signed is declared is still an integer): the native
  // entry runs and the register file is not used.
  EXPECT_EQ(CallIndirect<int32_t>(VirtualGet.address(), counter_.address(), 2u), 42);
  EXPECT_EQ(ctx_.r[3], kUntouched);
  EXPECT_EQ(CallIndirectFrom<int32_t>({0x837F1048}, VirtualGet.address(), counter_, 2), 42);
  EXPECT_EQ(ctx_.r[3], kUntouched);
  // A different result kind: the register path, with the same effect on the title's side.
  CallIndirect<void>(CounterAdd.address(), counter_, 2);
  EXPECT_EQ(counter_->value.get(), 42);
  EXPECT_EQ(ctx_.r[3], 42u) << "the register path leaves the result in r3";
  EXPECT_EQ(ctx_.lr, 0x82000004u) << "lr, r1 and r2 are the caller's again";
  EXPECT_EQ(ctx_.r[1], kInitialR1);
  // Caller registers are seen by whatever the callee calls, so naming some takes the register path.
  ctx_.r[3] = kUntouched;
  ctx_.r[30] = 0x3030;
  EXPECT_EQ(CallIndirectFrom<int32_t>({0x837F1048, {{30, 7}}}, VirtualGet.address(), counter_, 2), 44);
  EXPECT_EQ(ctx_.r[3], 44u);
  EXPECT_EQ(ctx_.r[30], 0x3030u);
}

// Diagnostics name host code by the title function it belongs to.
TEST_F(CallsTest, HostCodeOfATitleFunctionNamesThatFunction) {
  FunctionTable& table = FunctionTable::Get();
  const TitleEntry& own = VirtualGet.entries();
  ASSERT_NE(own.native, nullptr);
  for (uintptr_t host : {reinterpret_cast<uintptr_t>(own.body), reinterpret_cast<uintptr_t>(own.entry),
                         reinterpret_cast<uintptr_t>(own.native)}) {
    EXPECT_EQ(table.FunctionAtHostCode(host), VirtualGet.address());
  }
  EXPECT_EQ(table.FunctionAtHostCode(reinterpret_cast<uintptr_t>(&CounterStepBody)), CounterStep.address());
  EXPECT_EQ(table.FunctionAtHostCode(reinterpret_cast<uintptr_t>(&g_trace)), 0u);
  EXPECT_EQ(table.FunctionName(VirtualGet.address()), "VirtualGet");

  // Registered without a name: named by its address.
  ASSERT_TRUE(table.Set(0x837F1F00, SumWithLocal.entries()));
  EXPECT_EQ(table.FunctionName(0x837F1F00), "sub_837F1F00");
  // One entry at two addresses belongs to neither.
  GuestFunc shared = [](PPCContext&, uint8_t*) {};
  ASSERT_TRUE(table.Set(0x837F1F04, shared));
  EXPECT_EQ(table.FunctionAtHostCode(reinterpret_cast<uintptr_t>(shared)), 0x837F1F04u);
  ASSERT_TRUE(table.Set(0x837F1F08, shared));
  EXPECT_EQ(table.FunctionAtHostCode(reinterpret_cast<uintptr_t>(shared)), 0u);

  table.Reset();
  EXPECT_EQ(table.FunctionAtHostCode(reinterpret_cast<uintptr_t>(own.body)), 0u);
}

TEST_F(CallsTest, CalleeSavedRegistersAreTheCalleesToKeep) {
  // A raw entry that does not keep r14 and f20 for its caller (the guest's calling convention says it must).
  constexpr uint32_t kCareless = 0x837F1020;
  FunctionTable::Get().Set(kCareless, [](PPCContext& ctx, uint8_t*) {
    ctx.r[14] = 0xBAD;
    ctx.f[20] = 1.5;
    ctx.lr = 0x1234;
    ctx.r[1] -= 0x100;
    ctx.r[3] = 7;
  });
  ctx_.lr = 0x82000008;
#ifdef REX_CHECK_CALLEE_SAVED
  // Checked builds name the offender.
  ExpectError("guest function 837F1020 (?) did not keep r14 for its caller: 0 became BAD");
  ExpectError("did not keep f20 for its caller");
#endif
  EXPECT_EQ(CallIndirect<int32_t>(kCareless), 7);
  EXPECT_EQ(ctx_.lr, 0x82000008u) << "lr, r1 and r2 are kept by the call itself";
  EXPECT_EQ(ctx_.r[1], kInitialR1);
}

TEST_F(CallsTest, GuestFrameGivesTitleCodeAnAddressableLocalRecord) {
  // Through the native entry (r3 stays as it was) the body reaches the guest stack as on the
  // register path: through the calling context.
  ctx_.r[3] = 0x5EED;
  EXPECT_EQ(CallIndirect<int32_t>(SumWithLocal.address(), 37), 42);
  EXPECT_EQ(ctx_.r[3], 0x5EEDu);
  EXPECT_EQ(ctx_.r[1], kInitialR1);
  EXPECT_EQ(CallIndirect<int32_t>(SumWithLocal.address(), 37, 0), 42) << "the register path";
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
  Override<&ReadScratch>([&seen_r1](auto original, GuestPtr<Counter> record, float scale) {
    EXPECT_EQ(&CallingContext(), &original.context()) << "title code the override calls works on its registers";
    seen_r1 = static_cast<uint32_t>(original.context().r[1]);
    // The callee writes its own frame and the caller's argument homes, as translated code does.
    for (uint32_t i = 0; i < 64; ++i) Store<uint32_t>(seen_r1 + 4 * i, 0xFFFFFFFF);
    original.context().r[14] = 0xBAD;
    return original(record, scale);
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
