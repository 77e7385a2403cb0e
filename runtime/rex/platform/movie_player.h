// The platform video player's entry points linked into the title image, and the console's video mode.
//
// There is no video decoder: a player plays no frames, so its first render reports the end of the
// movie. Tests can give players a number of frames (SetMovieFramesForTesting); each of those renders
// fills the player's rectangle of the device's back buffer with opaque black through the device's back
// end and reports that frames follow.
#pragma once

#include <cstdint>

#include "rex/audio/audio_engine.h"
#include "rex/gfx/device.h"
#include "rex/layout.h"
#include "rex/memory.h"
#include "rex/title_function.h"

namespace rex::platform {

// The player: a guest record that title code passes on and never reads.
struct MoviePlayer;

// What a player plays: the movie read whole into memory. Only these fields are set by the title; the
// rest stay zero.
struct MoviePlayerParameters {
  be<uint32_t> source_kind;  // kMovieSourceMemory
  Pad<28> pad_4;
  be<uint32_t> buffer;       // the movie's bytes
  be<uint32_t> size;         // the movie's true byte size
  Pad<32> pad_40;
};
GUEST_FIELD(MoviePlayerParameters, source_kind, 0);
GUEST_FIELD(MoviePlayerParameters, buffer, 32);
GUEST_FIELD(MoviePlayerParameters, size, 36);
GUEST_SIZE(MoviePlayerParameters, 72);

inline constexpr uint32_t kMovieSourceMemory = 3;

// Where on the back buffer a player's frames go, in pixels; right and bottom are exclusive. Any edge
// may lie off the buffer (a left edge of -162 centres a wider picture on a 960-pixel screen).
struct MovieRectangle {
  be<int32_t> left;
  be<int32_t> top;
  be<int32_t> right;
  be<int32_t> bottom;
};
GUEST_FIELD(MovieRectangle, left, 0);
GUEST_FIELD(MovieRectangle, top, 4);
GUEST_FIELD(MovieRectangle, right, 8);
GUEST_FIELD(MovieRectangle, bottom, 12);
GUEST_SIZE(MovieRectangle, 16);

// The status a render call answers once the movie has ended, and every call after that.
inline constexpr uint32_t kMovieEnded = 0x16660026;
// A render that drew a frame, with more to come; and a successful create or rectangle change.
inline constexpr int32_t kMovieOk = 0;
// No parameters, no out word, no rectangle, or a player that does not exist (never made, or released).
inline constexpr int32_t kMovieInvalidArgument = static_cast<int32_t>(0x80070057);
// No guest memory left for the player's record.
inline constexpr int32_t kMovieOutOfMemory = static_cast<int32_t>(0x8007000E);

// (device, audio engine, parameters, out player) -> status; negative = no player was made and nothing is
// written to the out word. The player draws on the device's back buffer; the audio engine is not used.
TITLE_FUNCTION(0x822DB228, int32_t, MoviePlayerCreate,
               (GuestPtr<gfx::Device> device, GuestPtr<audio::AudioEngine> audio_engine,
                GuestPtr<MoviePlayerParameters> parameters, GuestPtr<GuestPtr<MoviePlayer>> out_player));
// (player, rectangle) -> status: the rectangle is copied (until then the whole back buffer is used).
TITLE_FUNCTION(0x822DAC68, int32_t, MoviePlayerSetRectangle,
               (GuestPtr<MoviePlayer> player, GuestPtr<MovieRectangle> rectangle));
// (player, 0, 0) -> status: 0 while frames follow, kMovieEnded at the end and after it, negative for a
// player that does not exist.
TITLE_FUNCTION(0x822DAC58, int32_t, MoviePlayerRenderNextFrame,
               (GuestPtr<MoviePlayer> player, uint32_t flags, uint32_t reserved));
// Ends a player and frees its record. Releasing what is not a live player is logged and changes nothing.
TITLE_FUNCTION(0x822DAC48, void, MoviePlayerRelease, (GuestPtr<MoviePlayer> player));

// Players created from now on play this many black frames before their end (0 unless set).
void SetMovieFramesForTesting(uint32_t frames);
// Forgets every player and the frame count (tests).
void ResetMoviePlayers();

// The console's video mode, as XGetVideoMode fills it in. Title code keeps one on its stack: the size
// is part of the interface.
struct VideoMode {
  be<uint32_t> display_width;
  be<uint32_t> display_height;
  Pad<4> pad_8;
  be<uint32_t> wide_screen;      // 1: a 16:9 display
  be<uint32_t> high_definition;  // 1: a high-definition display
  Pad<28> pad_20;
};
GUEST_FIELD(VideoMode, display_width, 0);
GUEST_FIELD(VideoMode, display_height, 4);
GUEST_FIELD(VideoMode, wide_screen, 12);
GUEST_FIELD(VideoMode, high_definition, 16);
GUEST_SIZE(VideoMode, 48);

// Fills the record: 1280 × 720, wide-screen and high-definition, every other byte zero. A null record
// is logged and nothing is written.
TITLE_FUNCTION_AUTO(void, XGetVideoMode, (GuestPtr<VideoMode> mode));

}  // namespace rex::platform
