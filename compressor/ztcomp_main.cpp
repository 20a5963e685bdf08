// ZTCOMP file1 file2: packs file1 (as a rule a BASIC program text) into the
// compressed program file file2, which the interpreter loads like the text.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "compressor/lzss_coder.h"

namespace zantic {
namespace {

constexpr char kBanner[] =
    "ZANTIC Compress, Version 1.0 - LZSS packer for ZANTIC program files\n";
constexpr char kUsage[] = "ZTCOMP file1 file2";
constexpr char kHelp[] =
    "ZTCOMP file1 file2\n"
    "       ztcomp --help | -h | --version\n"
    "\n"
    "Packs file1, as a rule a BASIC program text, into the compressed program\n"
    "file file2, which ZANTIC loads and runs like the plain text. file2 is\n"
    "created, or overwritten when it exists.\n"
    "\n"
    "Messages go to standard output as the original wrote them (\"??? NAME\" for\n"
    "a file that cannot be used); the reason goes to standard error.\n"
    "\n"
    "Exit status: 0 when file2 is written, 1 for any failure.\n";
constexpr char kVersion[] = "ztcomp 1.0, LZSS packer (ring of 4096 bytes, matches of 3 to 18)\n";

// The reason for a failure, on standard error beside the fixed message.
void Reason(const char* format, const char* name, const char* detail = "") {
  std::fprintf(stderr, "ztcomp: ");
  std::fprintf(stderr, format, name, detail);
  std::fputc('\n', stderr);
}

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
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fputs(kVersion, stdout);
    return 0;
  }
  if (argc != 3) {
    std::fputs(kUsage, stdout);
    std::fflush(stdout);
    Reason("two file names are needed, the input and the output (see ztcomp --help)%s", "");
    return 1;
  }
  const char* inputName = argv[1];
  const char* outputName = argv[2];

  std::FILE* input = std::fopen(inputName, "rb");
  int inputError = errno;
  bool folder = input != nullptr && IsDirectory(input);
  if (folder) {
    std::fclose(input);
    input = nullptr;
  }
  if (input == nullptr) {
    std::printf("??? %s\n", inputName);
    std::fflush(stdout);
    if (folder) {
      Reason("cannot read %s: it is a folder%s", inputName);
    } else {
      Reason("cannot read %s: %s", inputName, std::strerror(inputError));
    }
    return 1;
  }
  if (IsSameFile(input, outputName)) {
    std::fclose(input);
    std::printf("??? %s\n", outputName);
    std::fflush(stdout);
    Reason("%s is the input file itself: writing it would empty it before it is read%s", outputName);
    return 1;
  }
  std::FILE* output = std::fopen(outputName, "wb");
  if (output == nullptr) {
    int outputError = errno;
    std::fclose(input);
    std::printf("??? %s\n", outputName);
    std::fflush(stdout);
    std::string folder(outputName);
    size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
    struct stat info {};
    if (outputError == ENOENT && stat(folder.c_str(), &info) != 0) {
      Reason("cannot create %s: there is no folder %s", outputName, folder.c_str());
    } else {
      Reason("cannot create %s: %s", outputName, std::strerror(outputError));
    }
    return 1;
  }

  LzssCoderState state{};
  const LzssCounts counts = CompressFile(input, output, state, ShowProgress);
  std::fclose(input);
  // The summary follows all the same, but a file that could not be written
  // whole is no success.
  bool written = std::ferror(output) == 0;
  int writeError = errno;
  if (std::fclose(output) != 0 && written) {
    written = false;
    writeError = errno;
  }

  std::printf("%s : %ld bytes\n", inputName, static_cast<long>(counts.bytesRead));
  std::printf("%s : %ld bytes\n", outputName, static_cast<long>(counts.streamBytes));
  // An empty input has an empty stream: its ratio shows as 0.000%.
  const double ratio =
      counts.bytesRead == 0 ? 0.0 : 100.0 * counts.streamBytes / counts.bytesRead;
  std::printf("Out/In: %.3f%%\n", ratio);
  if (!written) {
    std::fflush(stdout);
    Reason("cannot write %s: %s", outputName, std::strerror(writeError));
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace zantic

int main(int argc, char** argv) { return zantic::Run(argc, argv); }
