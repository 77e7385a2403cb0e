// The properties document parser: it stores what it parses through the application's property
// setters. The layout is the class's; see kPropertiesParserAllocationSize.
#pragma once

#include <cstdint>

#include "framework/images/byte_buffer.h"
#include "rex/containers/string.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace title::app {
struct AppBase;
}

namespace title::framework {

using rex::GuestPtr;

struct PropertiesParser;

// The bytes the application base allocates for a parser (the owner settles them with the layout).
inline constexpr uint32_t kPropertiesParserAllocationSize = 256;

TITLE_IMPORT(0x837FEA60, GuestPtr<PropertiesParser>, PropertiesParserConstruct,
             (GuestPtr<PropertiesParser> parser, GuestPtr<app::AppBase> app));
TITLE_IMPORT(0x837FEA64, void, PropertiesParserDestruct, (GuestPtr<PropertiesParser> parser));
// Whether the buffer's document was parsed.
TITLE_IMPORT(0x837FEA68, uint32_t, PropertiesParserParseBuffer,
             (GuestPtr<PropertiesParser> parser, GuestPtr<ByteBuffer> buffer));
TITLE_IMPORT(0x837FEA6C, rex::stl::StlWString, PropertiesParserGetErrorText, (GuestPtr<PropertiesParser> parser));

}  // namespace title::framework
