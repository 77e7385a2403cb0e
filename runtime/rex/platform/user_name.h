// The name of the user running the program, as the system knows it.
#pragma once

#include <optional>
#include <string>

namespace rex::platform {

// The login name of the process's user (the password database, else $USER); none when neither gives
// a name.
std::optional<std::string> SystemUserName();

}  // namespace rex::platform
