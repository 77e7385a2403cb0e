// Case-insensitive search in narrow texts, URL form encoding, questions to the file registry, a file's
// modification time, and the framework's routines with fixed answers.
#pragma once

#include <cstdint>

#include "framework/images/file_registry.h"
#include "rex/containers/string.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace title::framework {

using rex::be;
using rex::GuestPtr;
using rex::stl::StlString;

// Index of the first place pattern occurs in text ignoring the case of A..Z, or -1 (also for an empty
// text).
TITLE_FUNCTION_AUTO(int32_t, StrFindNoCase, (GuestPtr<char> text, GuestPtr<char> pattern));
// Whether text begins with prefix ignoring case, looking at no more than maxCount characters.
TITLE_FUNCTION_AUTO(bool, StrStartsWithNoCase, (GuestPtr<char> text, GuestPtr<char> prefix, int32_t maxCount));
// Space becomes "+"; tab, line feed, carriage return, "%", "&", "+" and "?" become "%" and two hex digits.
TITLE_FUNCTION_AUTO(StlString, UrlEncode, (GuestPtr<StlString> text));

TITLE_FUNCTION_AUTO(GuestPtr<FileRegistry>, GetFileRegistry, ());
// The registry's FindFile; false without a registry.
TITLE_FUNCTION_AUTO(bool, FindRegisteredFile,
                    (GuestPtr<char> name, GuestPtr<GuestPtr<uint8_t>> data, GuestPtr<be<uint32_t>> size));
TITLE_FUNCTION(0x82494748, bool, FileExistsInRegistry, (GuestPtr<StlString> name));
inline constexpr const auto& IsRegisteredFile = FileExistsInRegistry;
// Seconds since 1970-01-01 UTC of the file's last write (low 32 bits), or 0 when it cannot be found.
TITLE_FUNCTION_AUTO(int32_t, GetFileModifiedTime, (GuestPtr<StlString> path));

TITLE_FUNCTION_AUTO(bool, ReturnTrueA, ());
TITLE_FUNCTION_AUTO(bool, ReturnTrueB, ());
TITLE_FUNCTION_AUTO(bool, ReturnTrueC, ());
TITLE_FUNCTION_AUTO(void, NoOpE, ());
TITLE_FUNCTION_AUTO(void, NoOpF, ());
TITLE_FUNCTION_AUTO(void, NoOpG, ());
TITLE_FUNCTION_AUTO(void, NoOpH, ());

}  // namespace title::framework
