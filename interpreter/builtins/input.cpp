#include "interpreter/builtins/input.h"

#include "interpreter/builtins/files.h"
#include "interpreter/builtins/numeric_functions.h"
#include "interpreter/core/bios_calls.h"
#include "interpreter/core/errors.h"
#include "interpreter/core/interpreter.h"
#include "interpreter/core/statements.h"
#include "interpreter/core/variables.h"
#include "platform/bios_services.h"

namespace zantic {

namespace {

// A field read from a file: its first characters, and its real length, which
// may be longer (the rest is read and dropped). A field that does not fit its
// variable raises error 15, as any string too long for its storage.
struct Field {
  char text[kStringWorkingSize];
  int kept = 0;
  int length = 0;

  void Put(int c) {
    if (kept < kStringWorkingSize - 1) text[kept++] = char(c);
    ++length;
  }
};

void Store(Interpreter& z, StringLocation target, const Field& field) {
  if (field.length >= target.capacity || field.length > field.kept) RaiseError(z, err::kStringTooLong);
  StoreString(z, target, field.text, field.length);
}

// Numeric field: spaces skipped, then up to a line feed, space, "," or the end
// of the file; the ending character is consumed.
Real ReadNumberField(Interpreter& z, int f) {
  Field field;
  int c;
  do {
    c = ReadFileByte(z, f);
  } while (c == ' ');
  while (c != EOF && c != '\n' && c != ' ' && c != ',') {
    field.Put(c);
    c = ReadFileByte(z, f);
  }
  return LeadingNumber(field.text, field.kept);
}

// LINE field: everything up to the line feed, which is consumed and not kept.
void ReadLineField(Interpreter& z, int f, Field& field) {
  for (int c = ReadFileByte(z, f); c != EOF && c != '\n'; c = ReadFileByte(z, f)) field.Put(c);
}

// String field: a quoted text, or the text up to "," or the line end without
// its trailing spaces.
void ReadStringField(Interpreter& z, int f, Field& field) {
  int c;
  do {
    c = ReadFileByte(z, f);
  } while (c == ' ');
  if (c == '"') {
    for (c = ReadFileByte(z, f); c != EOF && c != '"'; c = ReadFileByte(z, f)) field.Put(c);
    // A line feed or a comma after the closing quote belongs to this field.
    c = ReadFileByte(z, f);
    if (c != '\n' && c != ',') UnreadFileByte(z, f, c);
    return;
  }
  if (c == EOF) {
    // The end of the file met first reads as its mark, character 255.
    field.Put(0xFF);
    return;
  }
  int lastNonSpace = 0;
  for (; c != EOF && c != ',' && c != '\n'; c = ReadFileByte(z, f)) {
    field.Put(c);
    if (c != ' ') lastNonSpace = field.length;
  }
  field.length = lastNonSpace;
  if (field.kept > lastNonSpace) field.kept = lastNonSpace;
}

void WriteQuestionMark(Interpreter& z) { z.console.Write("? ", 2); }

}  // namespace

int ReadKeyboardLine(Interpreter& z, char* line) {
  FlushKeyboard(z);
  int count = ReadLine(z.machine, *z.host.keyboard, z.console, line, kMaxTypedLine);
  z.console.LineEnd();
  return count;
}

// INPUT ["prompt" (; or ,)] variable [, variable ...]   and   INPUT #f, variable [, ...]
void ExecInput(Interpreter& z) {
  // The LINE mark lives for this statement only: taken here, so that an error
  // that ends the statement cannot leave it on for a later INPUT.
  bool lineMark = z.files.lineMark;
  z.files.lineMark = false;

  int f = 0;  // 0: the keyboard
  Scan(z);
  if (z.token.IsDelimiter('#')) {
    f = ReadFileNumber(z, true);
    Expect(z, ',');
  } else if (z.token.type == TokenType::kQuote) {
    int shown = z.token.length < kTokenTextCapacity ? z.token.length : kTokenTextCapacity;
    z.console.Write(z.token.text, size_t(shown));  // written as it is: "%" is no format here
    Scan(z);
    if (z.token.IsDelimiter(';')) {
      WriteQuestionMark(z);
    } else if (!z.token.IsDelimiter(',')) {
      RaiseError(z, err::kSyntax);
    }
  } else {
    WriteQuestionMark(z);
    Unread(z);
  }

  for (;;) {
    Scan(z);
    if (z.token.type == TokenType::kVariable) {
      uint16_t location = NumericRef(z);
      Real value;
      if (f != 0) {
        value = ReadNumberField(z, f);
      } else {
        char line[kMaxTypedLine + 1];
        int count = ReadKeyboardLine(z, line);
        value = LeadingNumber(line, count);
      }
      WriteReal(z, location, value);
    } else if (z.token.type == TokenType::kVariableString) {
      StringLocation target = StringRef(z);
      if (f != 0) {
        Field field;
        if (lineMark) {
          ReadLineField(z, f, field);
          lineMark = false;
        } else {
          ReadStringField(z, f, field);
        }
        Store(z, target, field);
      } else {
        char line[kMaxTypedLine + 1];
        int count = ReadKeyboardLine(z, line);
        StoreString(z, target, line, count);
      }
    } else {
      RaiseError(z, err::kSyntax);
    }
    Scan(z);
    if (!z.token.IsDelimiter(',')) break;
  }
  Unread(z);
}

// LINE INPUT ...: INPUT with the LINE mark on.
void ExecLine(Interpreter& z) {
  Scan(z);
  if (z.token.type != TokenType::kCommand || z.token.code != tc::kInput) RaiseError(z, err::kSyntax);
  z.files.lineMark = true;
  ExecInput(z);
}

}  // namespace zantic
