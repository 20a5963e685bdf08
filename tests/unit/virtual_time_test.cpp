// Runs without real time, as the fuzz targets make them: the virtual clock
// (each reading a fixed step on), the speaker that returns at once, and a
// whole Portfolio program with its longest waits, run in-process.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/host_clock.h"
#include "platform/speaker.h"
#include "tests/fuzz/program_run.h"

namespace zantic {
namespace {

TEST(VirtualClock, EachReadingIsOneStepOnFromTheStart) {
  HostClock clock;
  ASSERT_TRUE(clock.SetVirtual("2024-12-31T23:59:59", 250));
  ClockReading r = clock.Now();
  EXPECT_EQ(r.second, 59);
  EXPECT_EQ(r.hundredths, 25);
  r = clock.Now();
  EXPECT_EQ(r.hundredths, 50);
  clock.Now();
  r = clock.Now();  // one second on: the new year
  EXPECT_EQ(r.year, 2025);
  EXPECT_EQ(r.month, 1);
  EXPECT_EQ(r.day, 1);
  EXPECT_EQ(r.hour, 0);
  EXPECT_EQ(r.second, 0);
  EXPECT_EQ(r.hundredths, 0);
  // Seconds and ticks read the same clock and step it too.
  int64_t seconds = clock.Seconds();  // 1.25 s on
  EXPECT_EQ(clock.Seconds(), seconds);  // 1.5 s on: the same second
  EXPECT_EQ(clock.TicksSinceMidnight(), uint32_t(0.75 * 1573040.0 / 86400.0));
}

TEST(VirtualClock, AStepOrAStartThatCannotBeIsRefused) {
  HostClock clock;
  EXPECT_FALSE(clock.SetVirtual("2024-12-31T23:59:59", 0));
  EXPECT_FALSE(clock.SetVirtual("tomorrow", 50));
}

TEST(InstantSpeaker, RecordsEachSoundWholeAndReturnsAtOnce) {
  const std::string path = ::testing::TempDir() + "/instant.wav";
  {
    Speaker speaker(SoundMode::kInstant);
    std::string problem;
    ASSERT_TRUE(speaker.RecordTo(path, &problem)) << problem;
    EXPECT_TRUE(speaker.Play(1046, 100));
    EXPECT_TRUE(speaker.Play(0, 50));
  }
  std::ifstream file(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 44u + 2 * (4410 + 2205));
  for (size_t i = 0; i < 4410; ++i) {
    auto sample = int16_t(uint8_t(bytes[44 + 2 * i]) | uint8_t(bytes[45 + 2 * i]) << 8);
    ASSERT_EQ(sample, SquareWaveSample(1046, int64_t(i))) << i;
  }
  for (size_t i = 4410; i < 4410 + 2205; ++i) ASSERT_EQ(bytes[44 + 2 * i], 0) << i;
  // An hour's tone, which played would outlast the test's time limit.
  Speaker silent(SoundMode::kInstant);
  EXPECT_TRUE(silent.Play(440, 3'600'000));
}

// The fuzz targets' run of a whole program: the waits of PGSHOW, SOUND,
// ALARM and a TIMER loop pass in virtual time, and the program goes on to
// write its file.
TEST(VirtualTimeRun, APortfolioProgramsLongWaitsEndAndItRunsOn) {
  const std::string program =
      "10 PGSAVE \"P\"\r\n"
      "20 PGSHOW \"P\", 30\r\n"
      "30 SOUND 57, 3000: ALARM: DIAL \"0123456789\"\r\n"
      "40 T = TIMER\r\n"
      "50 IF TIMER - T < 60 THEN 50\r\n"
      "60 OPEN \"O\", 1, \"DONE.TXT\": PRINT #1, \"done\": CLOSE 1\r\n";
  const std::filesystem::path done = std::filesystem::path(fuzzing::ProgramScratch()) / "DONE.TXT";
  std::filesystem::remove(done);
  zantic::fuzzing::ProgramSetup setup;
  setup.machine = MachineKind::kPortfolio;
  fuzzing::RunProgram(reinterpret_cast<const uint8_t*>(program.data()), program.size(), setup);
  std::ifstream file(done);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "done\r\n");
}

}  // namespace
}  // namespace zantic
