#!/usr/bin/env bash
# Puts one-line faults (mutants) into the lines a change touched, builds each and runs the
# tests on it: a mutant the tests fail on is killed, one they pass is a fault they let through.
# Prints each mutant that survived and the kill rate. The tree is restored after each mutant.
#
#   scripts/mutate.sh [--base REV] [--tests REGEX] [--max N] [--timeout S] [--build DIR] [PATH...]
#
#   --base REV     the change is REV..HEAD (default: the merge base with main)
#   --tests REGEX  the ctest -R expression of the tests to run (default: the device's tests)
#   --max N        at most N mutants, spread evenly over all there are (default 40)
#   --timeout S    each test's limit in seconds (default 60); a mutant that hangs a test is killed
#   --build DIR    the build folder (default build), configured already
#   PATH...        the source folders or files to mutate (default device)
#
# The operators, one per mutant, each on one line: a comparison moved by one (< and <=,
# > and >=), == and != swapped, && and || swapped, a negation dropped, an integer constant
# plus one, true and false swapped, a statement call dropped. Lines that are comments,
# preprocessor lines or blank, and text in quotes, are left alone; a mutant that does not
# compile is not counted.
set -euo pipefail
cd "$(dirname "$0")/.."

base=""
tests='Device|State|SoapHandler|Connection|RequestHead|Router|PlayedFaults|TransferLimits|SecondSignal|RequestLog|WireBase64|LogQueue'
max=40
timeout=60
build=build
paths=()
while [ $# -gt 0 ]; do
  case "$1" in
    --base) base=$2; shift 2 ;;
    --tests) tests=$2; shift 2 ;;
    --max) max=$2; shift 2 ;;
    --timeout) timeout=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    -h | --help) sed -n '2,20s/^# \{0,1\}//p' "$0"; exit 0 ;;
    -*) echo "mutate: unknown option '$1' (see --help)" >&2; exit 2 ;;
    *) paths+=("$1"); shift ;;
  esac
