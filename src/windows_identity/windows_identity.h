// Who plays: player 1 carries the system user's name; once two local players have been started, user
// index 1 is a second player signed in locally, derived from player 1 at every call (its user id
// differs in the lowest bit, its name is "Player 2").
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "rex/platform/users.h"

namespace vesk {

// The longest name that fits the 16-byte name field with its terminator.
inline constexpr size_t kMaxPlayerNameBytes = rex::platform::kMaxProfileNameBytes;

// Player 1's name from the system user name: cut to 15 bytes without splitting a UTF-8 character;
// "Player" when there is no name or nothing is left.
std::string PlayerNameFromUserName(const std::optional<std::string>& user_name);
// The name, computed once per process from the system user.
const std::string& LocalPlayerName();

// Installs the overrides of the three user-identity calls; local_players_started is read at every call.
bool InstallLocalIdentity(bool (*local_players_started)());

}  // namespace vesk
