// Fuzzes the game package reader and the disc image walk with arbitrary bytes: both must refuse
// damaged input with their failure, never crash or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <span>
#include <sstream>
#include <string>

#include "import_dialog/game_package.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  try {
    vesk::ReadPackageEntries(bytes);
  } catch (const vesk::PackageFailure&) {
  }
  try {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    vesk::ReadDiscPackage(in);
  } catch (const vesk::PackageFailure&) {
  }
  return 0;
}
