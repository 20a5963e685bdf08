// The default printer file ZANTIC.PRN goes through the DOS name layer: a link
// planted in its place that leads out of drive C: is refused, and a FIFO or a
// device there is refused at once instead of stopping the run.
#include "platform/printer.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace zantic {
namespace {

namespace fs = std::filesystem;

class DefaultPrinter : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/printer_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    top_ = pattern;
    c_ = top_ + "/c";
    fs::create_directory(c_);
    std::ofstream(top_ + "/bashrc") << "keep\n";
    std::string problem;
    dos_ = DosFileSystem::Create(DefaultDriveMap(c_), &problem);
    ASSERT_TRUE(dos_.has_value()) << problem;
  }
  void TearDown() override { fs::remove_all(top_); }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Prints "AB" through a default printer; what it said on standard error.
  std::string PrintAB() {
    ::testing::internal::CaptureStderr();
    {
      Printer printer("", &*dos_, PrinterHandle::kPrinter);
      printer.Write("AB", 2);
      printer.Flush();
    }
    return ::testing::internal::GetCapturedStderr();
  }

  std::string top_, c_;
  std::optional<DosFileSystem> dos_;
};

TEST_F(DefaultPrinter, AppendsToZanticPrnInDriveC) {
  std::ofstream(c_ + "/ZANTIC.PRN", std::ios::binary) << "old";
  EXPECT_EQ(PrintAB(), "");
  EXPECT_EQ(Read(c_ + "/ZANTIC.PRN"), "oldAB");
}

TEST_F(DefaultPrinter, ALinkOutOfTheDriveIsRefusedWithOneLine) {
  fs::create_symlink("../bashrc", c_ + "/ZANTIC.PRN");
  const std::string said = PrintAB();
  EXPECT_EQ(Read(top_ + "/bashrc"), "keep\n");
  EXPECT_EQ(said,
            "zantic: cannot open the printer output C:\\ZANTIC.PRN: it is a link that leads out of "
            "drive C:; printer output is dropped\n");
}

TEST_F(DefaultPrinter, AFifoIsRefusedWithoutWaiting) {
  ASSERT_EQ(::mkfifo((c_ + "/ZANTIC.PRN").c_str(), 0644), 0);
  EXPECT_EQ(PrintAB(),
            "zantic: cannot open the printer output C:\\ZANTIC.PRN: it is not a regular file; "
            "printer output is dropped\n");
}

}  // namespace
}  // namespace zantic
