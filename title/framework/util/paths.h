// The framework's path and folder helpers.
#pragma once

#include <cstdint>

#include "rex/containers/string.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace title::framework {

using rex::GuestPtr;

// The base folder that relative paths are put under.
TITLE_IMPORT(0x837FE674, rex::stl::StlString, GetFixedPathString, ());
// The folder part of a path without its trailing separator.
TITLE_IMPORT(0x837FEA50, rex::stl::StlString, ExtractDirectory, (GuestPtr<rex::stl::StlString> path));
// Makes every missing folder of a path.
TITLE_IMPORT(0x837FEA54, uint32_t, MakeDirectoryPath, (GuestPtr<rex::stl::StlString> path));
// Deletes a folder with everything in it.
TITLE_IMPORT(0x837FE43C, void, DeleteDirectoryTree, (GuestPtr<rex::stl::StlString> path));

}  // namespace title::framework
