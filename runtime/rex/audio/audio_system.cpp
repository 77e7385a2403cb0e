#include "rex/audio/audio_system.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>

#include "rex/audio/audio_data.h"
#include "rex/be.h"
#include "rex/heaps/physical_heap.h"
#include "rex/kernel/clock.h"
#include "rex/kernel/object.h"
#include "rex/log.h"
#include "rex/memory.h"

namespace rex::audio {
namespace {

Logger AudioLog() {
  static const Logger logger = LogCategory("audio");
  return logger;
}

float Clean(float sample) {
  if (!std::isfinite(sample)) return 0.0f;
  return std::clamp(sample, -1.0f, 1.0f);
}

}  // namespace

bool GuestRangeReadable(uint32_t address, uint32_t size) {
  if (address < guest_map::kNullGuardEnd || size == 0) return false;
  uint64_t end = uint64_t{address} + size;  // one past the last byte
  if (end > GuestMemory::kSize) return false;
  uint32_t last = static_cast<uint32_t>(end - 1);
  auto inside = [&](uint32_t first, uint32_t limit) { return address >= first && end <= limit; };
  if (GuestHeap* heap = LookupHeap(address)) return LookupHeap(last) == heap && heap->Committed(address, size);
  return inside(guest_map::kStackBase, guest_map::kStackEnd) || inside(guest_map::kImageBase, guest_map::kImageEnd);
}

uint64_t BlockDeadline(uint64_t index) {
  constexpr uint64_t kPerBlock = uint64_t{kBlockFrames} * 1'000'000'000;  // nanoseconds x 48000
  return (index * kPerBlock + kOutputRate - 1) / kOutputRate;
}

void AudioSystem::SubmitFrame(uint32_t driver, uint32_t address) {
  if (!GuestRangeReadable(address, kBlockSamples * 4)) {
    AudioLog().error("audio block at {:08X} from driver {} lies outside guest memory; dropped", address, driver);
    return;
  }
  Block block;
  const uint8_t* source = GuestToHost(address);
  for (uint32_t i = 0; i < kBlockSamples; ++i) {
    uint32_t word;
    std::memcpy(&word, source + 4 * i, 4);
    block[i] = Clean(std::bit_cast<float>(__builtin_bswap32(word)));
  }
  blocks_submitted_.fetch_add(1);
  Output(driver, block);
}

void AudioSystem::SubmitBlock(uint32_t driver, std::span<const float, kBlockSamples> samples) {
  Block block;
  for (uint32_t i = 0; i < kBlockSamples; ++i) block[i] = Clean(samples[i]);
  blocks_submitted_.fetch_add(1);
  Output(driver, block);
}

void AudioSystem::WaitForBlock(uint64_t start_ns, uint64_t index) {
  kernel::CurrentClock().SleepUntil(start_ns + BlockDeadline(index));
}

// ---- Capture -----------------------------------------------------------------------------------------

void CaptureAudioSystem::Output(uint32_t driver, std::span<const float, kBlockSamples> samples) {
  {
    std::lock_guard lock(mutex_);
    samples_.insert(samples_.end(), samples.begin(), samples.end());
    drivers_.push_back(driver);
  }
  changed_.notify_all();
}

std::vector<float> CaptureAudioSystem::Samples() const {
  std::lock_guard lock(mutex_);
  return samples_;
}

size_t CaptureAudioSystem::block_count() const {
  std::lock_guard lock(mutex_);
  return drivers_.size();
}

std::vector<uint32_t> CaptureAudioSystem::Drivers() const {
  std::lock_guard lock(mutex_);
  return drivers_;
}

bool CaptureAudioSystem::WaitForBlocks(size_t count, std::chrono::milliseconds guard) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, guard, [&] { return drivers_.size() >= count; });
}

