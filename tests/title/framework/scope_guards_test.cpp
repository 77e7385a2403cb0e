#include "framework/util/scope_guards.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "framework_test_support.h"
#include "rex/crt.h"
#include "rex/override.h"
#include "rex/ppc_context.h"

namespace title::framework::test {
namespace {

using rex::kernel::CriticalSection;

class ScopeGuardsTest : public FrameworkTest {};

TEST_F(ScopeGuardsTest, ACriticalSectionIsLeftOnEveryWayOut) {
  const rex::GuestPtr<CriticalSection> section(rex::crt::OperatorNew(sizeof(CriticalSection)));
  rex::kernel::RtlInitializeCriticalSection(section);
  {
    const ScopedCriticalSection lock(section);
    EXPECT_EQ(section->lock_count, 0);
    EXPECT_EQ(section->recursion_count, 1);
  }
  EXPECT_EQ(section->lock_count, -1);
  EXPECT_THROW(
      {
        const ScopedCriticalSection lock(section);
        throw std::runtime_error("unwinding");
      },
      std::runtime_error);
  EXPECT_EQ(section->lock_count, -1);
  EXPECT_EQ(section->owning_thread, 0u);
  // No section: nothing is entered or left.
  { const ScopedCriticalSection none(nullptr); }
}

TEST_F(ScopeGuardsTest, ACounterReleaseRaisesTheCounterAgainOnEveryWayOut) {
  std::vector<uint32_t> steps;
  rex::InstallOverride(
      AppCounterStep.address(),
      [&](rex::PPCContext& ctx, uint8_t*, const rex::Original&) { steps.push_back(static_cast<uint32_t>(ctx.r[3])); },
      "counter step");
  { const ScopedCounterRelease release; }
  EXPECT_THROW(
      {
        const ScopedCounterRelease release;
        throw std::runtime_error("unwinding");
      },
      std::runtime_error);
  EXPECT_EQ(steps, (std::vector<uint32_t>{0, 0}));  // 0: up by one
}

}  // namespace
}  // namespace title::framework::test
