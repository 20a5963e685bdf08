#!/bin/sh
# Runs every program of examples/ to its end: each in a fresh folder (its
# drive C:), with the keys of examples/input/NAME.txt when there is one and
# no input otherwise. Fails when any of them does not end with status 0.
# usage: run_examples.sh ZANTIC EXAMPLES_DIR
zantic=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
examples=$(cd "$2" && pwd)
failed=0
for program in "$examples"/*.bas; do
  name=$(basename "$program" .bas)
  input=/dev/null
  [ -f "$examples/input/$name.txt" ] && input="$examples/input/$name.txt"
  folder=$(mktemp -d)
  (cd "$folder" && timeout 20 "$zantic" --banner=off "$program" < "$input" > out.txt 2> err.txt)
  status=$?
  if [ $status -ne 0 ]; then
    echo "FAIL $name: status $status"
    cat "$folder/out.txt" "$folder/err.txt"
    echo
    failed=1
  else
    echo "ok   $name"
  fi
  rm -rf "$folder"
done
exit $failed