done
[ ${#paths[@]} -gt 0 ] || paths=(device)
[ -n "$base" ] || base=$(git merge-base HEAD main)
[ -d "$build" ] || { echo "mutate: no build folder $build (configure it first)" >&2; exit 2; }
[[ "$max" =~ ^[0-9]+$ && "$max" -gt 0 ]] || { echo "mutate: --max needs a number above 0" >&2; exit 2; }
[[ "$timeout" =~ ^[0-9]+$ && "$timeout" -gt 0 ]] || { echo "mutate: --timeout needs a number above 0" >&2; exit 2; }

work=$(mktemp -d)
restore() {
  # Every mutated file goes back as it was, also when the run is interrupted.
  if [ -f "$work/current" ]; then
    cp "$work/original" "$(cat "$work/current")"
    rm -f "$work/current"
  fi
}
trap 'restore; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

# The mutants: "file<TAB>line<TAB>operator<TAB>new line text", from the lines the change added.
git diff -U0 "$base" HEAD -- "${paths[@]}" | python3 -c '
import re, sys
file = None
touched = {}
for line in sys.stdin:
    if line.startswith("+++ "):
        name = line[4:].strip()
        file = name[2:] if name.startswith("b/") else None
        if file and not re.search(r"\.(cpp|h)$", file): file = None
    elif line.startswith("@@") and file:
        m = re.search(r"\+(\d+)(?:,(\d+))?", line)
        start, count = int(m.group(1)), int(m.group(2) or "1")
        touched.setdefault(file, []).extend(range(start, start + count))

OPERATORS = [
    ("<= to <", r"(?<![<>=!])<=(?!=)", "<"),
    ("< to <=", r"(?<![<>=!\w:])<(?![<=])(?=\s)", "<="),
    (">= to >", r"(?<![<>=!-])>=(?!=)", ">"),
    ("> to >=", r"(?<=\s)>(?![>=])(?=\s)", ">="),
    ("== to !=", r"==", "!="),
    ("!= to ==", r"!=", "=="),
    ("&& to ||", r"&&", "||"),
    ("|| to &&", r"\|\|", "&&"),
    ("drop !", r"(?<=[(\s])!(?=[\w(])", ""),
    ("constant + 1", r"(?<![\w.])(\d+)(?![\w.])", None),
    ("true to false", r"\btrue\b", "false"),
    ("false to true", r"\bfalse\b", "true"),
]
for file, lines in touched.items():
    text = open(file).read().split("\n")
    for number in lines:
        if number - 1 >= len(text): continue
        line = text[number - 1]
        stripped = line.strip()
        if not stripped or stripped.startswith(("//", "#", "*", "/*")): continue
        code = line.split("//")[0]
        # Text in quotes is a message, not logic: no operator applies inside it.
        quoted = [(q.start(), q.end()) for q in re.finditer(r"\"(?:\\.|[^\"\\])*\"|\x27(?:\\.|[^\x27\\])*\x27", code)]
        for name, pattern, replacement in OPERATORS:
            m = next((m for m in re.finditer(pattern, code) if not any(a <= m.start() < b for a, b in quoted)), None)
            if not m: continue
            if replacement is None:
                new = code[:m.start()] + str(int(m.group(1)) + 1) + code[m.end():]
            else:
                new = code[:m.start()] + replacement + code[m.end():]
            print(f"{file}\t{number}\t{name}\t{new}")
        # A call made for its effect, dropped: a line that is one statement, no declaration.
        if re.fullmatch(r"\s*[\w:>.\-]+(\(.*\))?\s*(\(.*\))?;\s*", code) and "(" in code and not code.strip().startswith(("return", "throw")):
            print(f"{file}\t{number}\tdrop the call\t")
' > "$work/all"

total=$(wc -l < "$work/all")
[ "$total" -gt 0 ] || { echo "mutate: no line to mutate in $base..HEAD under ${paths[*]}"; exit 0; }
# Spread evenly: every k-th mutant, so that each file and operator has its share.
python3 -c '
import sys
rows = open(sys.argv[1]).read().splitlines()
n = int(sys.argv[2])
step = max(1, len(rows) / n)
picked, at = [], 0.0
while int(at) < len(rows) and len(picked) < n:
    picked.append(rows[int(at)]); at += step
print("\n".join(picked))
' "$work/all" "$max" > "$work/picked"
picked=$(wc -l < "$work/picked")
echo "mutate: $picked of $total mutants over $base..HEAD, tests matching $tests"

# The tree as it is must build and pass, or no mutant says anything.
cmake --build "$build" -j 5 >/dev/null || { echo "mutate: the tree does not build" >&2; exit 1; }
ctest --test-dir "$build" -R "$tests" -j 5 --timeout "$timeout" >/dev/null ||
  { echo "mutate: the tests fail without a mutant" >&2; exit 1; }

killed=0 survived=0 broken=0
while IFS=$'\t' read -r file number operator replacement; do
  cp "$file" "$work/original"
  echo "$file" > "$work/current"
  python3 -c '
import sys
path, number, new = sys.argv[1], int(sys.argv[2]), sys.argv[3]
lines = open(path).read().split("\n")
lines[number - 1] = new
open(path, "w").write("\n".join(lines))
' "$file" "$number" "$replacement"
  label="$file:$number ($operator)"
  if ! cmake --build "$build" -j 5 >/dev/null 2>&1 </dev/null; then
    broken=$((broken + 1))
    echo "  not built  $label"
  elif ctest --test-dir "$build" -R "$tests" -j 5 --timeout "$timeout" --stop-on-failure >/dev/null 2>&1 </dev/null; then
    survived=$((survived + 1))
    echo "  SURVIVED   $label: $(sed -n "${number}p" "$file" | sed 's/^ *//')"
  else
    killed=$((killed + 1))
    echo "  killed     $label"
  fi
  restore
done < "$work/picked"
cmake --build "$build" -j 5 >/dev/null
counted=$((killed + survived))
if [ "$counted" -gt 0 ]; then
  echo "mutate: $killed of $counted mutants killed ($((100 * killed / counted))%), $broken did not build"
else
  echo "mutate: no mutant built ($broken did not)"
fi
