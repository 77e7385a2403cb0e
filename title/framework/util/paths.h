// The framework's path and folder helpers. Paths are narrow; "\" and "/" both separate components, and
// the helpers change one into the other only where they say so.
#pragma once

#include <cstdint>

#include "rex/containers/string.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace title::framework {

using rex::GuestPtr;
using rex::stl::StlString;

// A copy of the base folder that relative paths are put under (initially the title's writable device).
TITLE_FUNCTION_AUTO(StlString, GetFixedPathString, ());
// Start-up initialiser: the base folder at its initial text.
TITLE_FUNCTION_AUTO(void, InitBaseFolder, ());
// Replaces the base folder; a "\" is appended to a non-empty path that does not end in a separator.
TITLE_FUNCTION_AUTO(void, SetBaseFolder, (GuestPtr<StlString> path));

// The part after the last separator; with noExtension also without a final extension.
TITLE_FUNCTION_AUTO(StlString, ExtractFileName, (GuestPtr<StlString> path, bool noExtension));
// The part before the last separator (with it when withSeparator is set); empty without a separator.
TITLE_FUNCTION_AUTO(StlString, ExtractDirectory, (GuestPtr<StlString> path, bool withSeparator));
// Without one trailing separator.
TITLE_FUNCTION_AUTO(StlString, StripTrailingSeparator, (GuestPtr<StlString> path));
// With a separator at the end ("\" when backslash is set, "/" otherwise); empty stays empty.
TITLE_FUNCTION_AUTO(StlString, EnsureTrailingSeparator, (GuestPtr<StlString> path, bool backslash));

// Creates the folder and every folder above it that the path names; failures are not reported.
TITLE_FUNCTION_AUTO(void, MakeDirectoryPath, (GuestPtr<StlString> path));
// Deletes the folder with everything in it; true when everything was removed. Only folders on the
// title's writable device are deleted; links inside are removed themselves, never followed, and a path
// that is a link is refused. A failure does not stop the walk.
TITLE_FUNCTION_AUTO(bool, DeleteDirectoryTree, (GuestPtr<StlString> path));

// Resolves the leading "." and ".." components of relPath against the folder base; a path with a drive
// comes back unchanged; the result's separators are all "\" when either path holds one, "/" otherwise.
TITLE_FUNCTION_AUTO(StlString, ResolveRelativePath, (GuestPtr<StlString> relPath, GuestPtr<StlString> base));
TITLE_FUNCTION_AUTO(StlString, ResolveRelativePathNoBase, (GuestPtr<StlString> relPath));
// The path made absolute against the current folder (paths without a device are on the game device).
TITLE_FUNCTION_AUTO(StlString, GetFullPath, (GuestPtr<StlString> path));

}  // namespace title::framework
