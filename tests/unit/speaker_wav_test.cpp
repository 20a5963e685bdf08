// The speaker's WAV recording, measured: the built interpreter runs Portfolio
// programs with --wav (and --sound=off, so no device is opened), and each
// tone's frequency and length and each silence's length is read back from
// the samples; sox's soxi reads the file's format as any player would.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/speaker.h"

#ifndef ZANTIC_BINARY
#error "ZANTIC_BINARY must name the built interpreter (tests/CMakeLists.txt defines it)"
#endif

namespace zantic {
namespace {

// A stretch of the recording: a tone (hertz > 0) or a silence (hertz 0).
struct Stretch {
  double hertz;
  int64_t samples;
};

struct Wav {
  bool ok = false;
  std::string problem;
  int rate = 0, channels = 0, bits = 0;
  uint32_t dataBytes = 0;
  std::vector<int16_t> samples;
};

uint32_t Le(const std::string& bytes, size_t at, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | uint8_t(bytes[at + size_t(i)]);
  return value;
}

Wav ReadWav(const std::string& path) {
  Wav wav;
  std::ifstream file(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 8, "WAVEfmt ") != 0 ||
      bytes.compare(36, 4, "data") != 0) {
    wav.problem = "not a WAV file of " + std::to_string(bytes.size()) + " bytes";
    return wav;
  }
  wav.rate = int(Le(bytes, 24, 4));
  wav.channels = int(Le(bytes, 22, 2));
  wav.bits = int(Le(bytes, 34, 2));
  wav.dataBytes = Le(bytes, 40, 4);
  if (Le(bytes, 4, 4) != 36 + wav.dataBytes || bytes.size() != 44 + size_t(wav.dataBytes)) {
    wav.problem = "the sizes in the header do not match the file";
    return wav;
  }
  for (size_t at = 44; at + 1 < bytes.size(); at += 2) wav.samples.push_back(int16_t(Le(bytes, at, 2)));
  wav.ok = true;
  return wav;
}

// Splits the samples into tones and silences: a silence is a run of zero
// samples, a tone a run without any. A tone's frequency comes from its rising
// edges: whole periods between the first and the last.
std::vector<Stretch> Stretches(const std::vector<int16_t>& samples) {
  std::vector<Stretch> stretches;
  size_t i = 0;
  while (i < samples.size()) {
    size_t start = i;
    bool silent = samples[i] == 0;
    while (i < samples.size() && (samples[i] == 0) == silent) ++i;
    if (silent) {
      stretches.push_back({0, int64_t(i - start)});
      continue;
    }
    std::vector<size_t> rises;
    for (size_t j = start + 1; j < i; ++j) {
      if (samples[j - 1] < 0 && samples[j] > 0) rises.push_back(j);
    }
    double hertz = rises.size() >= 2 ? double(rises.size() - 1) * kWavSampleRate / double(rises.back() - rises.front())
                                     : -1;
    stretches.push_back({hertz, int64_t(i - start)});
  }
  return stretches;
}

class WavRun {
 public:
  WavRun() {
    char folder[] = "/tmp/zantic-wav-XXXXXX";
    if (::mkdtemp(folder) != nullptr) folder_ = folder;
  }
  ~WavRun() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  std::string wavPath() const { return folder_ + "/out.wav"; }

  // Starts the program on the Portfolio machine, standard input empty,
  // output thrown away; returns the process.
  pid_t Start(const std::string& program) {
    std::ofstream(folder_ + "/test.bas", std::ios::binary) << program;
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
      int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, STDIN_FILENO);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
      if (::chdir(folder_.c_str()) != 0) ::_exit(122);
      std::string wav = "--wav=" + wavPath();
      ::execl(ZANTIC_BINARY, ZANTIC_BINARY, "--machine=portfolio", "--sound=off", wav.c_str(), "test.bas",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return pid;
  }

  // Returns once the run has made READY.TXT and then sleeps (in the wait
  // that the statement after it starts), or after a generous deadline.
  bool WaitUntilWaiting(pid_t pid) const {
    const std::string ready = folder_ + "/READY.TXT";
    for (int waited = 0; waited < 30'000; waited += 10) {
      if (std::filesystem::exists(ready)) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string number, name, state;
        stat >> number >> name >> state;
        if (state == "S") return true;
      }
      ::usleep(10'000);
    }
    return false;
  }

