// The video player without a decoder: the end status, the black test frames in the player's rectangle
// of the back buffer, bad players and arguments; and the video mode.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "../gfx/gfx_test.h"
#include "rex/platform/movie_player.h"

namespace rex::platform::test {
namespace {

using gfx::GfxClear;

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kBlack = 0xFF000000;

class MoviePlayerTest : public gfx::test::GraphicsTest {
 protected:
  GuestPtr<MoviePlayerParameters> Parameters() {
    auto parameters = Scratch<MoviePlayerParameters>();
    parameters->source_kind = kMovieSourceMemory;
    parameters->buffer = Scratch<uint8_t>(4096).address();
    parameters->size = 3000;
    return parameters;
  }
  // A player on the fixture's device (0 when the create failed).
  GuestPtr<MoviePlayer> NewPlayer(int32_t* status = nullptr) {
    const auto out = Scratch<GuestPtr<MoviePlayer>>();
    const int32_t result = MoviePlayerCreate(device_, GuestPtr<audio::AudioEngine>(), Parameters(), out);
    if (status) *status = result;
    return *out;
  }
  int32_t SetRectangle(GuestPtr<MoviePlayer> player, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    auto rectangle = Scratch<MovieRectangle>();
    rectangle->left = left;
    rectangle->top = top;
    rectangle->right = right;
    rectangle->bottom = bottom;
    return MoviePlayerSetRectangle(player, rectangle);
  }
  static uint32_t Render(GuestPtr<MoviePlayer> player) {
    return static_cast<uint32_t>(MoviePlayerRenderNextFrame(player, 0, 0));
  }
  // The back buffer's texel at (x, y), as A<<24 | R<<16 | G<<8 | B.
  uint32_t BackBufferTexel(uint32_t x, uint32_t y) {
    const gfx::Resource& buffer = device_->back_buffer->header;
    return LoadBE<uint32_t>(buffer.texels.get() + y * buffer.pitch.get() + x * 4);
  }
};

TEST_F(MoviePlayerTest, WithoutTestFramesTheFirstRenderEndsTheMovieAndDrawsNothing) {
  int32_t status = -1;
  const GuestPtr<MoviePlayer> player = NewPlayer(&status);
  ASSERT_EQ(status, kMovieOk);
  ASSERT_TRUE(player);
  EXPECT_EQ(SetRectangle(player, 0, 0, 1280, 720), kMovieOk);
  const size_t blocks = SystemHeap().live_blocks();
  for (int pass = 0; pass < 3; ++pass) EXPECT_EQ(Render(player), kMovieEnded) << pass;
  EXPECT_TRUE(recorder().clears().empty());
  MoviePlayerRelease(player);
  EXPECT_EQ(SystemHeap().live_blocks(), blocks - 1);  // the player's record
}

// Each test frame fills the rectangle (clipped to the buffer) with opaque black and leaves the rest.
TEST_F(MoviePlayerTest, TestFramesFillTheRectangleBlackThenTheMovieEnds) {
  struct Case {
    const char* what;
    std::optional<MovieRectangle> rectangle;  // none: never set
    uint32_t first_black_x;                   // columns [first, end) of row 360 are black
    uint32_t end_black_x;
  };
  auto rect = [](int32_t l, int32_t t, int32_t r, int32_t b) {
    MovieRectangle m;
    m.left = l;
    m.top = t;
    m.right = r;
    m.bottom = b;
    return std::optional<MovieRectangle>(m);
  };
  const Case cases[] = {
      {"whole screen", rect(0, 0, 1280, 720), 0, 1280},
      {"centred 4:3 picture", rect(-162, 0, 1122, 720), 0, 1122},
      {"never set", std::nullopt, 0, 1280},
      {"inner", rect(100, 300, 200, 400), 100, 200},
      {"off the buffer", rect(-500, 0, -10, 720), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    recorder().Reset();
    GfxClear(device_, 0, nullptr, gfx::kClearColour, kWhite, 1.0f, 0);
    SetMovieFramesForTesting(2);
    const GuestPtr<MoviePlayer> player = NewPlayer();
    ASSERT_TRUE(player);
    if (c.rectangle) {
      ASSERT_EQ(SetRectangle(player, c.rectangle->left.get(), c.rectangle->top.get(), c.rectangle->right.get(),
                             c.rectangle->bottom.get()),
                kMovieOk);
    }
    EXPECT_EQ(Render(player), 0u);
    for (uint32_t x : {0u, 99u, 100u, 199u, 200u, 1121u, 1122u, 1279u}) {
      const bool black = x >= c.first_black_x && x < c.end_black_x;
      EXPECT_EQ(BackBufferTexel(x, 360), black ? kBlack : kWhite) << "x " << x;
    }
    if (std::string(c.what) == "inner") {
      EXPECT_EQ(BackBufferTexel(150, 299), kWhite);
      EXPECT_EQ(BackBufferTexel(150, 300), kBlack);
      EXPECT_EQ(BackBufferTexel(150, 400), kWhite);
    }
    EXPECT_EQ(Render(player), 0u);
    EXPECT_EQ(Render(player), kMovieEnded);
    EXPECT_EQ(Render(player), kMovieEnded);  // and every render after the end
    const size_t fills = c.end_black_x > c.first_black_x ? 2 : 0;
    EXPECT_EQ(recorder().clears().size(), 1 + fills);  // the white clear, then one fill per frame
    MoviePlayerRelease(player);
  }
}

TEST_F(MoviePlayerTest, FramesGoToTheBackBufferWhateverTargetIsBound) {
  const GuestPtr<gfx::Surface> other = 
      gfx::GfxCreateSurfaceOrTarget(64, 64, gfx::kTextureFormatArgb8888, 0, GuestPtr<gfx::SurfaceParameters>());
  ASSERT_TRUE(other);
  gfx::GfxSetRenderTarget(device_, 0, other);
  GfxClear(device_, 0, nullptr, gfx::kClearColour, kWhite, 1.0f, 0);
  SetMovieFramesForTesting(1);
  const GuestPtr<MoviePlayer> player = NewPlayer();
  ASSERT_EQ(Render(player), 0u);
  EXPECT_EQ(BackBufferTexel(640, 360), kBlack);
  EXPECT_EQ(LoadBE<uint32_t>(other->header.texels.get()), kWhite);
  MoviePlayerRelease(player);
  gfx::GfxSetRenderTarget(device_, 0, GuestPtr<gfx::Surface>());
  gfx::GfxResourceRelease(other);
}

TEST_F(MoviePlayerTest, BadArgumentsAndDeadPlayersGiveANegativeStatus) {
  const auto out = Scratch<GuestPtr<MoviePlayer>>();
  *out = GuestPtr<MoviePlayer>(0x1234);
  ExpectError("MoviePlayerCreate: no parameters");
  EXPECT_EQ(MoviePlayerCreate(device_, GuestPtr<audio::AudioEngine>(), GuestPtr<MoviePlayerParameters>(), out),
            kMovieInvalidArgument);
  EXPECT_EQ(out->address(), 0x1234u);  // untouched
  ExpectError("MoviePlayerCreate: no out word");
  EXPECT_EQ(MoviePlayerCreate(device_, GuestPtr<audio::AudioEngine>(), Parameters(), GuestPtr<GuestPtr<MoviePlayer>>()),
            kMovieInvalidArgument);

  SetMovieFramesForTesting(5);
  const GuestPtr<MoviePlayer> player = NewPlayer();
  const GuestPtr<MoviePlayer> other = NewPlayer();
  ASSERT_TRUE(player && other);
  ExpectError("MoviePlayerSetRectangle: no rectangle");
  EXPECT_EQ(MoviePlayerSetRectangle(player, GuestPtr<MovieRectangle>()), kMovieInvalidArgument);

  const GuestPtr<MoviePlayer> never_made(Scratch<uint8_t>(16).address());
  ExpectError(fmt::format("MoviePlayerRenderNextFrame: {:08X} is not a player", never_made.address()));
  ExpectError(fmt::format("MoviePlayerSetRectangle: {:08X} is not a player", never_made.address()));
  EXPECT_EQ(static_cast<int32_t>(Render(never_made)), kMovieInvalidArgument);
  EXPECT_EQ(SetRectangle(never_made, 0, 0, 10, 10), kMovieInvalidArgument);
  ExpectError("MoviePlayerRenderNextFrame: 00000000 is not a player");
  EXPECT_EQ(static_cast<int32_t>(Render(GuestPtr<MoviePlayer>())), kMovieInvalidArgument);

  MoviePlayerRelease(player);
  ExpectError(fmt::format("MoviePlayerRenderNextFrame: {:08X} is not a player", player.address()));
  EXPECT_EQ(static_cast<int32_t>(Render(player)), kMovieInvalidArgument);
  // A second release is logged and changes nothing: the other player plays on.
  const size_t blocks = SystemHeap().live_blocks();
  MoviePlayerRelease(player);
  EXPECT_TRUE(Logged(fmt::format("MoviePlayerRelease: {:08X} is not a player", player.address())));
  EXPECT_EQ(SystemHeap().live_blocks(), blocks);
  EXPECT_EQ(Render(other), 0u);
  MoviePlayerRelease(other);
}

TEST_F(MoviePlayerTest, APlayerOnADeadDeviceEndsWithoutDrawing) {
  SetMovieFramesForTesting(1);
  const auto out = Scratch<GuestPtr<MoviePlayer>>();
  ASSERT_EQ(MoviePlayerCreate(GuestPtr<gfx::Device>(), GuestPtr<audio::AudioEngine>(), Parameters(), out), kMovieOk);
  ExpectError("MoviePlayerRenderNextFrame: 00000000 is not a live device");
  EXPECT_EQ(Render(*out), 0u);
  EXPECT_EQ(Render(*out), kMovieEnded);
  EXPECT_TRUE(recorder().clears().empty());
  MoviePlayerRelease(*out);
}

TEST_F(MoviePlayerTest, TheVideoModeIsHighDefinitionWideScreen) {
  auto mode = Scratch<VideoMode>();
  std::memset(mode.get(), 0xAB, sizeof(VideoMode));
  XGetVideoMode(mode);
  EXPECT_EQ(mode->display_width.get(), 1280u);
  EXPECT_EQ(mode->display_height.get(), 720u);
  EXPECT_EQ(mode->wide_screen.get(), 1u);
  EXPECT_EQ(mode->high_definition.get(), 1u);
  const auto* bytes = reinterpret_cast<const uint8_t*>(mode.get());
  for (uint32_t i : {8u, 9u, 10u, 11u, 20u, 47u}) EXPECT_EQ(bytes[i], 0) << i;

  ExpectError("XGetVideoMode: no record");
  XGetVideoMode(GuestPtr<VideoMode>());
}

}  // namespace
}  // namespace rex::platform::test
