#include "rex/title_main.h"

#include "rex/calls.h"
#include "rex/kernel/object.h"
#include "rex/kernel/sync.h"
#include "rex/kernel/thread.h"
#include "rex/log.h"
#include "rex/startup/startup.h"

namespace rex {
namespace {

// Runs the exit list when main returns or when an initialiser or main throws: what was built is
// torn down in reverse either way.
class ExitListGuard {
 public:
  ~ExitListGuard() { startup::RunExitList(); }
};

}  // namespace

int32_t TitleMainThreadBody(uint32_t program_main) {
  ExitListGuard exit_list;
  startup::RunInitialisers();
  return CallIndirect<int32_t>(program_main);
}
TITLE_ENTRY(TitleMainThread);

int32_t EmptyProgramMainBody() {
  RuntimeLog().info("Title main: empty entry");
  return 0;
}
TITLE_ENTRY(EmptyProgramMain);

uint32_t CreateTitleMainThread(uint32_t program_main, uint32_t stack_size) {
  uint32_t handle =
      kernel::CreateGuestThread(TitleMainThread.address(), program_main, stack_size, kernel::kCreateSuspended);
  if (handle == 0) RuntimeLog().error("the title's main thread could not be created");
  return handle;
}

uint32_t RunTitleMainThread(uint32_t program_main, uint32_t stack_size) {
  uint32_t handle = CreateTitleMainThread(program_main, stack_size);
  if (handle == 0) return 0xFFFFFFFF;
  kernel::ResumeThread(handle);
  uint32_t handles[] = {handle};
  kernel::WaitForObjects(handles, false, 0xFFFFFFFF);
  kernel::ThreadInfo info;
  uint32_t exit_code = kernel::QueryThread(handle, &info) ? info.exit_code : 0xFFFFFFFF;
  kernel::CloseHandle(handle);
  return exit_code;
}

}  // namespace rex