bool CaptureAudioSystem::WriteWav(const std::filesystem::path& path) const {
  std::vector<float> samples = Samples();
  std::ofstream file(path, std::ios::binary);
  if (!file) return false;
  auto u16 = [&](uint16_t v) { file.put(char(v & 0xFF)).put(char(v >> 8)); };
  auto u32 = [&](uint32_t v) { u16(uint16_t(v & 0xFFFF)), u16(uint16_t(v >> 16)); };
  const uint32_t data_bytes = static_cast<uint32_t>(samples.size() * 4);
  constexpr uint16_t kBlockAlign = kOutputChannels * 4;
  // The extensible header: 6 channels in the 5.1 order, float samples.
  static constexpr uint8_t kFloatSubFormat[16] = {0x03, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
  file.write("RIFF", 4);
  u32(4 + 8 + 40 + 8 + data_bytes);
  file.write("WAVEfmt ", 8);
  u32(40);
  u16(0xFFFE);
  u16(kOutputChannels);
  u32(kOutputRate);
  u32(kOutputRate * kBlockAlign);
  u16(kBlockAlign);
  u16(32);
  u16(22);
  u16(32);
  u32(0x3F);
  file.write(reinterpret_cast<const char*>(kFloatSubFormat), 16);
  file.write("data", 4);
  u32(data_bytes);
  for (float sample : samples) u32(std::bit_cast<uint32_t>(sample));
  return static_cast<bool>(file);
}

// ---- SDL -----------------------------------------------------------------------------------------------

SdlAudioSystem::SdlAudioSystem() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    AudioLog().warn("no audio output: SDL audio does not start: {}", SDL_GetError());
    return;
  }
  SDL_AudioSpec want{};
  want.freq = kOutputRate;
  want.format = AUDIO_F32SYS;
  want.channels = kOutputChannels;
  want.samples = data::kSdlDeviceFrames;
  want.callback = &SdlAudioSystem::Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // No allowed changes: SDL converts the stream to whatever the device has.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    AudioLog().warn("no audio output: SDL opens no audio device: {}", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  const char* name = SDL_GetCurrentAudioDriver();
  driver_name_ = name ? name : "?";
  AudioLog().info("audio output: SDL driver {}, 6 channels of float at 48000 Hz", driver_name_);
  SDL_PauseAudioDevice(device_, 0);
}

SdlAudioSystem::~SdlAudioSystem() {
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::string SdlAudioSystem::device_name() const { return device_ ? "sdl:" + driver_name_ : "null"; }

void SdlAudioSystem::SetDeviceTap(std::function<void(std::span<const float>)> tap) {
  if (device_) SDL_LockAudioDevice(device_);
  tap_ = std::move(tap);
  if (device_) SDL_UnlockAudioDevice(device_);
}

size_t SdlAudioSystem::queued_blocks() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

void SdlAudioSystem::Output(uint32_t, std::span<const float, kBlockSamples> samples) {
  if (device_ == 0) return;
  std::lock_guard lock(mutex_);
  if (queue_.size() >= data::kSdlMaxQueuedBlocks) {
    queue_.pop_front();
    read_offset_ = 0;
    dropped_.fetch_add(1);
  }
  queue_.emplace_back();
  std::copy(samples.begin(), samples.end(), queue_.back().begin());
}

void SdlAudioSystem::WaitForBlock(uint64_t start_ns, uint64_t index) {
  if (device_ == 0) {
    AudioSystem::WaitForBlock(start_ns, index);
    return;
  }
  // Real time: the device's own pace. A device that stops taking blocks holds the render thread at most
  // one block's time per block; the queue then drops the oldest.
  std::unique_lock lock(mutex_);
  room_.wait_for(lock, std::chrono::nanoseconds(BlockDeadline(1) * 2),
                 [&] { return queue_.size() < data::kSdlTargetQueuedBlocks || kernel::detail::Terminating(); });
}

void SdlAudioSystem::Callback(void* user, uint8_t* stream, int length) {
  auto* self = static_cast<SdlAudioSystem*>(user);
  self->Fill(reinterpret_cast<float*>(stream), static_cast<size_t>(length) / sizeof(float));
}

void SdlAudioSystem::Fill(float* out, size_t count) {
  size_t done = 0;
  {
    std::lock_guard lock(mutex_);
    while (done < count && !queue_.empty()) {
      const Block& front = queue_.front();
      size_t take = std::min(count - done, front.size() - read_offset_);
      std::memcpy(out + done, front.data() + read_offset_, take * sizeof(float));
      done += take;
      read_offset_ += take;
      if (read_offset_ == front.size()) {
        queue_.pop_front();
        read_offset_ = 0;
      }
    }
  }
  room_.notify_all();
  std::fill(out + done, out + count, 0.0f);  // an underrun plays silence
  if (tap_) tap_(std::span<const float>(out, count));
}

}  // namespace rex::audio
