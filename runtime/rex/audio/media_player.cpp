#include "rex/audio/media_player.h"

#include "rex/log.h"

namespace rex::audio {

int32_t MediaPlayerGetStateBody(GuestPtr<MediaPlayerState> out_state) {
  if (!out_state) {
    RuntimeLog().error("MediaPlayerGetState: no place for the answer");
    return kMediaPlayerInvalidArgument;
  }
  out_state->user_playback = 0u;
  out_state->user_control = 0u;
  return 0;
}
TITLE_ENTRY(MediaPlayerGetState);

int32_t MediaPlayerTitleHasControlBody(GuestPtr<be<uint32_t>> out_has_control) {
  if (!out_has_control) {
    RuntimeLog().error("MediaPlayerTitleHasControl: no place for the answer");
    return kMediaPlayerInvalidArgument;
  }
  *out_has_control = 1u;
  return 0;
}
TITLE_ENTRY(MediaPlayerTitleHasControl);

}  // namespace rex::audio
