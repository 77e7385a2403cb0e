#include "rex/ppc_context.h"

namespace rex::detail {

PPCContext& OwnContext() {
  thread_local PPCContext own{};
  return own;
}

}  // namespace rex::detail
