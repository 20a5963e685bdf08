// The sound statements as they are heard: a whole run of the interpreter on
// the Portfolio machine records every tone and silence into a WAV file, and
// each one is measured here, its length to the sample and its frequency from
// the square wave's half-periods.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kRate = 44100;

// One stretch of the recording: a tone (its frequency measured) or a silence.
struct Stretch {
  bool tone;
  int64_t samples;
  double hertz;
};

std::vector<int16_t> ReadSamples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::string data = bytes.str();
  std::vector<int16_t> samples;
  if (data.size() < 44 || data.compare(0, 4, "RIFF") != 0 || data.compare(8, 4, "WAVE") != 0) return samples;
  for (size_t i = 44; i + 1 < data.size(); i += 2) {
    samples.push_back(int16_t(uint8_t(data[i]) | uint8_t(data[i + 1]) << 8));
  }
  return samples;
}

// Splits the samples into tones (no zero sample in them) and silences; a
// tone's frequency is its half-periods over twice its length.
std::vector<Stretch> Stretches(const std::vector<int16_t>& samples) {
  std::vector<Stretch> out;
  size_t i = 0;
  while (i < samples.size()) {
    bool tone = samples[i] != 0;
    size_t j = i;
    int halves = 1;
    while (j + 1 < samples.size() && (samples[j + 1] != 0) == tone) {
      if (tone && (samples[j + 1] > 0) != (samples[j] > 0)) ++halves;
      ++j;
    }
    int64_t n = int64_t(j - i + 1);
    out.push_back({tone, n, tone ? halves * double(kRate) / (2.0 * double(n)) : 0.0});
    i = j + 1;
  }
  return out;
}

struct HeardRun {
  int status = -1;
  std::string output;
  std::vector<Stretch> heard;
};

HeardRun RunProgram(const std::string& program, const std::string& keys) {
  char pattern[] = "/tmp/zantic-wav-XXXXXX";
  HeardRun run;
  if (::mkdtemp(pattern) == nullptr) return run;
  std::string folder = pattern;
  std::ofstream(folder + "/PROG.BAS", std::ios::binary) << program;
  std::ofstream(folder + "/KEYS", std::ios::binary) << keys;
  std::string command = "cd '" + folder + "' && '" ZANTIC_BINARY
                        "' --machine=portfolio --sound=off --wav=OUT.WAV PROG.BAS <KEYS >OUT.TXT 2>ERR.TXT";
  int result = std::system(command.c_str());
  run.status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  std::ifstream in(folder + "/OUT.TXT", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  run.output = text.str();
  run.heard = Stretches(ReadSamples(folder + "/OUT.WAV"));
  fs::remove_all(folder);
  return run;
}

void ExpectHeard(const std::vector<Stretch>& heard, const std::vector<Stretch>& expected) {
  ASSERT_EQ(heard.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(heard[i].tone, expected[i].tone);
    EXPECT_EQ(heard[i].samples, expected[i].samples);
    if (expected[i].tone) {
      EXPECT_NEAR(heard[i].hertz, expected[i].hertz, expected[i].hertz * 0.01);
    }
  }
}

constexpr int64_t Ms(int milliseconds) { return int64_t(milliseconds) * kRate / 1000; }

TEST(SoundStatementsHeard, ClickBeepSoundAndDialPlayTheirTonesForTheirLengths) {
  HeardRun run = RunProgram(
      "10 CLICK : SOUND 1, 5\r\n"
      "20 BEEP : SOUND 1, 5\r\n"
      "30 SOUND 57, 10 : SOUND 1, 10\r\n"
      "40 DIAL \"1-#\"\r\n"
      "50 PRINT \"done\"\r\n",
      "");
  EXPECT_EQ(run.status, 0) << run.output;
  ExpectHeard(run.heard, {
                             {true, Ms(50), 220},    // CLICK
                             {false, Ms(50), 0},     // SOUND with a code the table lacks: silence
                             {true, Ms(500), 220},   // BEEP
                             {false, Ms(50), 0},
                             {true, Ms(100), 1046},  // SOUND 57 (39h), 10 tens of milliseconds
                             {false, Ms(100), 0},
                             {true, Ms(150), 952},   // "1": (697 + 1209) / 2; the hyphen is skipped
                             {false, Ms(100), 0},
                             {true, Ms(150), 1208},  // "#": (941 + 1477) / 2
                             {false, Ms(100), 0},
                         });
}

TEST(SoundStatementsHeard, AlarmEndsAfterTheCycleInWhichAKeyCameAndTheKeyIsGone) {
  HeardRun run = RunProgram("10 ALARM\r\n20 PRINT \"[\"; INKEY$; \"]\"\r\n", "x");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("[]"), std::string::npos) << run.output;
  ExpectHeard(run.heard, {{true, Ms(500), 220}, {false, Ms(500), 0}});
}

}  // namespace
