// Errors and error reports: ErrorState, the error table of numbers 0 to 76,
// RaiseError and the position arithmetic of the reports and the trace.
#pragma once

#include <cstdint>
#include <string>

namespace zantic {

struct Interpreter;

// The expected-character error ("%c expected").
constexpr int kExpectedError = -1;
constexpr int kHighestErrorNumber = 76;

// Error numbers the interpreter raises.
namespace err {
enum : int {
  kNextWithoutFor = 1, kSyntax = 2, kReturnWithoutGosub = 3, kOutOfData = 4,
  kIllegalFunctionCall = 5, kOverflow = 6, kOutOfMemory = 7, kUndefinedLine = 8,
  kSubscript = 9, kDuplicateDefinition = 10, kDivisionByZero = 11, kTypeMismatch = 13,
  kOutOfStringSpace = 14, kStringTooLong = 15, kResumeWithoutError = 20,
  kForWithoutNext = 26, kWhileWithoutWend = 29, kWendWithoutWhile = 30,
  kArrayUndefined = 31, kNotAVariable = 32, kTooManyLines = 33, kDuplicateLine = 34,
  kTooManyFors = 35, kTooManyGosubs = 36, kNameTooLong = 37, kBreak = 38,
  kPortfolioOnly = 39, kNotALotusFile = 40, kTooManyWhiles = 41, kUntilWithoutRepeat = 42,
  kTooManyRepeats = 43, kTooManyVariables = 44, kInternal = 51, kBadFileNumber = 52,
  kFileNotFound = 53, kBadFileMode = 54, kFileAlreadyOpen = 55, kDiskFull = 61,
  kInputPastEnd = 62, kAdvancedFeature = 73, kPathNotFound = 76,
};
}  // namespace err

struct ErrorState {
  int16_t number = 0;          // ERR; -1 for the expected-character error
  uint16_t line = 0;           // ERL
  char message[32] = {};       // ERMSG$: "" before the first error
  char expectedChar = 0;
  bool trapOn = false;
  uint16_t trapPosition = 0;
  uint16_t handlerActive = 0;
  // The position last computed (by an error or by the trace).
  uint16_t currentLine = 0;
  uint16_t column = 0;
  uint16_t textOffset = 0;  // ERADR
  // The report on the screen ended the run: where it points in the text.
  bool reported = false;
  uint16_t reportedPosition = 0;
};

// The message of error n as the error table gives it: its text, or its own
// number in decimal for the numbers without a text. n must be 0..76.
const char* ErrorMessage(int n, char* numberBuffer);

// The position of p in the program text: line (1 + carriage returns before
// p), column (bytes after the last of them, the line feed counted) and offset.
void ComputePosition(Interpreter& z, uint16_t position);

// The program line of the last error report and under it a caret under the
// reported position (code page 437 as UTF-8, each line ended by LF), for a
// user at a terminal; "" when no report ended the run.
std::string ReportedSourceLine(const Interpreter& z);

// Records the error, then hands it to the program's trap or reports it and
// ends the run with status 1. Never returns.
[[noreturn]] void RaiseError(Interpreter& z, int n);

// ERMSG$: the message of the most recent error, "" before the first.
const char* ErrorMessageText(const Interpreter& z);

}  // namespace zantic
