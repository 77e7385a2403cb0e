#include "rex/calls.h"

#include "rex/log.h"

namespace rex::detail {

#ifdef REX_CHECK_CALLEE_SAVED
void ReportCalleeSavedChange(uint32_t address, const CalleeSaved& before, const PPCContext& after) {
  std::string_view name = FunctionTable::Get().NameOf(address);
  for (int i = 0; i < 19; ++i) {
    if (before.gpr[i] != after.r[13 + i]) {
      RuntimeLog().error("guest function {:08X} ({}) did not keep r{} for its caller: {:X} became {:X}", address,
                         name.empty() ? "?" : name, 13 + i, before.gpr[i], after.r[13 + i]);
    }
  }
  for (int i = 0; i < 18; ++i) {
    if (std::memcmp(&before.fpr[i], &after.f[14 + i], sizeof(double)) != 0) {
      RuntimeLog().error("guest function {:08X} ({}) did not keep f{} for its caller: {} became {}", address,
                         name.empty() ? "?" : name, 14 + i, before.fpr[i], after.f[14 + i]);
    }
  }
}
#endif

}  // namespace rex::detail
