#include "rex/ppc_context.h"

namespace rex {
namespace {
thread_local PPCContext* t_active_context = nullptr;
}  // namespace

PPCContext* ActiveContext() { return t_active_context; }
void SetActiveContext(PPCContext* context) { t_active_context = context; }

}  // namespace rex
