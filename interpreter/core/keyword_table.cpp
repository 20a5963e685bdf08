#include "interpreter/core/keyword_table.h"

namespace zantic {

// Sorted within each letter by the rest of the text; the first letter is
// implied by the group. ZTVER stands in a group of its own under Z.
constexpr KeywordEntry kKeywords[kKeywordCount] = {
    {"bs(", 201},  // ABS(
    {"cos(", 199},  // ACOS(
    {"larm", 31},  // ALARM
    {"nd", 244},  // AND
    {"rg$(", 144},  // ARG$(
    {"rgc", 188},  // ARGC
    {"sc(", 239},  // ASC(
    {"sin(", 198},  // ASIN(
    {"tn(", 212},  // ATN(
    {"eep", 20},  // BEEP
    {"in$(", 132},  // BIN$(
    {"load", 71},  // BLOAD
    {"ox", 16},  // BOX
    {"save", 72},  // BSAVE
    {"all", 74},  // CALL
    {"eil(", 185},  // CEIL(
    {"hain", 65},  // CHAIN
    {"harptr", 176},  // CHARPTR
    {"hdir", 68},  // CHDIR
    {"hr$(", 125},  // CHR$(
    {"lick", 39},  // CLICK
    {"lose", 78},  // CLOSE
    {"ls", 18},  // CLS
    {"mode", 100},  // CMODE
    {"omin", 192},  // COMIN
    {"ommand$", 133},  // COMMAND$
    {"omout", 90},  // COMOUT
    {"omset", 89},  // COMSET
    {"omstat", 191},  // COMSTAT
    {"os(", 217},  // COS(
    {"osh(", 197},  // COSH(
    {"srlin", 204},  // CSRLIN
    {"wd$", 150},  // CWD$
    {"ata", 55},  // DATA
    {"ate$", 120},  // DATE$
    {"ecr(", 60},  // DECR(
    {"ef", 40},  // DEF
    {"eg(", 194},  // DEG(
    {"ial", 14},  // DIAL
    {"im", 52},  // DIM
    {"isplay", 45},  // DISPLAY
    {"ms(", 242},  // DMS(
    {"osver", 189},  // DOSVER
    {"dit$(", 147},  // EDIT$(
    {"lse", 34},  // ELSE
    {"nd", 13},  // END
    {"ndif", 94},  // ENDIF
    {"of", 237},  // EOF
    {"qv", 247},  // EQV
    {"radr", 186},  // ERADR
    {"rl", 229},  // ERL
    {"rmsg$", 146},  // ERMSG$
    {"rr", 228},  // ERR
    {"rror", 61},  // ERROR
    {"rrwin", 28},  // ERRWIN
    {"val", 63},  // EVAL
    {"xists(", 178},  // EXISTS(
    {"xitcmd", 95},  // EXITCMD
    {"xitcode", 96},  // EXITCODE
    {"xp(", 214},  // EXP(
    {"alse", 234},  // FALSE
    {"ilesize", 177},  // FILESIZE
    {"indfile$(", 148},  // FINDFILE$(
    {"indnext$", 149},  // FINDNEXT$
    {"ix(", 215},  // FIX(
    {"or", 5},  // FOR
    {"ormfeed", 48},  // FORMFEED
    {"re(", 226},  // FRE(
    {"reefile", 187},  // FREEFILE
    {"etdisplay", 208},  // GETDISPLAY
    {"locate", 99},  // GLOCATE
    {"osub", 11},  // GOSUB
    {"oto", 8},  // GOTO
    {"print", 98},  // GPRINT
    {"ex$(", 126},  // HEX$(
    {"f", 3},  // IF
    {"mp", 248},  // IMP
    {"ncr(", 59},  // INCR(
    {"nkey$", 121},  // INKEY$
    {"np(", 222},  // INP(
    {"nput", 2},  // INPUT
    {"nput$(", 142},  // INPUT$(
    {"nstat", 179},  // INSTAT
    {"nstr(", 240},  // INSTR(
    {"nt(", 216},  // INT(
    {"nterrupt", 75},  // INTERRUPT
    {"nvert", 91},  // INVERT
    {"saltr", 181},  // ISALTR
    {"srun", 180},  // ISRUN
    {"ill", 69},  // KILL
    {"case$(", 135},  // LCASE$(
    {"eft$(", 122},  // LEFT$(
    {"en(", 238},  // LEN(
    {"et", 33},  // LET
    {"ine", 80},  // LINE
    {"ine(", 92},  // LINE(
    {"ocate", 17},  // LOCATE
    {"og(", 213},  // LOG(
    {"pchr$(", 88},  // LPCHR$(
    {"pos(", 211},  // LPOS(
    {"print", 44},  // LPRINT
    {"trim$(", 140},  // LTRIM$(
    {"enu(", 241},  // MENU(
    {"id$(", 131},  // MID$(
    {"kdir", 67},  // MKDIR
    {"sd(", 243},  // MSD(
    {"ext", 6},  // NEXT
    {"ot", 255},  // NOT
    {"umfmt", 81},  // NUMFMT
    {"ct$(", 127},  // OCT$(
    {"ff", 15},  // OFF
    {"n", 27},  // ON
    {"pen", 77},  // OPEN
    {"r", 245},  // OR
    {"ut", 51},  // OUT
    {"assword$", 143},  // PASSWORD$
    {"eek(", 207},  // PEEK(
    {"gload", 57},  // PGLOAD
    {"gsave", 58},  // PGSAVE
    {"gshow", 56},  // PGSHOW
    {"i", 232},  // PI
    {"oint(", 206},  // POINT(
    {"oke", 42},  // POKE
    {"ort", 223},  // PORT
    {"os(", 205},  // POS(
    {"rint", 1},  // PRINT
    {"rinter", 43},  // PRINTER
    {"rogloc", 182},  // PROGLOC
    {"rtsc", 49},  // PRTSC
    {"set(", 29},  // PSET(
    {"ad(", 193},  // RAD(
    {"and(", 225},  // RAND(
    {"andomize", 25},  // RANDOMIZE
    {"ead", 53},  // READ
    {"efresh", 38},  // REFRESH
    {"eg", 97},  // REG
    {"eg(", 184},  // REG(
    {"em", 23},  // REM
    {"epeat", 82},  // REPEAT
    {"estore", 54},  // RESTORE
    {"esume", 62},  // RESUME
    {"eturn", 12},  // RETURN
    {"everse$(", 145},  // REVERSE$(
    {"ight$(", 123},  // RIGHT$(
    {"mdir", 70},  // RMDIR
    {"nd", 202},  // RND
    {"omver", 224},  // ROMVER
    {"trim$(", 141},  // RTRIM$(
    {"un", 66},  // RUN
    {"creen", 183},  // SCREEN
    {"crload", 87},  // SCRLOAD
    {"crsave", 86},  // SCRSAVE
    {"eg", 41},  // SEG
    {"gn(", 203},  // SGN(
    {"hell", 76},  // SHELL
    {"hift", 190},  // SHIFT
    {"in(", 218},  // SIN(
    {"inh(", 196},  // SINH(
    {"ound", 30},  // SOUND
    {"pace$(", 128},  // SPACE$(
    {"pc(", 137},  // SPC(
    {"qr(", 219},  // SQR(
    {"size", 93},  // SSIZE
    {"tatus", 36},  // STATUS
    {"tep", 26},  // STEP
    {"top", 35},  // STOP
    {"tr$(", 129},  // STR$(
    {"tring$(", 130},  // STRING$(
    {"wap", 19},  // SWAP
    {"ystem", 13},  // SYSTEM
    {"ab(", 138},  // TAB(
    {"an(", 220},  // TAN(
    {"anh(", 195},  // TANH(
    {"hen", 4},  // THEN
    {"ick", 37},  // TICK
    {"ime$", 124},  // TIME$
    {"imer", 221},  // TIMER
    {"o", 7},  // TO
    {"roff", 22},  // TROFF
    {"ron", 21},  // TRON
    {"rue", 233},  // TRUE
    {"case$(", 134},  // UCASE$(
    {"ntil", 83},  // UNTIL
    {"sing", 64},  // USING
    {"al(", 200},  // VAL(
    {"arptr(", 231},  // VARPTR(
    {"arseg(", 230},  // VARSEG(
    {"csrlin", 210},  // VCSRLIN
    {"locate", 46},  // VLOCATE
    {"move", 47},  // VMOVE
    {"pos(", 209},  // VPOS(
    {"ait", 50},  // WAIT
    {"end", 85},  // WEND
    {"hile", 84},  // WHILE
    {"ksread$(", 136},  // WKSREAD$(
    {"ksread(", 235},  // WKSREAD(
    {"kstype(", 236},  // WKSTYPE(
    {"rite", 79},  // WRITE
    {"or", 246},  // XOR
    {"tver", 227},  // ZTVER
};

constexpr uint8_t kKeywordIndex[kKeywordIndexSize] = {
    0,   9,   14,  33,  43,  60,  69,  74,  75,  89,  89,  90,  102, 106,
    109, 115, 130, 130, 149, 170, 181, 184, 191, 198, 199, 199, 200,
};

namespace {

// The trace build's table, made from the full one: the keywords it lacks
// are left out, and REG( (184) becomes REG with the same code, standing
// where REG (97) stood.
constexpr bool TraceLacks(uint8_t code) {
  constexpr uint8_t kLacking[] = {176, 100, 150, 94, 178, 95, 96, 177, 148, 149, 99, 98, 179, 181, 180, 184};
  for (uint8_t c : kLacking) {
    if (c == code) return true;
  }
  return false;
}

struct TraceTable {
  KeywordEntry entries[kTraceKeywordCount];
  uint8_t index[kKeywordIndexSize];
};

constexpr TraceTable MakeTraceTable() {
  TraceTable t{};
  int n = 0;
  for (int letter = 0; letter < 26; ++letter) {
    t.index[letter] = uint8_t(n);
    for (int i = kKeywordIndex[letter]; i < kKeywordIndex[letter + 1]; ++i) {
      KeywordEntry e = kKeywords[i];
      if (e.code == 97) {  // REG: now the one Function keyword 184
        e.code = 184;
      } else if (TraceLacks(e.code)) {
        continue;
      }
      t.entries[n++] = e;
    }
  }
  t.index[26] = uint8_t(n);
  return t;
}

constexpr TraceTable kTraceTable = MakeTraceTable();
static_assert(kTraceTable.index[26] == kTraceKeywordCount, "the trace build has 184 keywords");

constexpr char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c; }

// Compares the stored rest with the name's rest, without regard to case.
int CompareRest(const char* stored, const char* text, int length) {
  int i = 0;
  for (; i < length; ++i) {
    char a = stored[i];
    char b = Lower(text[i]);
    if (a != b) return (unsigned char)a < (unsigned char)b ? -1 : 1;
    if (a == 0) return 0;
  }
  return stored[i] == 0 ? 0 : 1;
}

}  // namespace

