#include "framework/graphics/color.h"

#include "rex/image.h"

namespace title::framework {

const rex::image::Data kColorWhite{kColorWhiteAddress, rex::image::Words({255, 255, 255, 255}), "Color::White"};

}  // namespace title::framework