  int Wait(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string Soxi(const char* option) const {
    std::string command = std::string("soxi ") + option + " '" + wavPath() + "' 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return "";
    char line[128] = {};
    std::string text = std::fgets(line, sizeof line, pipe) ? line : "";
    ::pclose(pipe);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
  }

 private:
  std::string folder_;
};

long NowMs() {
  struct timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000L + now.tv_nsec / 1'000'000L;
}

TEST(SpeakerWav, SoundDialBeepAndClickAreRecordedToneByTone) {
  WavRun run;
  pid_t pid = run.Start(
      "10 SOUND 57, 10: SOUND 1, 5\r\n"  // 1046 Hz for 100 ms; an unknown note: 50 ms of silence
      "20 DIAL \"1-#\"\r\n"                // 952 Hz and 1208 Hz, each 150 ms and 100 ms of silence
      "30 BEEP: SOUND 1, 5\r\n"            // 220 Hz for 500 ms
      "40 CLICK\r\n");                     // 220 Hz for 50 ms
  ASSERT_EQ(run.Wait(pid), 0);
  Wav wav = ReadWav(run.wavPath());
  ASSERT_TRUE(wav.ok) << wav.problem;
  EXPECT_EQ(wav.rate, 44100);
  EXPECT_EQ(wav.channels, 1);
  EXPECT_EQ(wav.bits, 16);
  std::vector<Stretch> expected = {
      {1046, 4410}, {0, 2205}, {952, 6615}, {0, 4410}, {1208, 6615}, {0, 4410}, {220, 22050}, {0, 2205}, {220, 2205},
  };
  std::vector<Stretch> got = Stretches(wav.samples);
  ASSERT_EQ(got.size(), expected.size());
  int64_t total = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(got[i].samples, expected[i].samples) << "stretch " << i;
    EXPECT_NEAR(got[i].hertz, expected[i].hertz, expected[i].hertz * 0.005 + 0.01) << "stretch " << i;
    total += expected[i].samples;
  }
  for (int16_t sample : wav.samples) ASSERT_TRUE(sample == 0 || sample == kWavAmplitude || sample == -kWavAmplitude);

  // sox reads it as the same 16-bit mono stream of 44100 Hz.
  ASSERT_EQ(std::system("command -v soxi >/dev/null 2>&1"), 0) << "soxi (the sox package) is needed";
  EXPECT_EQ(run.Soxi("-r"), "44100");
  EXPECT_EQ(run.Soxi("-c"), "1");
  EXPECT_EQ(run.Soxi("-b"), "16");
  EXPECT_EQ(run.Soxi("-e"), "Signed Integer PCM");
  EXPECT_EQ(run.Soxi("-s"), std::to_string(total));
}

// A key already waiting ends the alarm after its first complete cycle; the
// letter keys and * and 0 dial their pairs as half the row tone plus half the
// column tone.
TEST(SpeakerWav, AnAlarmWithAKeyWaitingPlaysOneCycleAndLetterKeysDialTheirPairs) {
  WavRun run;
  pid_t pid = run.Start(
      "10 DEF SEG = &H40: POKE &H1E, 120: POKE &H1F, &H2D: POKE &H1A, &H1E: POKE &H1B, 0: POKE &H1C, &H20\r\n"
      "20 ALARM\r\n"
      "30 DIAL \"A*a0D\"\r\n");
  ASSERT_EQ(run.Wait(pid), 0);
  Wav wav = ReadWav(run.wavPath());
  ASSERT_TRUE(wav.ok) << wav.problem;
  std::vector<Stretch> expected = {
      {220, 22050},      {0, 22050},  // one alarm cycle: 500 ms on, 500 ms off
      {348 + 816, 6615}, {0, 4410},   // A
      {470 + 604, 6615}, {0, 4410},   // *, then the small a skipped without a pause
      {470 + 668, 6615}, {0, 4410},   // 0
      {470 + 816, 6615}, {0, 4410},   // D
  };
  std::vector<Stretch> got = Stretches(wav.samples);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(got[i].samples, expected[i].samples) << "stretch " << i;
    EXPECT_NEAR(got[i].hertz, expected[i].hertz, expected[i].hertz * 0.005 + 0.01) << "stretch " << i;
  }
}