const KeywordSet kFullKeywords = {kKeywordIndex, kKeywords, kKeywordCount};
const KeywordSet kTraceKeywords = {kTraceTable.index, kTraceTable.entries, kTraceKeywordCount};

uint8_t LookupKeyword(const char* text, int length) { return LookupKeyword(kFullKeywords, text, length); }

uint8_t LookupKeyword(const KeywordSet& set, const char* text, int length) {
  if (length < 1) return 0;
  int k = text[0] & 0x1F;
  if (k < 1 || k > 26) return 0;
  int lo = set.index[k - 1];
  int hi = set.index[k] - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = CompareRest(set.entries[mid].rest, text + 1, length - 1);
    if (c == 0) return set.entries[mid].code;
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return 0;
}

int KeywordText(int entry, char* out, int capacity) { return KeywordText(kFullKeywords, entry, out, capacity); }

int KeywordText(const KeywordSet& set, int entry, char* out, int capacity) {
  if (entry < 0 || entry >= set.count || capacity < 2) return 0;
  int letter = 0;
  while (letter < 26 && set.index[letter + 1] <= entry) ++letter;
  int n = 0;
  out[n++] = char('A' + letter);
  for (const char* p = set.entries[entry].rest; *p && n < capacity - 1; ++p) {
    out[n++] = (*p >= 'a' && *p <= 'z') ? char(*p - ('a' - 'A')) : *p;
  }
  out[n] = 0;
  return n;
}

}  // namespace zantic
