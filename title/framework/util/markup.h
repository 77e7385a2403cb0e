// Markup entities and placeholder expansion. Each returns a new string and leaves its arguments as they
// are.
#pragma once

#include <cstdint>

#include "rex/containers/map.h"
#include "rex/containers/string.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace title::framework {

using rex::GuestPtr;
using rex::stl::StlString;
using rex::stl::StlWString;

// "&name;" of lt, amp, gt, quot, apos and the space and line-feed names becomes its character; an
// unknown name leaves a lone "&"; an "&" without a later ";" stays. One pass.
TITLE_FUNCTION_AUTO(StlString, DecodeXmlEntities, (GuestPtr<StlString> text));
TITLE_FUNCTION_AUTO(StlWString, DecodeXmlEntitiesW, (GuestPtr<StlWString> text));
// The reverse: the five reserved characters as references, a line feed as the line-break text, and the
// second and further spaces of a run as the non-breaking-space text.
TITLE_FUNCTION_AUTO(StlString, EncodeXmlEntities, (GuestPtr<StlString> text));
TITLE_FUNCTION_AUTO(StlWString, EncodeXmlEntitiesW, (GuestPtr<StlWString> text));

// The placeholders of a template: each "%key%" becomes the key's value (nothing for a missing key),
// and the search starts again from the front, so a value may bring new placeholders; a lone "%" stays.
// At most data::kMaxPlaceholderReplacements replacements are made, so values that bring back their own
// placeholder cannot run forever.
using PlaceholderMap = rex::stl::GuestMap<StlString, StlString>;
TITLE_FUNCTION_AUTO(StlString, ExpandPercentKeys, (GuestPtr<StlString> text, GuestPtr<PlaceholderMap> values));

}  // namespace title::framework
