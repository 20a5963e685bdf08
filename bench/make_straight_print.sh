#!/usr/bin/env bash
# Writes the straight_print benchmark: a long straight-line program of
# assignments and PRINTs inside one FOR loop, for measuring how many tokens per
# second an interpreter gets through.
#
#   bench/make_straight_print.sh [OUTPUT_FOLDER]     (default: bench/programs)
#
# Output: straight_print.bas (ZANTIC), .yab, .bbc, .bw (the peers' variants),
# straight_print.tokens (the token counts) and the program's line in
# expected.txt. The same seed always gives the same files.
#
# Token rule: every keyword, name, number, quoted string and operator or
# punctuation character counts one token, the line end counts one, and a line
# number counts one. The generator builds each line from its list of tokens, so
# it knows each line's count. A pass of the loop executes the body lines and
# the NEXT line ("per_pass"); the lines before and after the loop run once
# ("fixed"). The peers' variants have the same tokens (yabasic writes ","
# where the others write ";"; brandy's spool line is not counted).
#
# The body starts each pass by setting A..H, and the generator computes every
# value as it writes the line (integers, kept within +-999 so that they are
# exact in single precision), so the CHECKSUM does not depend on R.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
out=${1:-$here/programs}
mkdir -p "$out"

readonly kBodyLines=400      # several hundred lines: long enough to dominate the pass
readonly kRepeat=100         # R as written; bench/run scales it
readonly kLimit=999          # |value| bound: exact in single precision, short to print
readonly kVariables=(A B C D E F G H)

seed=20241220
Random() { # Random N -> reply in 0..N-1 (a fixed linear congruential sequence)
  seed=$(( (seed * 1103515245 + 12345) % 2147483648 ))
  reply=$(( (seed / 65536) % $1 ))
}

declare -A value
body=()        # lines in ZANTIC's form, tokens separated by single blanks
bodyTokens=0

# Joins tokens into a line: a blank only between two word-like tokens.
JoinTokens() {
  local line="" previous="" token
  for token in "$@"; do
    if [[ -n $line && $previous =~ [A-Za-z0-9\"]$ && $token =~ ^[A-Za-z0-9\"] ]]; then
      line+=" "
    fi
    line+=$token
    previous=$token
  done
  reply=$line
}

AddLine() { # tokens of one body line
  JoinTokens "$@"
  body+=("$reply")
  bodyTokens=$(( bodyTokens + $# + 1 ))   # + the line end
}

start=1
for v in "${kVariables[@]}"; do
  value[$v]=$start
  AddLine "$v" "=" "$start"
  start=$(( start + 1 ))
done

words=(ALPHA BETA GAMMA DELTA)
while (( ${#body[@]} < kBodyLines )); do
  Random 8; v=${kVariables[reply]}
  Random 8; w=${kVariables[reply]}
  Random 8; x=${kVariables[reply]}
  Random 9; k=$(( reply + 1 ))
  Random 10; kind=$reply
  result=""
  case $kind in
    0|1) result=$(( value[$w] + k ));               tokens=("$v" "=" "$w" "+" "$k") ;;
    2)   result=$(( value[$w] - value[$x] + k ));   tokens=("$v" "=" "$w" "-" "$x" "+" "$k") ;;
    3)   result=$(( value[$w] + value[$x] - k ));   tokens=(LET "$v" "=" "$w" "+" "$x" "-" "$k") ;;
    4)   result=$(( value[$w] * k - value[$x] ));   tokens=("$v" "=" "$w" "*" "$k" "-" "$x") ;;
    5)   result=$(( (value[$w] + value[$x]) - (value[$x] - k) ))
         tokens=("$v" "=" "(" "$w" "+" "$x" ")" "-" "(" "$x" "-" "$k" ")") ;;
    6)   tokens=(PRINT "$v" ";" "$w") ;;
    7)   Random 4; tokens=(PRINT "\"${words[reply]}\"" ";" "$v") ;;
    8)   tokens=(PRINT "$v" ";" "$w" ";" "$x") ;;
    9)   result=$(( value[$w] - value[$x] ));       tokens=("$v" "=" "$w" "-" "$x") ;;
  esac
  if [[ -n $result ]]; then
    if (( result > kLimit || result < -kLimit )); then
      result=$k; tokens=("$v" "=" "$k")
    fi
    value[$v]=$result
  fi
  AddLine "${tokens[@]}"
done

checksum=0
for v in "${kVariables[@]}"; do checksum=$(( checksum + value[$v] )); done

perPass=$(( bodyTokens + 4 ))                  # + "30 NEXT J" and its line end
fixed=$(( 5 + 8 + 4 + (2 + 8 + 7 + 1) + 3 ))   # lines 10, 20, 40, 50, 60

# WriteVariant FILE FIRST_LINE SEPARATOR LAST_STATEMENT
WriteVariant() {
  local file=$1 first=$2 separator=$3 last=$4 line
  {
    [[ -n $first ]] && printf '%s\n' "$first"
    printf '10 R=%d\n20 FOR J=1 TO R\n' "$kRepeat"
    for line in "${body[@]}"; do
      [[ $line == PRINT* ]] && line=${line//;/$separator}
      printf '%s\n' "$line"
    done
    printf '30 NEXT J\n40 PRINT "CHECKSUM"\n50 PRINT A+B+C+D+E+F+G+H\n60 %s\n' "$last"
  } > "$file"
}

WriteVariant "$out/straight_print.bas" "" ";" END
WriteVariant "$out/straight_print.yab" "" "," END
WriteVariant "$out/straight_print.bbc" "1 *SPOOL /dev/stdout" ";" END
WriteVariant "$out/straight_print.bw" "" ";" SYSTEM

cat > "$out/straight_print.tokens" <<EOF
# Tokens executed by straight_print, written by make_straight_print.sh: each
# keyword, name, number, quoted string, operator or punctuation character, line
# end and line number counts one. A run executes R * per_pass + fixed tokens.
per_pass $perPass
fixed $fixed
EOF

expected=$out/expected.txt
if [[ -f $expected ]]; then
  grep -v '^straight_print ' "$expected" > "$expected.new" || true
else
  : > "$expected.new"
fi
printf 'straight_print %d\n' "$checksum" >> "$expected.new"
mv "$expected.new" "$expected"

printf 'straight_print: %d body lines, %d tokens per pass, %d fixed, CHECKSUM %d\n' \
  "${#body[@]}" "$perPass" "$fixed" "$checksum"
