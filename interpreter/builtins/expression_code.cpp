/*
 * Turns a numeric expression that has just been read into postfix steps, and later runs them on a
 * small value stack instead of reading the tokens. NoteExpressionRead drives a Maker over the same
 * tokens, restores the scanner, and appends the steps to the list in z.expressions, under a record
 * that the token cache entry names by number. RunExpressionCode finds that record from
 * TextPosition; RunExpressionRecord runs it and sets up the ending token. Both sides report
 * failure as false, and the generations of the cache and the variables decide whether a record
 * still applies.
 */
#include "interpreter/builtins/expression_code.h"

#include <algorithm>

#include "interpreter/builtins/eval_number.h"
#include "interpreter/builtins/numeric_functions.h"
#include "interpreter/core/interpreter.h"
#include "interpreter/core/variables.h"

namespace zantic {

namespace {

// The deepest operand stack a code may need, and the longest code kept.
constexpr int kStackDepth = 32;
constexpr size_t kMaxSteps = 400;

inline uint16_t EntryOffset(int slot) { return uint16_t(dseg::kVariableTable + slot * ventry::kSize); }

// Reads the expression as the evaluator does, level by level and token by
// token, writing the steps instead of computing. Every decision below is the
// evaluator's own (eval_number.cpp), taken on the same tokens; anything the
// code does not hold stops the making.
class Maker {
 public:
  explicit Maker(Interpreter& z) : z_(z) {}

  // Leaves the ending token current on success, because NoteExpressionRead takes its cacheKey as
  // the record's endKey before restoring the scanner.
  bool Whole() {
    // EvalNumber: the first token, the expression, the token after it un-read.
    Scan(z_);
    if (z_.token.type == TokenType::kEndOfText) return false;
    return Expression(1);
  }

  std::vector<ExpressionStep> steps;
  int nesting = 0;

 private:
  bool Expression(int minimumLevel) {
    // Taken before depth_ goes up, so the outermost expression counts as 0 and (A + 1) as 1.
    nesting = std::max(nesting, depth_);
    ++depth_;
    bool ok = Primary(minimumLevel) && Climb(minimumLevel);
    --depth_;
    return ok;
  }

  // Run does not check its stack, so the limit is enforced here: stack_ follows how many values
  // are waiting at this point of the code.
  bool Push(const ExpressionStep& step) {
    if (++stack_ > kStackDepth || steps.size() >= kMaxSteps) return false;
    steps.push_back(step);
    return true;
  }
  bool Apply(StepKind kind, uint8_t code) {
    if (steps.size() >= kMaxSteps) return false;
    steps.push_back(ExpressionStep{kind, code, 0, 0, 0, 0});
    return true;
  }

  bool Binary(Operator op) {
    --stack_;
    // The two operands pushed last belong to this operator: a variable and
    // a constant, or two variables, become one step.
    size_t n = steps.size();
    // A step that only pushes is a whole operand, so if the last two are pushes they are exactly a
    // and b. A + 2 becomes one step; in A + B * 2 the product is fused first, its step is no
    // longer a plain variable, and the addition stays a kBinary.
    if (n >= 2 && steps[n - 2].kind == StepKind::kVariable) {
      ExpressionStep& a = steps[n - 2];
      const ExpressionStep& b = steps[n - 1];
      if (b.kind == StepKind::kConstant) {
        a.kind = StepKind::kVariableConstant;
        a.code = uint8_t(op);
        a.value = b.value;
        steps.pop_back();
        return true;
      }
      if (b.kind == StepKind::kVariable) {
        a.kind = StepKind::kVariableVariable;
        a.code = uint8_t(op);
        a.entry2 = b.entry;
        steps.pop_back();
        return true;
      }
    }
    return Apply(StepKind::kBinary, uint8_t(op));
  }

  // EvalNumber inside the expression (a subscript).
  bool Nested() {
    Scan(z_);
    if (z_.token.type == TokenType::kEndOfText) return false;
    if (!Expression(1)) return false;
    // Unlike Whole, the ending token is given back, since the caller scans again for the "," or
    // ")".
    Unread(z_);
    return true;
  }

