#include "interpreter/core/control_flow.h"

#include "interpreter/builtins/eval_number.h"
#include "interpreter/core/error_trap.h"
#include "interpreter/core/errors.h"
#include "interpreter/core/interpreter.h"
#include "interpreter/core/statements.h"
#include "interpreter/core/variables.h"

namespace zantic {

namespace {

bool IsCommand(const Token& t, uint8_t code) { return t.type == TokenType::kCommand && t.code == code; }

// Scans forward from TextPosition with a count of 1: `opener` raises it,
// `closer` lowers it, until a closer brings it to 0; false at the end of
// the text. Nothing between is executed; comments are scanned like code.
bool ScanToMatching(Interpreter& z, uint8_t opener, uint8_t closer) {
  int count = 1;
  for (;;) {
    Scan(z);
    const Token& t = z.token;
    if (t.type == TokenType::kEndOfText) return false;
    if (t.type != TokenType::kCommand) continue;
    if (t.code == opener) {
      ++count;
    } else if (t.code == closer && --count == 0) {
      return true;
    }
  }
}

// A line target that leads somewhere: error 8 otherwise.
uint16_t TargetPosition(Interpreter& z) {
  uint16_t before = z.textPosition;
  Scan(z);
  // The trace build shows the evaluation of every target.
  if (z.token.type == TokenType::kNumber && !z.trace.panes) {
    // A number followed by no operator is the whole expression: its line is
    // found once and kept with the number's token.
    int32_t key = z.token.cacheKey;
    uint16_t known = z.token.linePosition;
    const char* text = z.token.text;
    uint16_t length = z.token.length;
    Real value = z.token.hasValue ? z.token.value : 0;
    bool hasValue = z.token.hasValue;
    Scan(z);
    if (z.token.op == Operator::kNone) {
      Unread(z);
      if (known != 0) return known;
      if (!hasValue) value = NumberLiteralValue(text, length);
      uint16_t position = FindLine(z, LineTarget(value));
      if (position == kNoPosition) RaiseError(z, err::kUndefinedLine);
      if (key >= 0) z.tokenCache.entries[size_t(key)].head.linePosition = position;
      return position;
    }
  }
  z.textPosition = before;
  uint16_t position = FindLine(z, LineTarget(EvalNumber(z)));
  if (position == kNoPosition) RaiseError(z, err::kUndefinedLine);
  return position;
}

// The error of a skipped FOR or WHILE counts at the line of its statement.
[[noreturn]] void RaiseAtStatement(Interpreter& z, uint16_t statement, int n) {
  z.token.start = statement;
  RaiseError(z, n);
}

}  // namespace

void JumpToLine(Interpreter& z) { z.textPosition = TargetPosition(z); }

void ResetControlStacks(Interpreter& z) {
  z.stacks.forDepth = 0;
  z.stacks.gosubDepth = 0;
  z.stacks.whileDepth = 0;
  z.stacks.repeatDepth = 0;
}

void CallLine(Interpreter& z) {
  uint16_t position = TargetPosition(z);
  Scan(z);
  if (z.token.IsDelimiter(',')) {
    SkipLine(z);  // reached through an ON ... GOSUB list
  } else {
    Unread(z);
  }
  if (z.stacks.gosubDepth >= kGosubDepth) RaiseError(z, err::kTooManyGosubs);
  z.stacks.gosubStack[size_t(z.stacks.gosubDepth++)] = z.textPosition;
  z.textPosition = position;
}

// GOTO target
void ExecGoto(Interpreter& z) { JumpToLine(z); }

// GOSUB target
void ExecGosub(Interpreter& z) { CallLine(z); }

// RETURN
void ExecReturn(Interpreter& z) {
  if (z.stacks.gosubDepth == 0) RaiseError(z, err::kReturnWithoutGosub);
  z.textPosition = z.stacks.gosubStack[size_t(--z.stacks.gosubDepth)];
}

// ON v GOTO|GOSUB target [, target ...]   and   ON ERROR GOTO target
void ExecOn(Interpreter& z) {
  Scan(z);
  bool onError = IsCommand(z.token, tc::kError);
  Unread(z);
  if (onError) {
    Scan(z);
    ExecOnErrorGoto(z);
    return;
  }
  int32_t v = TruncLong(EvalNumber(z));
  Scan(z);
  bool gosub = IsCommand(z.token, tc::kGosub);
  if (!gosub && !IsCommand(z.token, tc::kGoto)) RaiseError(z, err::kSyntax);
  if (v < 1) {
    SkipLine(z);
    return;
  }
  for (int32_t i = 1; i < v; ++i) {
    Scan(z);  // a single-token item
    Scan(z);
    if (!z.token.IsDelimiter(',')) {
      Unread(z);
      return;  // the list is shorter than v
    }
  }
  if (gosub) {
    CallLine(z);
  } else {
    JumpToLine(z);
  }
}

namespace {

// IF condition THEN ... [ELSE ...] in the trace build: one line only. A
// false condition skips to the line end or the first ELSE, counting no
// nested IF; THEN is required only of a true one.
void OneLineIf(Interpreter& z, bool holds) {
  if (holds) {
    Scan(z);
    if (!IsCommand(z.token, tc::kThen)) RaiseError(z, err::kSyntax);
    Scan(z);
    Unread(z);
    if (z.token.type == TokenType::kNumber) JumpToLine(z);
    return;
  }
  for (;;) {
    Scan(z);
    const Token& t = z.token;
    if (t.type == TokenType::kEndOfText) return;
    if (t.type == TokenType::kDelimiter && t.code == tc::kLineEnd) return;
    if (IsCommand(t, tc::kElse)) {
      Scan(z);
      Unread(z);
      if (z.token.type == TokenType::kNumber) JumpToLine(z);
      return;
    }
  }
}

}  // namespace

// IF condition THEN ... [ELSE ...]   (one line, or a block up to ENDIF)
void ExecIf(Interpreter& z) { ContinueIf(z, IsTrue(EvalNumber(z))); }

void ContinueIf(Interpreter& z, bool holds) {
  if (!z.profile.blockIf) {
    OneLineIf(z, holds);
    return;
  }
  Scan(z);
  if (!IsCommand(z.token, tc::kThen)) RaiseError(z, err::kSyntax);
  // Where the search of a false one-line IF ends at its line end is kept
  // with the THEN token, for as long as the text is unchanged.
  int32_t thenKey = z.token.cacheKey;
  uint16_t knownEnd = z.token.linePosition;
  Scan(z);
  bool block = z.token.code == tc::kLineEnd && z.token.type == TokenType::kDelimiter;
  if (!block) Unread(z);
  if (holds) {
    if (!block && z.token.type == TokenType::kNumber) JumpToLine(z);
    return;
  }
  if (!block && knownEnd != 0) {
    z.textPosition = knownEnd;
    return;
  }
  int depth = 1;
  for (;;) {
    Scan(z);
    const Token& t = z.token;
    if (t.type == TokenType::kEndOfText) return;
    if (t.type == TokenType::kDelimiter && t.code == tc::kLineEnd) {
      if (!block) {
        if (thenKey >= 0) z.tokenCache.entries[size_t(thenKey)].head.linePosition = z.textPosition;
        return;
      }
      continue;
    }
    if (t.type != TokenType::kCommand) continue;
    if (t.code == tc::kEndif) return;  // any ENDIF ends the search
    if (t.code == tc::kIf) {
      ++depth;
    } else if (t.code == tc::kElse && --depth == 0) {
      Scan(z);
      if (z.token.type == TokenType::kNumber) {
        Unread(z);
        JumpToLine(z);
      } else {
        Unread(z);
      }
      return;
    }
  }
}

// ELSE met by execution: the THEN part has run.
void ExecElse(Interpreter& z) {
  if (!z.profile.blockIf) {
    SkipLine(z);  // no block form
    return;
  }
  Scan(z);
  if (z.token.type == TokenType::kDelimiter && z.token.code == tc::kLineEnd) {
    for (;;) {
      Scan(z);
      if (z.token.type == TokenType::kEndOfText) return;
      if (IsCommand(z.token, tc::kEndif)) return;
    }
  }
  SkipLine(z);
}

// ENDIF met by execution
void ExecEndif(Interpreter& z) { SkipLine(z); }

// FOR variable = start TO limit [STEP step]
void ExecFor(Interpreter& z) {
  uint16_t statement = z.token.start;
  Scan(z);
  uint16_t variable = NumericRef(z);
  Expect(z, '=');
  Real start = EvalNumber(z);
  Scan(z);
  if (!IsCommand(z.token, tc::kTo)) RaiseError(z, err::kSyntax);
  Real limit = EvalNumber(z);
  Real step = 1.0f;
  Scan(z);
  if (IsCommand(z.token, tc::kStep)) {
    step = EvalNumber(z);
  } else {
    Unread(z);
  }
  WriteReal(z, variable, start);
  bool entered = (start <= limit && step > 0) || (start >= limit && step < 0);
  if (entered) {
    if (z.stacks.forDepth >= kForDepth) RaiseError(z, err::kTooManyFors);
    z.stacks.forStack[size_t(z.stacks.forDepth++)] = ForRecord{variable, limit, step, z.textPosition};
    return;
  }
  if (!ScanToMatching(z, tc::kFor, tc::kNext)) RaiseAtStatement(z, statement, err::kForWithoutNext);
  Scan(z);
  if (z.token.type == TokenType::kVariable) {
    if (NumericRef(z) != variable) RaiseError(z, err::kNextWithoutFor);
  } else {
    Unread(z);
  }
}

// NEXT [variable]
void ExecNext(Interpreter& z) {
  Scan(z);
  ControlStacks& s = z.stacks;
  if (s.forDepth == 0) RaiseError(z, err::kNextWithoutFor);
  // The top record is popped; a variable pops on to its own loop.
  int top = --s.forDepth;
  if (z.token.type == TokenType::kVariable) {
    uint16_t variable = NumericRef(z);
    while (s.forStack[size_t(top)].variable != variable) {
      if (top == 0) RaiseError(z, err::kNextWithoutFor);
      top = --s.forDepth;
    }
  } else {
    Unread(z);
  }
  const ForRecord& record = s.forStack[size_t(top)];
  Real value = ReadReal(z, record.variable) + record.step;
  WriteReal(z, record.variable, value);
  bool done = (record.step >= 0 && value > record.limit) || (record.step < 0 && value < record.limit);
  if (done) return;
  s.forDepth = top + 1;  // pushed back
  z.textPosition = record.loopPosition;
}

// WHILE condition
void ExecWhile(Interpreter& z) {
  uint16_t statement = z.token.start;
  if (IsTrue(EvalNumber(z))) {
    if (z.stacks.whileDepth >= kWhileDepth) RaiseError(z, err::kTooManyWhiles);
    z.stacks.whileStack[size_t(z.stacks.whileDepth++)] = z.run.statementStart;
    return;
  }
  if (!ScanToMatching(z, tc::kWhile, tc::kWend)) RaiseAtStatement(z, statement, err::kWhileWithoutWend);
}

// WEND
void ExecWend(Interpreter& z) {
  if (z.stacks.whileDepth == 0) RaiseError(z, err::kWendWithoutWhile);
  z.textPosition = z.stacks.whileStack[size_t(--z.stacks.whileDepth)];
}

// REPEAT
void ExecRepeat(Interpreter& z) {
  if (z.stacks.repeatDepth >= kRepeatDepth) RaiseError(z, err::kTooManyRepeats);
  z.stacks.repeatStack[size_t(z.stacks.repeatDepth++)] = z.textPosition;
}

// UNTIL condition
void ExecUntil(Interpreter& z) {
  if (z.stacks.repeatDepth == 0) RaiseError(z, err::kUntilWithoutRepeat);
  if (IsTrue(EvalNumber(z))) {
    --z.stacks.repeatDepth;
    return;
  }
  z.textPosition = z.stacks.repeatStack[size_t(z.stacks.repeatDepth - 1)];
}

// STOP
void ExecStop(Interpreter& z) { RaiseError(z, err::kBreak); }

}  // namespace zantic
