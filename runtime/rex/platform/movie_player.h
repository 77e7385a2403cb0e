// The platform video player's entry points linked into the title image.
#pragma once

#include <cstdint>

#include "rex/gfx/device.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace rex::platform {

// The video runtime's records: title code passes them on and never reads them.
struct MoviePlayerParameters;
struct MoviePlayer;

// The status a render call answers once the movie has ended.
inline constexpr uint32_t kMovieEnded = 0x16660026;

// (device, parameters, out player) -> status; negative = the player could not be created. On success
// the new player is written to the out word.
TITLE_IMPORT(0x822DB228, int32_t, MoviePlayerCreate,
             (GuestPtr<gfx::Device> device, GuestPtr<MoviePlayerParameters> parameters,
              GuestPtr<GuestPtr<MoviePlayer>> out_player));
// (player, 0, 0) -> status: 0 while frames follow, kMovieEnded at the end, negative on failure.
TITLE_IMPORT(0x822DAC58, int32_t, MoviePlayerRenderNextFrame,
             (GuestPtr<MoviePlayer> player, uint32_t flags, uint32_t reserved));

}  // namespace rex::platform
