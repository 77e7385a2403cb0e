// Log lines whose format does not fit their arguments must not compile, one per CASE; with no CASE the
// file compiles (see tests/runtime/CMakeLists.txt).
#include "rex/log.h"

void LogSomething(rex::Logger log, int count) {
  log.info("{} lines, {:08X}", count, 0xBEEFu);
#ifdef CASE_MISSING_ARGUMENT
  log.warn("{} of {}", count);
#endif
#ifdef CASE_WRONG_TYPE
  log.error("{:d}", "text");
#endif
#ifdef CASE_BAD_FORMAT
  log.debug("{:q}", count);
#endif
}
