#include "interpreter/core/statement_records.h"

#include "interpreter/builtins/eval_number.h"
#include "interpreter/builtins/eval_string.h"
#include "interpreter/builtins/expression_code.h"
#include "interpreter/core/control_flow.h"
#include "interpreter/core/interpreter.h"
#include "interpreter/core/program_text.h"
#include "interpreter/core/variables.h"

namespace zantic {

namespace {

inline uint16_t EntryOffset(int slot) { return uint16_t(dseg::kVariableTable + slot * ventry::kSize); }
inline bool HoldsKind(const Interpreter& z, uint16_t entry, VariableKind kind) {
  return z.ds[entry + ventry::kKind] == uint8_t(kind);
}
inline uint16_t Word(const Interpreter& z, uint16_t offset) {
  return uint16_t(z.ds[offset] | z.ds[uint16_t(offset + 1)] << 8);
}
inline bool IsCommand(const Token& t, uint8_t code) { return t.type == TokenType::kCommand && t.code == code; }

// The token of cache entry `key` made current, as a scan of it does.
void SetToken(Interpreter& z, uint16_t key) {
  const TokenCacheEntry& e = z.tokenCache.entries[key];
  static_cast<TokenHead&>(z.token) = e.head;
  z.token.cacheKey = key;
  z.token.text = reinterpret_cast<const char*>(z.ds + e.head.textFrom);
}

// Expression i of the record by its compiled form; false when it gives up.
inline bool Value(Interpreter& z, const StatementRecord& r, int i, Real& value) {
  return RunExpressionRecord(z, r.code[i], value);
}

enum class Outcome { kMade, kNotYet, kNever };

// Reads a statement as the main loop and its executor read it, without
// executing anything, noting what a record needs. Every scan below is one
// the executor makes in the same order, or one of a search it makes (a false
// IF's search for its line end); nothing below can raise an error.
class Decoder {
 public:
  explicit Decoder(Interpreter& z) : z_(z) {}

  Outcome Statement(StatementRecord& r) {
    // The main loop's own scans: line ends, colons and line numbers.
    r.statementStart = z_.textPosition;
    for (;;) {
      do {
        Scan(z_);
      } while (z_.token.code == tc::kLineEnd || z_.token.code == tc::kColon);
      if (z_.token.type != TokenType::kNumber) break;
      r.statementStart = z_.textPosition;
    }
    const Token& t = z_.token;
    if (t.cacheKey < 0) return Outcome::kNever;
    uint16_t key = uint16_t(t.cacheKey);
    if (t.type == TokenType::kVariable) return Assignment(r);
    if (t.type == TokenType::kVariableString) return StringAssignment(r);
    if (t.type != TokenType::kCommand) return Outcome::kNever;
    switch (t.code) {
      case tc::kIf: return If(r);
      case tc::kFor: return For(r);
      case tc::kNext: return Next(r);
      case tc::kGosub: return Gosub(r);
      case tc::kGoto: {
        r.kind = RecordKind::kGoto;
        return Target(r.key[0], r.position[0]);
      }
      case tc::kReturn:
        r.kind = RecordKind::kReturn;
        r.key[0] = key;
        return Outcome::kMade;
      case tc::kLet:
        r.kind = RecordKind::kLet;
        r.key[0] = key;
        r.position[0] = z_.textPosition;
        return Outcome::kMade;
      case tc::kWhile:
        r.kind = RecordKind::kWhile;
        return Expression(r, 0);
      case tc::kWend:
        r.kind = RecordKind::kWend;
        r.key[0] = key;
        return Outcome::kMade;
      default: return Outcome::kNever;
    }
  }

 private:
  // The expression at TextPosition, by its code: TextPosition := where the
  // token after it begins, as EvalNumber leaves it.
  // With `read`, an expression without a code whose end is known is taken
  // too (read is set then): the evaluator will read it.
  Outcome Expression(StatementRecord& r, int i, bool* read = nullptr) {
    uint16_t position = z_.textPosition;
    r.expression[i] = position;
    uint16_t end;
    bool compiled;
    bool unmakeable;
    if (!ExpressionCodeEnd(z_, position, end, r.code[i], compiled, unmakeable))
      return unmakeable ? Outcome::kNever : Outcome::kNotYet;
    if (!compiled) {
      if (read == nullptr) return Outcome::kNever;
      *read = true;
    }
    z_.textPosition = end;
    return Outcome::kMade;
  }

  Outcome Key(uint16_t& key) {
    if (z_.token.cacheKey < 0) return Outcome::kNever;
    key = uint16_t(z_.token.cacheKey);
    return Outcome::kMade;
  }

