#include "rex/crt/exit.h"

#include <exception>

#include "rex/kernel/object.h"
#include "rex/log.h"
#include "rex/platform/system.h"
#include "rex/startup/startup.h"

namespace rex::crt {

void ExitBody(int32_t status) {
  RuntimeLog().info("The title exits with status {}; the program ends", status);
  // An exit function that throws is logged and the rest of the list still runs: each function leaves
  // the list before it is called, so running it again goes on after the one that failed.
  for (;;) {
    try {
      startup::RunExitList();
      break;
    } catch (const kernel::GuestThreadTerminated&) {
      throw;
    } catch (const std::exception& error) {
      RuntimeLog().error("an exit function failed: {}", error.what());
    } catch (...) {
      RuntimeLog().error("an exit function failed");
    }
  }
  platform::LeaveTitle();
}
TITLE_ENTRY(Exit);

}  // namespace rex::crt
