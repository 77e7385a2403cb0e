// The audio output: the render thread hands it one block of the final mix at a time.
//
// A block is 256 frames of 6 channels at 48000 Hz, 1536 32-bit floats, interleaved by frame in the
// channel order front left, front right, front centre, low frequency, rear left, rear right (the order
// SDL's 5.1 layout has). Blocks sit in guest memory big-endian; SubmitFrame reads one from there,
// replaces non-finite samples by 0 and clips to -1..1 before the back end sees it.
//
// Back ends: the null output (takes every block, plays nothing; the default), the capture output
// (keeps every block, writes WAV; for tests) and the SDL output (an SDL2 audio device).
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace rex::audio {

inline constexpr uint32_t kOutputRate = 48000;
inline constexpr uint32_t kOutputChannels = 6;
inline constexpr uint32_t kBlockFrames = 256;
inline constexpr uint32_t kBlockSamples = kBlockFrames * kOutputChannels;  // 1536
using Block = std::array<float, kBlockSamples>;

// True when [address, address + size) lies inside one region of guest memory that can hold data: the
// committed part of one heap (C runtime, physical, system), the thread stacks or the title image.
bool GuestRangeReadable(uint32_t address, uint32_t size);

// Nanoseconds from the first block's time to block index's (rounded up).
uint64_t BlockDeadline(uint64_t index);

class AudioSystem {
 public:
  virtual ~AudioSystem() = default;
  virtual std::string device_name() const { return "null"; }

  // Reads the block of 1536 big-endian floats at the guest address and hands it on; driver is the
  // render driver's index (low 16 bits of what the title passes). A block that does not lie in
  // committed guest memory is refused (logged).
  void SubmitFrame(uint32_t driver, uint32_t address);
  // The same with the block in host memory (host byte order).
  void SubmitBlock(uint32_t driver, std::span<const float, kBlockSamples> samples);

  // Returns when the output wants block index of a render thread that started at start_ns (runtime
  // clock). The null and capture outputs follow the runtime clock: block n is due at start_ns +
  // BlockDeadline(n).
  virtual void WaitForBlock(uint64_t start_ns, uint64_t index);

  uint64_t blocks_submitted() const { return blocks_submitted_.load(); }

 protected:
  // One clean block (finite, within -1..1).
  virtual void Output(uint32_t driver, std::span<const float, kBlockSamples> samples) {
    (void)driver;
    (void)samples;
  }

 private:
  std::atomic<uint64_t> blocks_submitted_{0};
};

// Keeps every block, for tests.
class CaptureAudioSystem : public AudioSystem {
 public:
  std::string device_name() const override { return "capture"; }

  // The blocks so far, one after another (6 interleaved channels).
  std::vector<float> Samples() const;
  size_t block_count() const;
  // The driver index of every block.
  std::vector<uint32_t> Drivers() const;
  // Waits (real time, at most guard) until count blocks are kept; false when the guard ran out.
  bool WaitForBlocks(size_t count, std::chrono::milliseconds guard = std::chrono::seconds(10)) const;
  // 6-channel 32-bit float WAV at 48000 Hz of every block kept; false when the file cannot be written.
  bool WriteWav(const std::filesystem::path& path) const;

 protected:
  void Output(uint32_t driver, std::span<const float, kBlockSamples> samples) override;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<float> samples_;
  std::vector<uint32_t> drivers_;
};

// Plays through an SDL2 audio device: float, 6 channels, 48000 Hz as the device's stream format, SDL
// converting to the device's own layout. Blocks wait in a queue of at most kSdlMaxQueuedBlocks; a
// block beyond it drops the oldest. Without a device (SDL cannot open one) it behaves as the null
// output, paced by the runtime clock.
class SdlAudioSystem : public AudioSystem {
 public:
  SdlAudioSystem();
  ~SdlAudioSystem() override;
  SdlAudioSystem(const SdlAudioSystem&) = delete;
  SdlAudioSystem& operator=(const SdlAudioSystem&) = delete;

  std::string device_name() const override;
  bool opened() const { return device_ != 0; }
  void WaitForBlock(uint64_t start_ns, uint64_t index) override;

  size_t queued_blocks() const;
  uint64_t dropped_blocks() const { return dropped_.load(); }
  // Sees every stretch of samples handed to the device, on SDL's audio thread (tests).
  void SetDeviceTap(std::function<void(std::span<const float>)> tap);

 protected:
  void Output(uint32_t driver, std::span<const float, kBlockSamples> samples) override;

 private:
  static void Callback(void* user, uint8_t* stream, int length);
  void Fill(float* out, size_t count);

  uint32_t device_ = 0;
  std::string driver_name_;
  mutable std::mutex mutex_;
  std::condition_variable room_;
  std::deque<Block> queue_;
  size_t read_offset_ = 0;  // samples of queue_.front() already handed out
  std::atomic<uint64_t> dropped_{0};
  std::function<void(std::span<const float>)> tap_;
};

}  // namespace rex::audio