  // The current token's scalar variable entry.
  Outcome Scalar(StatementRecord& r) {
    const Token& t = z_.token;
    if (t.type != TokenType::kVariable) return Outcome::kNever;
    if (t.slot < 0 || t.slotGeneration != z_.variables.generation) return Outcome::kNotYet;
    r.slot = uint16_t(t.slot);
    r.entry = EntryOffset(t.slot);
    return HoldsKind(z_, r.entry, VariableKind::kNumber) ? Outcome::kMade : Outcome::kNever;
  }

  // Expect(c).
  bool Expect(char c) {
    Scan(z_);
    return z_.token.Is(c);
  }

  // TargetPosition for a line number standing alone: its LinePosition kept
  // with the number's token as TargetPosition keeps it; the token after the
  // number current, TextPosition at it.
  Outcome Target(uint16_t& key, uint16_t& target) {
    Scan(z_);
    Token number = z_.token;
    if (number.type != TokenType::kNumber || number.cacheKey < 0) return Outcome::kNever;
    Scan(z_);
    if (z_.token.op != Operator::kNone) return Outcome::kNever;
    if (Outcome o = Key(key); o != Outcome::kMade) return o;
    Unread(z_);
    target = number.linePosition;
    if (target == 0) {
      Real value = number.hasValue ? number.value : NumberLiteralValue(number.text, number.length);
      uint16_t line = LineTarget(value);
      if (line == 0) return Outcome::kNever;
      target = FindLine(z_, line);
      if (target == kNoPosition) return Outcome::kNever;
      z_.tokenCache.entries[size_t(number.cacheKey)].head.linePosition = target;
    }
    return Outcome::kMade;
  }

  Outcome Assignment(StatementRecord& r) {
    const Token& t = z_.token;
    if (t.slot < 0 || t.slotGeneration != z_.variables.generation) return Outcome::kNotYet;
    r.slot = uint16_t(t.slot);
    r.entry = EntryOffset(t.slot);
    if (HoldsKind(z_, r.entry, VariableKind::kNumber)) {
      r.kind = RecordKind::kAssign;
      if (!Expect('=')) return Outcome::kNever;
      if (Outcome o = Key(r.key[0]); o != Outcome::kMade) return o;
      Outcome o = Expression(r, 0);
      if (o != Outcome::kNever) return o;
      // No compiled form: the evaluator reads it, after the "=".
      r.kind = RecordKind::kAssignRead;
      return Outcome::kMade;
    } else if (HoldsKind(z_, r.entry, VariableKind::kNumberArray)) {
      // The subscripts, as ReadSubscripts reads them.
      r.kind = RecordKind::kAssignElement;
      r.count = 1;
      if (Outcome o = Expression(r, 1); o != Outcome::kMade) return o;
      Scan(z_);
      if (z_.token.IsDelimiter(',')) {
        r.count = 2;
        if (Outcome o = Expression(r, 2); o != Outcome::kMade) return o;
        Scan(z_);
      }
      if (!z_.token.Is(')')) return Outcome::kNever;
    } else {
      return Outcome::kNever;
    }
    if (!Expect('=')) return Outcome::kNever;
    return Expression(r, 0);
  }

  // name$ = string expression, to a string scalar.
  Outcome StringAssignment(StatementRecord& r) {
    const Token& t = z_.token;
    if (t.slot < 0 || t.slotGeneration != z_.variables.generation) return Outcome::kNotYet;
    r.kind = RecordKind::kAssignString;
    r.slot = uint16_t(t.slot);
    r.entry = EntryOffset(t.slot);
    if (!HoldsKind(z_, r.entry, VariableKind::kString)) return Outcome::kNever;
    if (!Expect('=')) return Outcome::kNever;
    if (Outcome o = Key(r.key[0]); o != Outcome::kMade) return o;
    r.expression[0] = z_.textPosition;
    return Outcome::kMade;
  }

