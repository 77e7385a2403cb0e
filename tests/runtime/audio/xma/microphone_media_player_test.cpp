// The microphone library reports no device, so no recording starts; the media player leaves the music
// to the title.
#include "../../kernel/kernel_test.h"
#include "rex/audio/media_player.h"
#include "rex/audio/microphone.h"
#include "rex/kernel/errors.h"

namespace rex::audio {
namespace {

using Microphones = kernel::test::KernelTest;
using MediaPlayer = kernel::test::KernelTest;

TEST_F(Microphones, EveryDeviceIsMissingAndNoRequestIsPending) {
  auto info = AllocRecord<MicrophoneInfo>();
  auto packet_bytes = AllocRecord<be<uint32_t>>();
  auto request = AllocRecord<kernel::XOverlapped>();
  auto completion = AllocRecord<MicrophoneCompletion>();
  GuestPtr<uint8_t> buffer(Alloc(4096));
  for (uint32_t i = 0; i < kMicrophoneDeviceCount; ++i) {
    const uint32_t device = kMicrophoneDeviceBase + i;
    EXPECT_NE(MicDeviceQuery(device, info), 0u) << i;  // the recording start gives up on this
    EXPECT_EQ(MicDeviceQuery(device, info), kMicrophoneNoDevice);
    EXPECT_NE(MicDeviceOpen(device, 256, packet_bytes, request), kernel::kErrorIoPending) << i;
    EXPECT_NE(MicDeviceCapture(device, 4, buffer, request, completion), kernel::kErrorIoPending) << i;
    EXPECT_NE(MicDeviceClose(device, request), kernel::kErrorIoPending) << i;
  }
  EXPECT_EQ(request->status.get(), 0u);  // nothing was left pending in the record
}

TEST_F(Microphones, MissingRecordsAreRefused) {
  auto info = AllocRecord<MicrophoneInfo>();
  auto packet_bytes = AllocRecord<be<uint32_t>>();
  auto request = AllocRecord<kernel::XOverlapped>();
  auto completion = AllocRecord<MicrophoneCompletion>();
  GuestPtr<uint8_t> buffer(Alloc(64));
  const uint32_t device = kMicrophoneDeviceBase;
  ExpectError("MicDeviceQuery: no place for the answer");
  ExpectError("MicDeviceOpen: no place");
  ExpectError("MicDeviceCapture: a buffer, request or completion record is missing");
  ExpectError("MicDeviceClose: no request record");
  EXPECT_EQ(MicDeviceQuery(device, nullptr), kMicrophoneInvalidArgument);
  EXPECT_EQ(MicDeviceOpen(device, 256, nullptr, request), kMicrophoneInvalidArgument);
  EXPECT_EQ(MicDeviceOpen(device, 256, packet_bytes, nullptr), kMicrophoneInvalidArgument);
  EXPECT_EQ(MicDeviceCapture(device, 1, nullptr, request, completion), kMicrophoneInvalidArgument);
  EXPECT_EQ(MicDeviceCapture(device, 1, buffer, request, nullptr), kMicrophoneInvalidArgument);
  EXPECT_EQ(MicDeviceClose(device, nullptr), kMicrophoneInvalidArgument);
  EXPECT_LT(static_cast<int32_t>(kMicrophoneInvalidArgument), 0);
  (void)info;
}

TEST_F(MediaPlayer, TheTitleKeepsTheMusic) {
  auto state = AllocRecord<MediaPlayerState>();
  state->user_playback = 0xFFFFFFFFu;
  state->user_control = 0xFFFFFFFFu;
  EXPECT_EQ(MediaPlayerGetState(state), 0);
  EXPECT_EQ(state->user_playback.get(), 0u);
  EXPECT_EQ(state->user_control.get(), 0u);

  auto flag = AllocRecord<be<uint32_t>>();  // the title presets its flag to 1 and checks for 0
  EXPECT_EQ(MediaPlayerTitleHasControl(flag), 0);
  EXPECT_EQ(flag->get(), 1u);
}

TEST_F(MediaPlayer, MissingAnswerRecordsAreRefused) {
  ExpectError("MediaPlayerGetState: no place for the answer");
  ExpectError("MediaPlayerTitleHasControl: no place for the answer");
  EXPECT_LT(MediaPlayerGetState(nullptr), 0);
  EXPECT_LT(MediaPlayerTitleHasControl(nullptr), 0);
}

}  // namespace
}  // namespace rex::audio
