#include "rex/platform/user_name.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace rex::platform {

std::optional<std::string> SystemUserName() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name &&
      found->pw_name[0]) {
    return std::string(found->pw_name);
  }
  if (const char* user = std::getenv("USER"); user && user[0]) return std::string(user);
  return std::nullopt;
}

}  // namespace rex::platform