  Outcome If(StatementRecord& r) {
    if (!z_.profile.blockIf) return Outcome::kNever;  // the trace build's one-line IF
    r.kind = RecordKind::kIf;
    if (Outcome o = Key(r.ownKey); o != Outcome::kMade) return o;
    bool read = false;
    if (Outcome o = Expression(r, 0, &read); o != Outcome::kMade) return o;
    if (read) r.kind = RecordKind::kIfRead;
    r.expression[1] = z_.textPosition;  // where the condition ends
    Scan(z_);
    if (!IsCommand(z_.token, tc::kThen) || z_.token.cacheKey < 0) return Outcome::kNever;
    uint16_t thenKey = uint16_t(z_.token.cacheKey);
    Scan(z_);
    if (z_.token.code == tc::kLineEnd && z_.token.type == TokenType::kDelimiter) return Outcome::kNever;  // a block
    uint16_t afterThen;
    if (Outcome o = Key(afterThen); o != Outcome::kMade) return o;
    bool number = z_.token.type == TokenType::kNumber;
    Unread(z_);
    uint16_t part = z_.textPosition;
    // True: the line target, or the statement after THEN in a pass of its own.
    if (number) {
      if (Outcome o = Target(r.key[0], r.position[0]); o != Outcome::kMade) return o;
    } else {
      r.key[0] = afterThen;
      r.position[0] = part;
    }
    // False: the end of the line, as the search of a false IF finds it.
    r.key[1] = afterThen;
    uint16_t end = z_.tokenCache.entries[thenKey].head.linePosition;
    if (end == 0) {
      // A quote that is not closed before the line end would be an error of
      // the scan: the search is left to the executor then.
      int quotes = 0;
      for (uint16_t p = part; z_.ds[p] != '\r' && z_.ds[p] != 0; ++p) quotes += z_.ds[p] == '"';
      if (quotes % 2 != 0) return Outcome::kNever;
      z_.textPosition = part;
      int depth = 1;
      for (;;) {
        Scan(z_);
        const Token& t = z_.token;
        if (t.type == TokenType::kEndOfText) return Outcome::kNever;
        if (t.type == TokenType::kDelimiter && t.code == tc::kLineEnd) break;
        if (t.type != TokenType::kCommand) continue;
        if (t.code == tc::kEndif) return Outcome::kNever;
        if (t.code == tc::kIf) {
          ++depth;
        } else if (t.code == tc::kElse && --depth == 0) {
          return Outcome::kNever;
        }
      }
      end = z_.textPosition;
      z_.tokenCache.entries[thenKey].head.linePosition = end;
    }
    r.position[1] = end;
    return Outcome::kMade;
  }

  Outcome For(StatementRecord& r) {
    r.kind = RecordKind::kFor;
    Scan(z_);
    if (Outcome o = Scalar(r); o != Outcome::kMade) return o;
    if (!Expect('=')) return Outcome::kNever;
    if (Outcome o = Expression(r, 0); o != Outcome::kMade) return o;
    Scan(z_);
    if (!IsCommand(z_.token, tc::kTo)) return Outcome::kNever;
    if (Outcome o = Expression(r, 1); o != Outcome::kMade) return o;
    Scan(z_);
    if (IsCommand(z_.token, tc::kStep)) {
      r.count = 1;
      if (Outcome o = Expression(r, 2); o != Outcome::kMade) return o;
    } else {
      if (Outcome o = Key(r.key[0]); o != Outcome::kMade) return o;
      Unread(z_);
    }
    r.position[0] = z_.textPosition;  // the loop position
    return Outcome::kMade;
  }

  Outcome Next(StatementRecord& r) {
    r.kind = RecordKind::kNext;
    Scan(z_);
    if (Outcome o = Key(r.key[0]); o != Outcome::kMade) return o;
    if (z_.token.type == TokenType::kVariable) {
      r.count = 1;
      if (Outcome o = Scalar(r); o != Outcome::kMade) return o;
    } else {
      Unread(z_);
    }
    r.position[0] = z_.textPosition;
    return Outcome::kMade;
  }

  Outcome Gosub(StatementRecord& r) {
    r.kind = RecordKind::kGosub;
    uint16_t unused;
    if (Outcome o = Target(unused, r.position[0]); o != Outcome::kMade) return o;
    // CallLine: a "," after the target (an ON ... GOSUB list) is left to it.
    Scan(z_);
    if (z_.token.IsDelimiter(',')) return Outcome::kNever;
    if (Outcome o = Key(r.key[0]); o != Outcome::kMade) return o;
    Unread(z_);
    r.position[1] = z_.textPosition;
    return Outcome::kMade;
  }