TEST(SpeakerWav, AnErrorAfterTheSoundsStillLeavesACompleteFile) {
  WavRun run;
  pid_t pid = run.Start("10 SOUND 48, 2: SOUND 1, 1\r\n20 ERROR 5\r\n");
  EXPECT_EQ(run.Wait(pid), 1);
  Wav wav = ReadWav(run.wavPath());
  ASSERT_TRUE(wav.ok) << wav.problem;
  std::vector<Stretch> got = Stretches(wav.samples);
  ASSERT_EQ(got.size(), 3u);  // the tone, a silence, then the error window's beep
  EXPECT_EQ(got[0].samples, 882);
  EXPECT_NEAR(got[0].hertz, 622, 4);
  EXPECT_EQ(got[1].samples, 441);
  EXPECT_EQ(got[2].samples, 2205);
  EXPECT_NEAR(got[2].hertz, 220, 2);
}

TEST(SpeakerWav, CtrlCCutsASoundShortAndTheFileIsComplete) {
  WavRun run;
  // A tone of 30 seconds; Ctrl-C is error 38 on the Portfolio, caught.
  pid_t pid = run.Start(
      "10 ON ERROR GOTO 100\r\n15 OPEN \"O\", 1, \"READY.TXT\": CLOSE 1\r\n20 SOUND 57, 3000\r\n"
      "30 GOTO 30\r\n100 EXITCODE ERR\r\n");
  EXPECT_TRUE(run.WaitUntilWaiting(pid)) << "the tone never started";
  // Then a while inside the tone, so that it lasts long enough to measure.
  ::usleep(300'000);
  long signalled = NowMs();
  ::kill(pid, SIGINT);
  EXPECT_EQ(run.Wait(pid), 38);
  EXPECT_LT(NowMs() - signalled, 20'000);  // not the rest of the 30 seconds
  Wav wav = ReadWav(run.wavPath());
  ASSERT_TRUE(wav.ok) << wav.problem;
  std::vector<Stretch> got = Stretches(wav.samples);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_GT(got[0].samples, 0);
  EXPECT_LT(got[0].samples, 10 * 44100);
  EXPECT_NEAR(got[0].hertz, 1046, 6);
}

// PGSHOW's wait on the clock ends at Ctrl-C as a sound does, and the break
// is error 38 of the program's next look for it.
TEST(PortfolioWaits, CtrlCEndsPgshowsWaitAsItEndsASound) {
  WavRun run;
  pid_t pid = run.Start(
      "10 ON ERROR GOTO 100\r\n20 PGSAVE \"P\"\r\n25 OPEN \"O\", 1, \"READY.TXT\": CLOSE 1\r\n"
      "30 PGSHOW \"P\", 30\r\n40 GOTO 30\r\n100 EXITCODE ERR\r\n");
  EXPECT_TRUE(run.WaitUntilWaiting(pid)) << "the wait never started";
  long signalled = NowMs();
  ::kill(pid, SIGINT);
  EXPECT_EQ(run.Wait(pid), 38);
  EXPECT_LT(NowMs() - signalled, 20'000);  // not the rest of the 30 seconds
}

TEST(SpeakerWav, SquareWaveAndLengths) {
  EXPECT_EQ(SamplesFor(10), 441);
  EXPECT_EQ(SamplesFor(150), 6615);
  EXPECT_EQ(SamplesFor(0), 0);
  // 220 Hz: a half period is 100.2 samples.
  EXPECT_EQ(SquareWaveSample(220, 0), kWavAmplitude);
  EXPECT_EQ(SquareWaveSample(220, 100), kWavAmplitude);
  EXPECT_EQ(SquareWaveSample(220, 101), -kWavAmplitude);
  EXPECT_EQ(SquareWaveSample(220, 201), kWavAmplitude);
  EXPECT_EQ(SquareWaveSample(0, 5), 0);
}

}  // namespace
}  // namespace zantic
