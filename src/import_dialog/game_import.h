// The first-run import: reads the chosen package or disc image, recognises the supported game
// version by its required files and copies every folder and file of the package into the game
// folder. The copy is staged in a hidden folder inside the game folder and moved into place at the
// end, with `default.xex` last; a failed import leaves the game folder as it was.
#pragma once

#include <array>
#include <filesystem>
#include <string>

#include "import_dialog/game_package.h"
#include "import_dialog/import_data.h"

namespace vesk {

struct ImportResult {
  bool success = false;
  std::string message;  // the user-facing failure text; empty on success
};

// What the package holds of the required files.
struct RequiredDigests {
  // Lowercase hexadecimal SHA-256 of each required file, in table order; empty while not seen.
  std::array<std::string, 3> sha256;
  // Whether the executable image (row 0) starts with its header's magic.
  bool executable_header = false;
};

// Hashes the entry into its row when it is one of the required files at the package root.
void HashRequiredFile(const PackageEntry& entry, RequiredDigests& digests,
                      const RequiredFileTable& required, BcryptHash& sha256);

// Returns when the required files are those of the supported version; throws PackageFailure
// otherwise. A row with an expected digest must match it; a row without one must be present, and
// the executable image must start with its header.
void CheckRequiredDigests(const RequiredDigests& digests, const RequiredFileTable& required);

// Imports the package into the game folder, accepting the version that `required` describes.
// Never throws: every failure is a result with success false and the text to show.
ImportResult ImportGamePackage(const std::filesystem::path& package_path,
                               const std::filesystem::path& game_folder,
                               const RequiredFileTable& required);

}  // namespace vesk
