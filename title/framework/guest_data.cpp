#include "framework/guest_data.h"

#include <cstring>

#include "rex/crt.h"
#include "rex/memory.h"

namespace title {

uint32_t PlaceGuestVtable(std::initializer_list<uint32_t> slots) {
  uint32_t table = rex::crt::OperatorNew(static_cast<uint32_t>(4 * slots.size()));
  uint32_t at = table;
  for (uint32_t slot : slots) {
    rex::Store<uint32_t>(at, slot);
    at += 4;
  }
  return table;
}

uint32_t PlaceGuestText(std::string_view text) {
  uint32_t address = rex::crt::OperatorNew(static_cast<uint32_t>(text.size() + 1));
  std::memcpy(rex::GuestToHost(address), text.data(), text.size());
  rex::GuestToHost(address)[text.size()] = 0;
  return address;
}

}  // namespace title