  Interpreter& z_;
};

bool RunAssign(Interpreter& z, const StatementRecord& r) {
  Real value;
  if (!HoldsKind(z, r.entry, VariableKind::kNumber) || !Value(z, r, 0, value)) return false;
  WriteReal(z, uint16_t(r.entry + ventry::kValue), value);
  return true;
}

bool RunAssignElement(Interpreter& z, const StatementRecord& r) {
  if (!HoldsKind(z, r.entry, VariableKind::kNumberArray)) return false;
  Real i;
  Real j = 0;
  if (!Value(z, r, 1, i)) return false;
  if (r.count == 2 && !Value(z, r, 2, j)) return false;
  int64_t first = TruncLong(i);
  int64_t second = TruncLong(j);
  if (first < 0 || second < 0) return false;
  int64_t index = first * Word(z, uint16_t(r.entry + ventry::kRowLength)) + second;
  if (index >= int64_t(z.variables.elements[r.slot])) return false;
  uint16_t location = uint16_t(Word(z, uint16_t(r.entry + ventry::kValue)) + uint32_t(index) * 4);
  Real value;
  if (!Value(z, r, 0, value)) return false;
  WriteReal(z, location, value);
  return true;
}

bool RunIf(Interpreter& z, const StatementRecord& r) {
  Real condition;
  if (!Value(z, r, 0, condition)) return false;
  int branch = IsTrue(condition) ? 0 : 1;
  SetToken(z, r.key[branch]);
  z.textPosition = r.position[branch];
  return true;
}

// An IF whose condition the evaluator reads, once: nothing after it can give
// up, so a condition that reads a key or a clock is never read twice.
bool RunIfRead(Interpreter& z, const StatementRecord& r) {
  z.run.statementStart = r.statementStart;
  SetToken(z, r.ownKey);
  z.textPosition = r.expression[0];
  bool holds = IsTrue(EvalNumber(z));
  if (z.textPosition != r.expression[1]) {
    // The reading ended elsewhere than it did (the variable table written
    // into): the executor goes on from there.
    ContinueIf(z, holds);
    return true;
  }
  int branch = holds ? 0 : 1;
  SetToken(z, r.key[branch]);
  z.textPosition = r.position[branch];
  return true;
}

bool RunFor(Interpreter& z, const StatementRecord& r) {
  Real start;
  Real limit;
  Real step = 1.0f;
  if (!HoldsKind(z, r.entry, VariableKind::kNumber) || !Value(z, r, 0, start) || !Value(z, r, 1, limit)) return false;
  if (r.count == 1 && !Value(z, r, 2, step)) return false;
  // A loop not entered searches for its NEXT: the executor does that.
  bool entered = (start <= limit && step > 0) || (start >= limit && step < 0);
  if (!entered || z.stacks.forDepth >= kForDepth) return false;
  uint16_t variable = uint16_t(r.entry + ventry::kValue);
  WriteReal(z, variable, start);
  z.stacks.forStack[size_t(z.stacks.forDepth++)] = ForRecord{variable, limit, step, r.position[0]};
  if (r.count == 0) {
    SetToken(z, r.key[0]);
    z.textPosition = r.position[0];
  }
  return true;
}

bool RunNext(Interpreter& z, const StatementRecord& r) {
  ControlStacks& s = z.stacks;
  if (s.forDepth == 0) return false;
  int top = s.forDepth - 1;
  if (r.count == 1) {
    if (!HoldsKind(z, r.entry, VariableKind::kNumber)) return false;
    uint16_t variable = uint16_t(r.entry + ventry::kValue);
    while (s.forStack[size_t(top)].variable != variable) {
      if (top == 0) return false;
      --top;
    }
  }
  const ForRecord& loop = s.forStack[size_t(top)];
  Real value = ReadReal(z, loop.variable) + loop.step;
  WriteReal(z, loop.variable, value);
  bool done = (loop.step >= 0 && value > loop.limit) || (loop.step < 0 && value < loop.limit);
  SetToken(z, r.key[0]);
  if (done) {
    s.forDepth = top;
    z.textPosition = r.position[0];
  } else {
    s.forDepth = top + 1;
    z.textPosition = loop.loopPosition;
  }
  return true;
}

bool RunGosub(Interpreter& z, const StatementRecord& r) {
  if (z.stacks.gosubDepth >= kGosubDepth) return false;
  z.stacks.gosubStack[size_t(z.stacks.gosubDepth++)] = r.position[1];
  SetToken(z, r.key[0]);
  z.textPosition = r.position[0];
  return true;
}

bool RunReturn(Interpreter& z, const StatementRecord& r) {
  if (z.stacks.gosubDepth == 0) return false;
  SetToken(z, r.key[0]);
  z.textPosition = z.stacks.gosubStack[size_t(--z.stacks.gosubDepth)];
  return true;
}

// The assignments whose expression the evaluator reads: from here on the
// record does what the executor does, errors included.
bool RunAssignRead(Interpreter& z, const StatementRecord& r) {
  if (!HoldsKind(z, r.entry, VariableKind::kNumber)) return false;
  z.run.statementStart = r.statementStart;
  SetToken(z, r.key[0]);
  z.textPosition = r.expression[0];
  WriteReal(z, uint16_t(r.entry + ventry::kValue), EvalNumber(z));
  return true;
}

bool RunAssignString(Interpreter& z, const StatementRecord& r) {
  if (!HoldsKind(z, r.entry, VariableKind::kString)) return false;
  StringLocation target{Word(z, uint16_t(r.entry + ventry::kValue)), z.variables.capacity[r.slot]};
  z.run.statementStart = r.statementStart;
  SetToken(z, r.key[0]);
  z.textPosition = r.expression[0];
  char value[kStringWorkingSize];
  int length = EvalString(z, value);
  StoreString(z, target, value, length);
  return true;
}

// WHILE whose condition holds; a false one searches for its WEND, which the
// executor does.
bool RunWhile(Interpreter& z, const StatementRecord& r) {
  Real condition;
  if (!Value(z, r, 0, condition)) return false;
  if (!IsTrue(condition) || z.stacks.whileDepth >= kWhileDepth) return false;
  z.stacks.whileStack[size_t(z.stacks.whileDepth++)] = r.statementStart;
  return true;
}

bool RunWend(Interpreter& z, const StatementRecord& r) {
  if (z.stacks.whileDepth == 0) return false;
  SetToken(z, r.key[0]);
  z.textPosition = z.stacks.whileStack[size_t(--z.stacks.whileDepth)];
  return true;
}

// GOTO and LET: the token and the position only.
bool RunJump(Interpreter& z, const StatementRecord& r) {
  SetToken(z, r.key[0]);
  z.textPosition = r.position[0];
  return true;
}

// The runner of each kind, by RecordKind.
constexpr RecordRunner kRunners[] = {RunAssign, RunAssignElement, RunIf,   RunFor,
                                     RunNext,   RunGosub,         RunReturn, RunJump,
                                     RunJump,   RunAssignRead,    RunAssignString, RunWhile,
                                     RunWend,   RunIfRead};
static_assert(sizeof kRunners / sizeof kRunners[0] == size_t(RecordKind::kIfRead) + 1);

}  // namespace

namespace {

inline bool RunOne(Interpreter& z) {
  const TokenCache& cache = z.tokenCache;
  uint16_t p = z.textPosition;
  if (uint16_t(p - cache.textStart) >= cache.textLength || z.machine.WatchedWrites() != cache.seenWrites) return false;
  const TokenCacheEntry& e = cache.entries[p];
  if (e.generation != cache.generation || e.statement == 0 || e.statement == kNoStatementRecord) return false;
  const StatementRecord& r = z.statementRecords.records[e.statement - 1];
  if (r.variableGeneration != z.variables.generation) return false;
  if (!r.run(z, r)) {
    z.textPosition = p;
    return false;
  }
  z.run.statementStart = r.statementStart;
  return true;
}

}  // namespace

bool RunStatementRecord(Interpreter& z) { return RunOne(z); }

int RunStatementRecords(Interpreter& z, int most) {
  if (!RunOne(z)) return 0;
  // Each later pass is counted before it runs, as the main loop counts it,
  // so that one that ends in an error has been counted too.
  int ran = 1;
  for (; ran < most; ++ran) {
    ++z.run.statementCounter;
    if (!RunOne(z)) {
      --z.run.statementCounter;
      break;
    }
  }
  return ran;
}

void NoteStatementRun(Interpreter& z, uint16_t position) {
  TokenCache& cache = z.tokenCache;
  if (uint16_t(position - cache.textStart) >= cache.textLength || z.machine.WatchedWrites() != cache.seenWrites) return;
  TokenCacheEntry& e = cache.entries[position];
  if (e.generation != cache.generation || e.statement == kNoStatementRecord) return;
  StatementRecords& records = z.statementRecords;
  if (records.generation != cache.generation) {
    records.generation = cache.generation;
    records.records.clear();
  }
  if (e.statement != 0 && records.records[e.statement - 1].variableGeneration == z.variables.generation) return;

  Token saved = z.token;
  uint16_t savedPosition = z.textPosition;
  z.textPosition = position;
  StatementRecord record;
  Outcome outcome = Decoder(z).Statement(record);
  z.token = saved;
  z.textPosition = savedPosition;
  if (cache.generation != records.generation) return;
  if (outcome == Outcome::kNever) {
    e.statement = kNoStatementRecord;
    return;
  }
  if (outcome == Outcome::kNotYet) return;
  record.variableGeneration = z.variables.generation;
  record.run = kRunners[size_t(record.kind)];
  if (e.statement != 0) {
    records.records[e.statement - 1] = record;
  } else {
    records.records.push_back(record);
    e.statement = uint32_t(records.records.size());
  }
}

}  // namespace zantic
