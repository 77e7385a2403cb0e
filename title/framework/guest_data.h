// Guest data of the framework components that has no fixed address yet (class vtables, constant
// texts, process-wide objects): placed in C-runtime heap memory by the components' install
// functions, through this one helper.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace title {

// A guest vtable: the given function addresses in slot order.
uint32_t PlaceGuestVtable(std::initializer_list<uint32_t> slots);
// A NUL-terminated guest copy of a constant text.
uint32_t PlaceGuestText(std::string_view text);

}  // namespace title
