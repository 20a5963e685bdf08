/*
 * Play drives everything: its first sound of positive length tries once to open the device, then
 * the square wave is queued whole, the length is waited out on the monotonic clock, and the
 * samples that counted as played go to Record. The device and the recording are independent, so
 * either can be absent, and both take their samples from SquareWaveSample. Record appends to the
 * file and has WriteHeader bring the sizes at its front up to date from wavSamples_. In instant
 * mode Play skips the device and the wait.
 */
#include "platform/speaker.h"

#include <SDL.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/host_signals.h"

namespace zantic {

namespace {

constexpr int kWavHeaderSize = 44;
// A wait looks at Ctrl-C this often.
constexpr int64_t kWaitSliceNs = 5'000'000;
// Samples made and recorded at a time.
constexpr int64_t kChunkSamples = 8192;

int64_t NowNs() {
  struct timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

bool Interrupted() { return BreakPending() || StopSignal() != 0; }

void PutLe(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = uint8_t(value >> (8 * i));
}

// Audio libraries may talk on standard error while they look for a device;
// the speaker stays silent about it.
class QuietStandardError {
 public:
  QuietStandardError() {
    saved_ = ::dup(STDERR_FILENO);
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Redirects only when the old descriptor was saved, since otherwise the destructor could not
    // put it back.
    if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
  }
  ~QuietStandardError() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }

 private:
  int saved_ = -1;
};

}  // namespace

// Made only after SDL_InitSubSystem has succeeded, because the destructor gives back that one
// initialisation, after closing the device.
struct Speaker::Device {
  SDL_AudioDeviceID id = 0;
  ~Device() {
    if (id != 0) SDL_CloseAudioDevice(id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
};

int16_t SquareWaveSample(int hertz, int64_t i) {
  if (hertz <= 0) return 0;
  // At 441 Hz this is i / 50: samples 0 to 49 are high, 50 to 99 low, and so on.
  int64_t half = 2 * int64_t(hertz) * i / kWavSampleRate;
  return half % 2 == 0 ? kWavAmplitude : int16_t(-kWavAmplitude);
}

int64_t SamplesFor(int64_t milliseconds) {
  // Adding 500 rounds to nearest: 1 ms gives 44600 / 1000 = 44 samples.
  return milliseconds <= 0 ? 0 : (milliseconds * kWavSampleRate + 500) / 1000;
}

Speaker::Speaker(SoundMode mode) : mode_(mode) {}

Speaker::~Speaker() {
  device_.reset();
  if (wav_ != nullptr) {
    WriteHeader();
    std::fclose(wav_);
  }
}

bool Speaker::RecordTo(const std::string& path, std::string* problem) {
  wav_ = std::fopen(path.c_str(), "wb");
  if (wav_ == nullptr) {
    *problem = "cannot make the sound file " + path + ": " + std::strerror(errno);
    return false;
  }
  WriteHeader();
  return true;
}

void Speaker::OpenDevice() {
  // Set before the attempt, so a failed one is not repeated at every sound.
  deviceTried_ = true;
  if (mode_ != SoundMode::kAuto) return;
  // Declared before the device, so it is destroyed after it and a failed open is cleaned up
  // quietly too.
  QuietStandardError quiet;
  // Must precede the initialisation; it keeps SDL from catching SIGINT and SIGTERM itself.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  auto device = std::make_unique<Device>();
  SDL_AudioSpec want{};
  want.freq = kWavSampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 1024;
  device->id = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (device->id == 0) return;  // the device's destructor leaves the subsystem again
  // SDL opens a device paused; without this the queue would never sound.
  SDL_PauseAudioDevice(device->id, 0);
  device_ = std::move(device);
}

bool Speaker::Play(int hertz, int milliseconds) {
  if (milliseconds <= 0) return !Interrupted();
  if (!deviceTried_) OpenDevice();
  int64_t total = SamplesFor(milliseconds);
  if (mode_ == SoundMode::kInstant) {
    Record(hertz, total);
    return !Interrupted();
  }
  if (device_) {
    std::vector<int16_t> samples;
    for (int64_t start = 0; start < total; start += kChunkSamples) {
      int64_t count = std::min(kChunkSamples, total - start);
      samples.resize(size_t(count));
      for (int64_t i = 0; i < count; ++i) samples[size_t(i)] = SquareWaveSample(hertz, start + i);
      SDL_QueueAudio(device_->id, samples.data(), uint32_t(count * 2));
    }
  }
  int64_t begin = NowNs();
  int64_t length = int64_t(milliseconds) * 1'000'000;
  bool whole = true;
  for (;;) {
    if (Interrupted()) {
      whole = false;
      break;
    }
    // Measured from the fixed start, so slices that oversleep do not add up.
    int64_t left = begin + length - NowNs();
    if (left <= 0) break;
    struct timespec slice = {0, long(std::min(left, kWaitSliceNs))};
    ::nanosleep(&slice, nullptr);
  }
  int64_t played = total;
  if (!whole) {
    // A 1000 ms tone cut after 250 ms records 11025 of its 44100 samples.
    played = std::min(total, (NowNs() - begin) * kWavSampleRate / 1'000'000'000);
    if (device_) SDL_ClearQueuedAudio(device_->id);
  }
  Record(hertz, played);
  return whole;
}

void Speaker::Record(int hertz, int64_t samples) {
  if (wav_ == nullptr || samples <= 0) return;
  // The data of a WAV file is counted in 32 bits.
  int64_t room = (int64_t(UINT32_MAX) - kWavHeaderSize) / 2 - wavSamples_;
  // A sound beyond the room left is cut, so that wavSamples_ * 2 and the RIFF size 36 above it
  // still fit.
  samples = std::min(samples, room);
  std::vector<uint8_t> bytes;
  for (int64_t start = 0; start < samples; start += kChunkSamples) {
    int64_t count = std::min(kChunkSamples, samples - start);
    bytes.resize(size_t(count) * 2);
    for (int64_t i = 0; i < count; ++i) {
      PutLe(&bytes[size_t(i) * 2], uint16_t(SquareWaveSample(hertz, start + i)), 2);
    }
    std::fwrite(bytes.data(), 1, bytes.size(), wav_);
  }
  wavSamples_ += uint32_t(samples);
  WriteHeader();
}

void Speaker::WriteHeader() {
  uint8_t header[kWavHeaderSize];
  uint32_t dataBytes = wavSamples_ * 2;
  std::memcpy(header, "RIFF", 4);
  PutLe(header + 4, 36 + dataBytes, 4);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  PutLe(header + 16, 16, 4);              // the format chunk's size
  PutLe(header + 20, 1, 2);               // PCM
  PutLe(header + 22, 1, 2);               // mono
  PutLe(header + 24, kWavSampleRate, 4);
  PutLe(header + 28, kWavSampleRate * 2, 4);  // bytes a second
  PutLe(header + 32, 2, 2);               // bytes a sample frame
  PutLe(header + 34, 16, 2);              // bits a sample
  std::memcpy(header + 36, "data", 4);
  PutLe(header + 40, dataBytes, 4);
  long end = std::ftell(wav_);
  std::fseek(wav_, 0, SEEK_SET);
  std::fwrite(header, 1, sizeof header, wav_);
  // Goes back to the end so the next samples are appended; in a new file the header's own write
  // already leaves the position at 44.
  if (end > kWavHeaderSize) std::fseek(wav_, end, SEEK_SET);
  std::fflush(wav_);
}

}  // namespace zantic
