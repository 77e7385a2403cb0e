// Vesk: the program. For now it sets up the guest core and the title's function table, then exits.
#include <spdlog/sinks/stdout_color_sinks.h>

#include "generated/function_table.h"
#include "rex/function_table.h"
#include "rex/log.h"
#include "rex/memory.h"

int main() {
  rex::AddLogSink(std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
  auto* core = rex::RegisterLogCategory("core");
  core->info("vesk-console-edition starting");
  rex::GuestMemory::InstallFaultHandler();
  auto table = generated::TitleFunctionTable();
  rex::FunctionTable::Get().Install(table);
  core->info("Vesk guest function table holds {} title functions", table.size());
  return 0;
}
