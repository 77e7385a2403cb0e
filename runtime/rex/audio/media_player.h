// The system media player's status, which tells whether the user's own music plays. The user never plays
// music of their own through this program, so the title keeps control of its music.
#pragma once

#include <cstdint>

#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace rex::audio {

inline constexpr int32_t kMediaPlayerInvalidArgument = static_cast<int32_t>(0x80070057);

// The player's answer: both words 0 while the title controls the music.
struct MediaPlayerState {
  be<uint32_t> user_playback;   // nonzero while the user's music plays
  be<uint32_t> user_control;    // nonzero while the user holds control of playback
};
GUEST_SIZE(MediaPlayerState, 8);

// (out state) -> 0 with both words 0.
TITLE_FUNCTION_AUTO(int32_t, MediaPlayerGetState, (GuestPtr<MediaPlayerState> out_state));
// (out flag) -> 0 with the flag 1: the title may play its own music.
TITLE_FUNCTION_AUTO(int32_t, MediaPlayerTitleHasControl, (GuestPtr<be<uint32_t>> out_has_control));

}  // namespace rex::audio