  bool Operand() {
    const Token& t = z_.token;
    switch (t.type) {
      case TokenType::kVariable: {
        // The steps hold the variable's table offset and slot, so the token must already be tied
        // to a slot of the current variable generation.
        if (t.slot < 0 || t.slotGeneration != z_.variables.generation) return false;
        int slot = t.slot;
        uint16_t entry = EntryOffset(slot);
        VariableKind kind = VariableKind(z_.ds[entry + ventry::kKind]);
        if (kind == VariableKind::kNumber) {
          if (!Push(ExpressionStep{StepKind::kVariable, 0, entry, 0, uint16_t(slot), 0})) return false;
        } else if (kind == VariableKind::kNumberArray) {
          // The subscripts, as ReadSubscripts reads them.
          if (!Nested()) return false;
          Scan(z_);
          bool two = z_.token.IsDelimiter(',');
          if (two) {
            if (!Nested()) return false;
            Scan(z_);
          }
          if (!z_.token.Is(')')) return false;
          // The subscripts are popped before the element is pushed, so an array read leaves one
          // value more than there was before it.
          stack_ -= two ? 2 : 1;
          if (!Push(ExpressionStep{two ? StepKind::kElement2 : StepKind::kElement, 0, entry, 0, uint16_t(slot), 0}))
            return false;
        } else {
          return false;  // a user function: its call is read each time
        }
        Scan(z_);
        return true;
      }
      case TokenType::kNumber: {
        Real value = t.hasValue ? t.value : NumberLiteralValue(t.text, t.length);
        if (!Push(ExpressionStep{StepKind::kConstant, 0, 0, 0, 0, value})) return false;
        Scan(z_);
        return true;
      }
      case TokenType::kDelimiter:
        // Parentheses write no step, as the order of the steps already holds the grouping; they
        // count only towards nesting, through Expression.
        if (t.type == TokenType::kDelimiter && t.code == 0 && t.text[0] == '(') {
          Scan(z_);
          if (!Expression(1)) return false;
          if (!z_.token.Is(')')) return false;
          Scan(z_);
          return true;
        }
        return false;
      case TokenType::kFunction: {
        Real unused;
        // Copied because t refers to the live token, which the Scan calls below overwrite.
        uint8_t code = t.code;
        // Called with 0 only to learn whether the code is a mathematical function. An error for
        // the argument 0 itself does not matter here; Run checks the real argument.
        if (MathFunction(code, 0, unused) == kNoMathFunction) return false;
        // EvalArgument: an additive expression and ")".
        Scan(z_);
        if (!Expression(4)) return false;
        if (!z_.token.Is(')')) return false;
        Scan(z_);
        return Apply(StepKind::kFunction, code);
      }
      default:
        return false;
    }
  }

  // The sign is applied before Climb sees an operator, so it binds tighter than all of them: -A ^
  // 2 is written as A, negate, 2, power, which is (-A) ^ 2. One sign is taken; a second one
  // reaches Operand and stops the making.
  bool SignedOperand() {
    const Token& t = z_.token;
    if (t.op == Operator::kSubtract) {
      Scan(z_);
      return Operand() && Apply(StepKind::kNegate, 0);
    }
    if (t.op == Operator::kAdd) Scan(z_);
    return Operand();
  }

  bool Primary(int minimumLevel) {
    // NOT takes everything of level 3 and above as its operand, and its step follows the steps of
    // that operand.
    if (minimumLevel <= 2 && z_.token.type == TokenType::kFunction && z_.token.code == tc::kNot) {
      Scan(z_);
      return Primary(3) && Climb(3) && Apply(StepKind::kNot, 0);
    }
    return SignedOperand();
  }

  // Extends the operand already written with each operator of at least minimumLevel, writing the
  // operator after its right operand. An operator of a lower level, or level 0 for no operator, is
  // left current for the caller.
  bool Climb(int minimumLevel) {
    for (;;) {
      Operator op = z_.token.op;
      int level = kOperatorLevel[uint8_t(op)];
      if (level < minimumLevel || level == 0) return true;
      Scan(z_);
      if (op == Operator::kPower) {
        // Starting again at the same level makes the power group from the right: 2 ^ 3 ^ 2 is 2 ^
        // 9 = 512. The other operators start their right side one level higher and group from the
        // left: 10 - 4 - 3 is 6 - 3 = 3.
        if (!Expression(level)) return false;
      } else {
        if (!Primary(level + 1)) return false;
        while (kOperatorLevel[uint8_t(z_.token.op)] > level) {
          if (!Climb(level + 1)) return false;
        }
      }
      if (!Binary(op)) return false;
    }
  }

