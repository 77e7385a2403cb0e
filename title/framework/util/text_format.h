// The framework's text formatters.
#pragma once

#include <cstdint>

#include "rex/containers/string.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace title::framework {

using rex::GuestPtr;

// printf-style formatting of a wide format into a new wide string built at result (the caller
// destroys it); the application base passes up to three integers.
TITLE_IMPORT(0x82495C10, void, WStrFormat,
             (GuestPtr<rex::stl::StlWString> result, GuestPtr<char16_t> format, int32_t first, int32_t second,
              int32_t third));
// The number with the digit-group separator between groups of three digits.
TITLE_IMPORT(0x824959F0, rex::stl::StlWString, CommaSeparate, (int32_t value));

}  // namespace title::framework
