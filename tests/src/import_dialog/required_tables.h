// Tables of required game files for the import's tests.
#pragma once

#include <array>
#include <string>

#include "import_dialog/import_data.h"

namespace vesk::test {

// The three required files, expecting the given digests.
inline RequiredFileTable TableWithDigests(const std::array<std::string, 3>& digests) {
  RequiredFileTable table;
  for (std::size_t row = 0; row < table.size(); ++row) {
    table[row] = {std::string(kRequiredFileNames[row]), digests[row]};
  }
  return table;
}

// A version that no fixture is: every digest is one that no test content has.
inline RequiredFileTable OtherVersionTable() {
  return TableWithDigests({std::string(64, '1'), std::string(64, '2'), std::string(64, '3')});
}

}  // namespace vesk::test
