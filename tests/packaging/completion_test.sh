#!/usr/bin/env bash
# The bash completions, loaded as bash-completion loads them, asked as readline asks them:
#   completion_test.sh COMPLETIONS_DIR QUENDAL QUENDAL_CLI QUENDAL_DEVICE QUENDAL_EXPORTER QUENDAL_TREND
# A table of command lines and the words they complete to, then, for each program, the
# options its --help prints against the options its completion offers.
set -uo pipefail
completions=$1
declare -A program=([quendal]=$2 [quendal-cli]=$3 [quendal-device]=$4 [quendal-exporter]=$5 [quendal-trend]=$6)

# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion || exit 1
for name in quendal quendal-cli quendal-device quendal-exporter quendal-trend; do
  # shellcheck disable=SC1090
  source "$completions/$name" || exit 1
done

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Splits LINE into COMP_WORDS as readline does: at blanks, and with each run of the word
# break characters = and : a word of its own.
split_line() {
  local line=$1 word="" c i
  COMP_WORDS=()
  for ((i = 0; i < ${#line}; i++)); do
    c=${line:i:1}
    if [[ $c == " " ]]; then
      [[ -n $word ]] && COMP_WORDS+=("$word")
      word=""
    elif [[ $c == [=:] ]]; then
      [[ -n $word && $word != [=:]* ]] && COMP_WORDS+=("$word") && word=""
      word+=$c
    else
      [[ $word == [=:]* ]] && COMP_WORDS+=("$word") && word=""
      word+=$c
    fi
  done
  COMP_WORDS+=("$word")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
}

# The sorted completions of LINE, the cursor at its end, one line.
complete_line() {
  local line=$1 registration function
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMP_TYPE=9
  COMP_KEY=9
  split_line "$line"
  registration=$(complete -p "${COMP_WORDS[0]}" 2>/dev/null) || {
    echo "(no completion for ${COMP_WORDS[0]})"
    return
  }
  function=$(sed -E 's/.*-F ([^ ]+).*/\1/' <<<"$registration")
  COMPREPLY=()
  "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//'
}

files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
touch "$files/cert.pem" "$files/key.pem" "$files/state.bin"
# The names of variables and devices come from the settings in force, as the built quendal-cli
# lists them: the settings home's file, or the one --config names on the line.
home=$(mktemp -d)
trap 'rm -rf "$files" "$home"' EXIT
PATH="$(dirname "${program[quendal-cli]}"):$PATH"
export PATH XDG_CONFIG_HOME="$home"
unset QUENDAL_CONFIG QUENDAL_DEVICE
mkdir -p "$home/quendal"
cat >"$home/quendal/quendal.toml" <<'TOML'
[devices.press2]
endpoint = "http://127.0.0.1:9/x"
[variables]
"Line.Speed" = { offset = 100, type = "u16" }
"Line.Running" = { offset = 102, type = "bool8" }
"Press.Force" = { device = "press2", offset = 200, type = "f32" }
TOML
cat >"$files/plant.toml" <<'TOML'
[devices.tank]
endpoint = "http://127.0.0.1:9/x"
[variables]
"Tank.Level" = { device = "tank", offset = 0, type = "f64be" }
TOML

# line | expected completions
cases=(
  "quendal-cli |config help list read watch write"
  "quendal-cli w|watch write"
  "quendal-cli --v|--version"
  "quendal-cli read --type |$(quendal-cli list --types | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')"
  "quendal-cli read --type=s|string"
  "quendal-cli read --type f6|f64 f64be"
  "quendal-cli read --format |csv jsonl text"
  "quendal-cli list --format |jsonl text"
  "quendal-cli list --|--config --device --format"
  "quendal-cli watch --format |csv jsonl text"
  "quendal-cli watch --format=c|csv"
  "quendal-cli read --c|--ca-file --config"
  "quendal-cli watch --c|--ca-file --changes --config --count"
  "quendal-cli write --v|--value --verbose"
  "quendal-cli config --|--ca-file --config --device --endpoint --format --net-id"
  "quendal-cli read L|Line.Running Line.Speed"
  "quendal-cli read Line.Speed |Boolean Integer Line.Running Line.Speed Press.Force String"
  "quendal-cli watch --count 3 P|Press.Force"
  "quendal-cli write Line.S|Line.Speed="
  "quendal-cli read --config $files/plant.toml T|Tank.Level"
  "quendal-cli read --device |press2"
  "quendal-cli read --config=$files/plant.toml --device=t|tank"
  "quendal-cli read --config $files/pl|$files/plant.toml"
  "quendal-cli read --offset |"
  "quendal-cli --type int read --f|--format"
  "quendal-cli --type=int watch --in|--insecure --interval"
  "quendal-cli --endpoint http://127.0.0.1:8801/x watch --ch|--changes"
  "quendal-cli read --ca-file $files/c|$files/cert.pem"
  "quendal-cli read --r|--retry --retry-writes"
  "quendal-cli read --retry |"
  # An option already on the line, in either form, is not offered again.
  "quendal-cli read --type int --t|--timeout"
  "quendal-cli read --type=int --t|--timeout"
  "quendal-cli write --verbose --value 1 --v|"
  "quendal-cli watch --retry 2 --count 3 --c|--ca-file --changes --config"
  "quendal-cli config --format jsonl --|--ca-file --config --device --endpoint --net-id"
  "quendal-device --t|--threads --tls-cert --tls-key"
  "quendal-device --listen 127.0.0.1:|0 8801"
  "quendal-device --tls-key $files/k|$files/key.pem"
  "quendal-device --state=$files/s|$files/state.bin"
  "quendal-device --seed |"
  "quendal --|--ca-file --config --device --endpoint --help --net-id --version"
  "quendal --ca-file $files/ce|$files/cert.pem"
  "quendal --config $files/|$files/plant.toml"
  "quendal --device |"
  "quendal-exporter --w|--workers"
  "quendal-exporter --listen 127.0.0.1:|0 9731"
  "quendal-exporter --config $files/p|$files/plant.toml"
  "quendal-exporter --device |press2"
  "quendal-exporter --config $files/plant.toml --device |tank"
  "quendal-exporter --config=$files/plant.toml --device t|tank"
  "quendal-exporter --timeout |"
  "quendal-trend |Boolean Integer Line.Running Line.Speed Press.Force String"
  "quendal-trend Line.S|Line.Speed"
  "quendal-trend --interval 0.5 Integer P|Press.Force"
  "quendal-trend --config $files/plant.toml T|Tank.Level"
  "quendal-trend --device |press2"
  "quendal-trend --config=$files/plant.toml --device=t|tank"
  "quendal-trend Integer S|String"
  "quendal-trend --h|--help --history"
  "quendal-trend --config $files/st|$files/state.bin"
  "quendal-trend --interval |"
  "quendal-trend --interval=0.1 --i|--insecure --interval"
)
for row in "${cases[@]}"; do
  line=${row%%|*}
  expected=${row#*|}
  got=$(complete_line "$line")
  [[ $got == "$expected" ]] || fail "completing \"$line\": got \"$got\", expected \"$expected\""
done

# The options a program's --help lists: those that start a line of the option table.
help_options() {
  QT_QPA_PLATFORM=offscreen "$1" --help 2>/dev/null |
    grep -E '^ {1,8}(-[a-zA-Z], )?--[a-z]' |
    grep -oE '^ {1,8}(-[a-zA-Z], )?--[a-z][a-z0-9-]*' | grep -oE -- '--?[a-zA-Z][a-z0-9-]*' | LC_ALL=C sort -u
}

# Every option of --help completes; the completion offers no option --help does not list.
# quendal-cli's options are gathered from its commands.
for name in quendal quendal-cli quendal-device quendal-exporter quendal-trend; do
  helped=$(help_options "${program[$name]}")
  [[ -n $helped ]] || fail "$name --help lists no options"
  lines=("$name -")
  [[ $name == quendal-cli ]] && lines+=("$name read -" "$name write -" "$name watch -" "$name config -")
  offered=$(for line in "${lines[@]}"; do
    complete_line "$line" | tr ' ' '\n'
    echo
  done | sed '/^$/d' | LC_ALL=C sort -u)
  while read -r option; do
    [[ -n $option ]] || continue
    grep -qxF -- "$option" <<<"$offered" || fail "$name: --help lists $option, which does not complete"
  done <<<"$helped"
  while read -r option; do
    [[ -n $option ]] || continue
    grep -qxF -- "$option" <<<"$helped" || fail "$name: $option completes, but --help does not list it"
  done <<<"$offered"
done

[[ $failures -eq 0 ]] || {
  echo "$failures failures" >&2
  exit 1
}
echo "completions: ${#cases[@]} lines and the options of five programs complete as expected"