  Interpreter& z_;
  int depth_ = 0;
  // Counts a fused pair as two values although Run needs one place for it, so the limit errs on
  // the strict side.
  int stack_ = 0;
};

// A scalar's value, or false when the entry no longer holds a number.
inline bool Scalar(const Interpreter& z, uint16_t entry, Real& value) {
  // The kind was checked when the code was made, but is checked again at each run because the
  // entry may hold something else by now.
  if (z.ds[entry + ventry::kKind] != uint8_t(VariableKind::kNumber)) return false;
  value = ReadReal(z, uint16_t(entry + ventry::kValue));
  return true;
}

// Elements lie row after row, 4 bytes each: with a row length of 11, (2, 3) is element 2 * 11 + 3
// = 25, at byte 100 of the block. The index is computed in 64 bits, so large subscripts cannot
// wrap round into range. A single subscript comes with 0 as the second.
bool Element(const Interpreter& z, const ExpressionStep& s, Real i, Real j, Real& value) {
  if (z.ds[s.entry + ventry::kKind] != uint8_t(VariableKind::kNumberArray)) return false;
  int64_t first = TruncLong(i);
  int64_t second = TruncLong(j);
  if (first < 0 || second < 0) return false;
  int64_t rowLength = z.ds[s.entry + ventry::kRowLength] | z.ds[s.entry + ventry::kRowLength + 1] << 8;
  int64_t index = first * rowLength + second;
  if (index >= int64_t(z.variables.elements[s.slot])) return false;
  uint16_t block = uint16_t(z.ds[s.entry + ventry::kValue] | z.ds[s.entry + ventry::kValue + 1] << 8);
  value = ReadReal(z, uint16_t(block + uint32_t(index) * 4));
  return true;
}

// Changes nothing in the interpreter and sets `result` only at the end, so a false at any step
// leaves the caller free to read the expression from its start.
bool Run(const Interpreter& z, const ExpressionStep* s, const ExpressionStep* end, Real& result) {
  Real stack[kStackDepth];
  int top = -1;
  for (; s != end; ++s) {
    switch (s->kind) {
      case StepKind::kConstant:
        stack[++top] = s->value;
        break;
      case StepKind::kVariable:
        if (!Scalar(z, s->entry, stack[++top])) return false;
        break;
      case StepKind::kElement:
        if (!Element(z, *s, stack[top], 0, stack[top])) return false;
        break;
      case StepKind::kElement2:
        --top;
        if (!Element(z, *s, stack[top], stack[top + 1], stack[top])) return false;
        break;
      case StepKind::kNegate:
        // A plain negation of 0 would give a negative zero, which the language does not have.
        stack[top] = stack[top] == 0 ? 0.0f : -stack[top];
        break;
      case StepKind::kNot:
        stack[top] = Real(int16_t(~TruncInt(stack[top])));
        break;
      case StepKind::kBinary:
        --top;
        // The operands are passed by value, so the result may go to the place that held the left
        // one.
        if (ApplyOperator(Operator(s->code), stack[top], stack[top + 1], stack[top]) != 0) return false;
        break;
      case StepKind::kVariableConstant: {
        Real a;
        if (!Scalar(z, s->entry, a)) return false;
        if (ApplyOperator(Operator(s->code), a, s->value, stack[++top]) != 0) return false;
        break;
      }
      case StepKind::kVariableVariable: {
        Real a;
        Real b;
        if (!Scalar(z, s->entry, a) || !Scalar(z, s->entry2, b)) return false;
        if (ApplyOperator(Operator(s->code), a, b, stack[++top]) != 0) return false;
        break;
      }
      case StepKind::kFunction:
        if (MathFunction(s->code, stack[top], stack[top]) != 0) return false;
        break;
    }
  }
  result = stack[0];
  return true;
}

}  // namespace

bool RunExpressionCode(Interpreter& z, Real& value) {
  const TokenCache& cache = z.tokenCache;
  uint16_t p = z.textPosition;
  // The subtraction wraps in 16 bits, so a position before textStart becomes a large number and
  // one comparison covers both ends of the text.
  if (uint16_t(p - cache.textStart) >= cache.textLength || z.machine.WatchedWrites() != cache.seenWrites) return false;
  const TokenCacheEntry& e = cache.entries[p];
  if (e.generation != cache.generation || e.expression == 0 || e.expression == kNoExpressionCode) return false;
  const ExpressionRecord& r = z.expressions.records[e.expression - 1];
  if (r.variableGeneration != z.variables.generation || !r.compiled) return false;
  return RunExpressionRecord(z, e.expression - 1, value);
}

bool RunExpressionRecord(Interpreter& z, uint32_t index, Real& value) {
  const ExpressionRecord& r = z.expressions.records[index];
  // The reading would run out of nesting somewhere inside.
  if (z.variables.nesting + r.nesting >= kMaxExpressionNesting) return false;
  const ExpressionStep* first = z.expressions.steps.data() + r.firstStep;
  if (!Run(z, first, first + r.stepCount, value)) return false;
  // The token that ended the expression is current, un-read.
  const TokenCacheEntry& end = z.tokenCache.entries[r.endKey];
  // Reached only after Run has succeeded. Only the head comes from the cache; the text pointer is
  // rebuilt from its offset, and TextPosition goes to the token's start so that the next Scan
  // reads it again.
  static_cast<TokenHead&>(z.token) = end.head;
  z.token.cacheKey = r.endKey;
  z.token.text = reinterpret_cast<const char*>(z.ds + end.head.textFrom);
  z.textPosition = end.head.start;
  return true;
}

// `end`, `index` and `compiled` are set only when the result is true; a record without code also
// gives true, with `compiled` false.
bool ExpressionCodeEnd(const Interpreter& z, uint16_t position, uint16_t& end, uint32_t& index, bool& compiled,
                       bool& unmakeable) {
  const TokenCache& cache = z.tokenCache;
  unmakeable = false;
  if (uint16_t(position - cache.textStart) >= cache.textLength) return false;
  const TokenCacheEntry& e = cache.entries[position];
  if (e.generation != cache.generation || e.expression == 0) return false;
  if (e.expression == kNoExpressionCode) {
    unmakeable = true;
    return false;
  }
  const ExpressionRecord& r = z.expressions.records[e.expression - 1];
  if (r.variableGeneration != z.variables.generation) return false;
  end = cache.entries[r.endKey].head.start;
  index = e.expression - 1;
  compiled = r.compiled;
  return true;
}

void NoteExpressionRead(Interpreter& z, uint16_t position) {
  TokenCache& cache = z.tokenCache;
  if (uint16_t(position - cache.textStart) >= cache.textLength || z.machine.WatchedWrites() != cache.seenWrites) return;
  TokenCacheEntry& e = cache.entries[position];
  if (e.generation != cache.generation || e.expression == kNoExpressionCode) return;
  ExpressionCodes& codes = z.expressions;
  // Records and steps of an earlier cache generation are dropped together, as records point into
  // the steps by number.
  if (codes.generation != cache.generation) {
    codes.generation = cache.generation;
    codes.records.clear();
    codes.steps.clear();
  }
  // This also holds for a record without code, so a failed making is tried again only once the
  // variable generation has changed.
  if (e.expression != 0 && codes.records[e.expression - 1].variableGeneration == z.variables.generation) return;

  // Read it again as the evaluator did, then put the scanner back.
  Token saved = z.token;
  uint16_t savedPosition = z.textPosition;
  z.textPosition = position;
  Maker maker(z);
  // The ending token needs a cache entry of its own, since RunExpressionRecord restores the token
  // from there.
  bool made = maker.Whole() && z.token.cacheKey >= 0;
  uint16_t endKey = uint16_t(z.token.cacheKey);
  z.token = saved;
  z.textPosition = savedPosition;
  // The second reading goes through Scan; if the cache changed generation meanwhile, a record
  // stored now would be filed under the wrong one.
  if (cache.generation != codes.generation) return;
  ExpressionRecord record;
  if (!made) {
    // Where it ended is kept all the same: the token current after it.
    if (saved.cacheKey < 0) {
      e.expression = kNoExpressionCode;
      return;
    }
    record.compiled = false;
    endKey = uint16_t(saved.cacheKey);
    maker.steps.clear();
    maker.nesting = 0;
  }
  // Must be taken before the insert below: the new steps begin where the list ends now.
  record.firstStep = uint32_t(codes.steps.size());
  record.stepCount = uint16_t(maker.steps.size());
  record.nesting = uint16_t(maker.nesting);
  record.variableGeneration = z.variables.generation;
  record.endKey = endKey;
  codes.steps.insert(codes.steps.end(), maker.steps.begin(), maker.steps.end());
  if (e.expression != 0) {
    // A record made for older variables is replaced in place and keeps its number.
    codes.records[e.expression - 1] = record;
  } else {
    codes.records.push_back(record);
    // The size after the push is the index plus 1, which keeps 0 free to mean no record: the first
    // record gets number 1.
    e.expression = uint32_t(codes.records.size());
  }
}

}  // namespace zantic
