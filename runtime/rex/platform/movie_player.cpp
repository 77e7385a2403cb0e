// The video player without a decoder: players are records in the system heap with their state on the
// host; frames (tests only) are black fills of the back buffer through the device's back end.
#include "rex/platform/movie_player.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "rex/gfx/runtime_state.h"
#include "rex/heaps/physical_heap.h"
#include "rex/log.h"

namespace rex::platform {
namespace {

// The guest record of a player: only its address means anything.
inline constexpr uint32_t kPlayerRecordSize = 16;

struct Rectangle {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

struct Player {
  uint32_t device = 0;
  bool whole_buffer = true;  // no rectangle set yet
  Rectangle rectangle;
  uint32_t frames_left = 0;
};

struct Players {
  std::mutex mutex;
  std::map<uint32_t, Player> live;  // by record address
  uint32_t test_frames = 0;
};

Players& State() {
  static Players players;
  return players;
}

// The part of the view inside the rectangle (empty when they do not meet).
gfx::ImageView Crop(const gfx::ImageView& view, const Rectangle& r) {
  const int64_t left = std::clamp<int64_t>(r.left, 0, view.width);
  const int64_t right = std::clamp<int64_t>(r.right, 0, view.width);
  const int64_t top = std::clamp<int64_t>(r.top, 0, view.height);
  const int64_t bottom = std::clamp<int64_t>(r.bottom, 0, view.height);
  if (left >= right || top >= bottom) return {};
  gfx::ImageView part = view;
  part.texels = view.texels + top * view.pitch + left * 4;
  part.width = static_cast<uint32_t>(right - left);
  part.height = static_cast<uint32_t>(bottom - top);
  return part;
}

// One frame: the player's rectangle of the back buffer filled with opaque black.
void DrawBlackFrame(const Player& player) {
  gfx::detail::RuntimeState& runtime = gfx::detail::State();
  std::lock_guard lock(runtime.mutex);
  const GuestPtr<gfx::Device> device(player.device);
  gfx::Backend* backend = device ? gfx::BackendOf(device) : nullptr;
  if (!backend) {
    RuntimeLog().error("MoviePlayerRenderNextFrame: {:08X} is not a live device: the frame is not drawn",
                       player.device);
    return;
  }
  const gfx::ImageView buffer = gfx::detail::ViewOf(device->back_buffer.address());
  if (buffer.empty() || buffer.format != gfx::PixelFormat::kArgb8888) return;
  const Rectangle whole{0, 0, static_cast<int32_t>(buffer.width), static_cast<int32_t>(buffer.height)};
  gfx::ClearRequest request;
  request.colour = Crop(buffer, player.whole_buffer ? whole : player.rectangle);
  if (request.colour.empty()) return;
  request.flags = gfx::kClearColour;
  request.colour_value = gfx::Float4{0.0f, 0.0f, 0.0f, 1.0f};
  backend->Clear(request);
}

}  // namespace

int32_t MoviePlayerCreateBody(GuestPtr<gfx::Device> device, GuestPtr<audio::AudioEngine>,
                              GuestPtr<MoviePlayerParameters> parameters, GuestPtr<GuestPtr<MoviePlayer>> out_player) {
  if (!parameters || !out_player) {
    RuntimeLog().error("MoviePlayerCreate: no {}", parameters ? "out word" : "parameters");
    return kMovieInvalidArgument;
  }
  const uint32_t record = SystemHeapAlloc(kPlayerRecordSize);
  if (record == 0) {
    RuntimeLog().error("MoviePlayerCreate: no memory for the player");
    return kMovieOutOfMemory;
  }
  std::memset(GuestBase() + record, 0, kPlayerRecordSize);
  {
    Players& players = State();
    std::lock_guard lock(players.mutex);
    players.live[record] = Player{device.address(), true, {}, players.test_frames};
  }
  *out_player = GuestPtr<MoviePlayer>(record);
  return kMovieOk;
}
TITLE_ENTRY(MoviePlayerCreate);

int32_t MoviePlayerSetRectangleBody(GuestPtr<MoviePlayer> player, GuestPtr<MovieRectangle> rectangle) {
  Players& players = State();
  std::lock_guard lock(players.mutex);
  auto it = players.live.find(player.address());
  if (it == players.live.end() || !rectangle) {
    RuntimeLog().error("MoviePlayerSetRectangle: {}", rectangle ? fmt::format("{:08X} is not a player", player.address())
                                                                : std::string("no rectangle"));
    return kMovieInvalidArgument;
  }
  it->second.whole_buffer = false;
  it->second.rectangle = Rectangle{rectangle->left.get(), rectangle->top.get(), rectangle->right.get(),
                                   rectangle->bottom.get()};
  return kMovieOk;
}
TITLE_ENTRY(MoviePlayerSetRectangle);

int32_t MoviePlayerRenderNextFrameBody(GuestPtr<MoviePlayer> player, uint32_t, uint32_t) {
  Player frame;
  {
    Players& players = State();
    std::lock_guard lock(players.mutex);
    auto it = players.live.find(player.address());
    if (it == players.live.end()) {
      RuntimeLog().error("MoviePlayerRenderNextFrame: {:08X} is not a player", player.address());
      return kMovieInvalidArgument;
    }
    if (it->second.frames_left == 0) return static_cast<int32_t>(kMovieEnded);
    --it->second.frames_left;
    frame = it->second;
  }
  DrawBlackFrame(frame);
  return kMovieOk;
}
TITLE_ENTRY(MoviePlayerRenderNextFrame);

void MoviePlayerReleaseBody(GuestPtr<MoviePlayer> player) {
  {
    Players& players = State();
    std::lock_guard lock(players.mutex);
    if (players.live.erase(player.address()) == 0) {
      RuntimeLog().warn("MoviePlayerRelease: {:08X} is not a player (released already?): nothing to do",
                        player.address());
      return;
    }
  }
  SystemHeapFree(player.address());
}
TITLE_ENTRY(MoviePlayerRelease);

void SetMovieFramesForTesting(uint32_t frames) {
  Players& players = State();
  std::lock_guard lock(players.mutex);
  players.test_frames = frames;
}

void ResetMoviePlayers() {
  Players& players = State();
  std::lock_guard lock(players.mutex);
  players.live.clear();
  players.test_frames = 0;
}

void XGetVideoModeBody(GuestPtr<VideoMode> mode) {
  if (!mode) {
    RuntimeLog().error("XGetVideoMode: no record to fill in");
    return;
  }
  std::memset(mode.get(), 0, sizeof(VideoMode));
  mode->display_width = 1280;
  mode->display_height = 720;
  mode->wide_screen = 1;
  mode->high_definition = 1;
}
TITLE_ENTRY(XGetVideoMode);

}  // namespace rex::platform
