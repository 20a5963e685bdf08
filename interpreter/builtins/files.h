// File input and output: the FileTable of ten slots, file numbers, OPEN and
// CLOSE. Every file is a text file: reading turns CR LF into LF and ends at
// Ctrl-Z; writing turns LF into CR LF.
#pragma once

#include <cstdio>

namespace zantic {

struct Interpreter;

// Empties the ten slots (RUN). What they hold is closed first, its buffered
// output written out: a dropped stream would otherwise stay open, unreachable,
// until the process ends.
void ResetFileSlots(Interpreter& z);

// Writes out and closes every open file (the end of the process).
void CloseAllFiles(Interpreter& z);

// A file number: TruncInt of the expression at TextPosition; error 52 when it
// lies outside 1..10. With mustBeOpen, also error 52 for an empty slot.
int ReadFileNumber(Interpreter& z, bool mustBeOpen);

// The next byte of open file f in text mode, or EOF at its end (CR LF reads
// as LF; Ctrl-Z ends the file).
int ReadFileByte(Interpreter& z, int f);
// Puts back the byte last read (one byte of look-ahead, as ungetc).
void UnreadFileByte(Interpreter& z, int f, int byte);
// True when the next read from file f would meet its end (EOF); the position
// does not change.
bool FileAtEnd(Interpreter& z, int f);
// Writes bytes to open file f in text mode (LF as CR LF).
void WriteFileBytes(Interpreter& z, int f, const char* bytes, int length);
// The lowest file number that is not open; error 52 when all ten are.
int FreeFileNumber(Interpreter& z);

}  // namespace zantic
