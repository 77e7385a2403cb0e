#include "rex/calls.h"

#include "rex/log.h"

namespace rex::detail {

PPCContext& CallingContext() {
  if (PPCContext* active = ActiveContext()) return *active;
  // Title code running outside any guest call (a host thread in tests): a context of the thread's
  // own with no guest stack. Calls that need stack memory fault on the null guard.
  thread_local PPCContext own{};
  return own;
}

}  // namespace rex::detail
