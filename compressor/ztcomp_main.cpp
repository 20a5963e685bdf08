// ZTCOMP file1 file2: packs file1 (as a rule a BASIC program text) into the
// compressed program file file2, which the interpreter loads like the text.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "compressor/lzss_coder.h"

namespace zantic {
namespace {

constexpr char kBanner[] =
    "ZANTIC Compress, Version 1.0 - LZSS packer for ZANTIC program files\n";
constexpr char kUsage[] = "ZTCOMP file1 file2";
constexpr char kHelp[] =
    "ZTCOMP file1 file2\n"
    "\n"
    "Packs file1, as a rule a BASIC program text, into the compressed program\n"
    "file file2, which ZANTIC loads and runs like the plain text. file2 is\n"
    "created, or overwritten when it exists.\n";

bool IsDirectory(std::FILE* file) {
  struct stat info {};
  return fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode);
}

// True when name is the file already open as input: creating it would empty
// the input before it is read.
bool IsSameFile(std::FILE* input, const char* name) {
  struct stat in {};
  struct stat out {};
  return fstat(fileno(input), &in) == 0 && stat(name, &out) == 0 && in.st_dev == out.st_dev &&
         in.st_ino == out.st_ino;
}

void ShowProgress(std::uint32_t bytesRead) {
  std::printf("%12ld\r", static_cast<long>(bytesRead));
  std::fflush(stdout);  // the line ends with a carriage return only
}

int Run(int argc, char** argv) {
  std::fputs(kBanner, stdout);
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (argc != 3) {
    std::fputs(kUsage, stdout);
    return 1;
  }
  const char* inputName = argv[1];
  const char* outputName = argv[2];

  std::FILE* input = std::fopen(inputName, "rb");
  if (input != nullptr && IsDirectory(input)) {
    std::fclose(input);
    input = nullptr;
  }
  if (input == nullptr) {
    std::printf("??? %s\n", inputName);
    return 1;
  }
  if (IsSameFile(input, outputName)) {
    std::fclose(input);
    std::printf("??? %s\n", outputName);
    return 1;
  }
  std::FILE* output = std::fopen(outputName, "wb");
  if (output == nullptr) {
    std::fclose(input);
    std::printf("??? %s\n", outputName);
    return 1;
  }

  LzssCoderState state{};
  const LzssCounts counts = CompressFile(input, output, state, ShowProgress);
  std::fclose(input);
  std::fclose(output);  // write errors are not reported; the summary follows all the same

  std::printf("%s : %ld bytes\n", inputName, static_cast<long>(counts.bytesRead));
  std::printf("%s : %ld bytes\n", outputName, static_cast<long>(counts.streamBytes));
  // An empty input has an empty stream: its ratio shows as 0.000%.
  const double ratio =
      counts.bytesRead == 0 ? 0.0 : 100.0 * counts.streamBytes / counts.bytesRead;
  std::printf("Out/In: %.3f%%\n", ratio);
  return 0;
}

}  // namespace
}  // namespace zantic

int main(int argc, char** argv) { return zantic::Run(argc, argv); }
