// Decoded statements: a statement of a common form (an assignment to a
// variable, a string variable or an array element, IF ... THEN line or statement, FOR, NEXT,
// GOSUB, RETURN, GOTO, LET, WHILE, WEND) that has run once is kept, per text position, as
// a record of what the main loop and its executor found in it: the variable
// entries, the compiled expressions, the jump targets, where the statement
// begins and which token it leaves current. The next pass that starts at
// that position runs the record instead of scanning the line end, the line
// number and the keyword and dispatching.
//
// A record either does all the statement does, or gives up before anything
// has changed, so that the pass reads the statement from its start as always;
// so every error, and every statement whose values could raise one, is left
// to the executor. It leaves the token and TextPosition exactly as the
// executor does. Records belong to the token cache's generation; the trace
// switch on, none is used.
#pragma once

#include <cstdint>
#include <vector>

namespace zantic {

struct Interpreter;

// kAssignRead and kAssignString read their expression by the evaluator (it
// has no compiled form, or it is a string), from the token state the
// executor reads it from: only the main loop's scans and the dispatch are
// saved, and whatever the expression raises, it raises as always.
enum class RecordKind : uint8_t {
  kAssign, kAssignElement, kIf, kFor, kNext, kGosub, kReturn, kGoto, kLet, kAssignRead, kAssignString,
  kWhile, kWend, kIfRead,
};

struct StatementRecord;
// Runs a record: false, with nothing changed, when it gives up.
using RecordRunner = bool (*)(Interpreter& z, const StatementRecord& r);

struct StatementRecord {
  RecordRunner run = nullptr;    // the runner of the kind
  RecordKind kind = RecordKind::kLet;
  uint8_t count = 0;             // subscripts of kAssignElement; 1 for FOR with STEP, NEXT with a variable
  uint16_t statementStart = 0;   // the main loop's StatementStart for the pass
  uint16_t entry = 0;            // the VariableTable entry assigned or counted
  uint16_t slot = 0;
  uint16_t expression[3] = {};   // where the expressions begin
  uint32_t code[3] = {};         // their compiled forms (ExpressionCodes records)
  uint16_t key[2] = {};          // the cache entries of the token left current (IF: true, false)
  uint16_t position[2] = {};     // TextPosition after (IF: true, false; GOSUB: target, return)
  uint32_t variableGeneration = 0;
  uint16_t ownKey = 0;           // kIfRead: the cache entry of its keyword's token
};

// kNoStatementRecord: a form no record is made for at this position.
constexpr uint32_t kNoStatementRecord = 0xFFFFFFFF;
struct StatementRecords {
  uint32_t generation = 0;
  std::vector<StatementRecord> records;
};

// Runs the record of the pass that starts at TextPosition; false (nothing
// changed) when there is none or it gives up.
bool RunStatementRecord(Interpreter& z);
// Runs up to `most` passes by their records, one after another, as long as
// each next pass has one: the number run (0 when the first has none). The
// passes after the first are added to the statement counter.
int RunStatementRecords(Interpreter& z, int most);

// After a pass that started at `position` ended without error: makes the
// record of its statement for the next time, unless there is one or the
// statement's form has none.
void NoteStatementRun(Interpreter& z, uint16_t position);

}  // namespace zantic
