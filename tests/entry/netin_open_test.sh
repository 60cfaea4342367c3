#!/usr/bin/env bash
# netin on saved networks and after interruptions, in a real 80 x 25 terminal (a detached
# tmux pane), and its options with and without a terminal:
# - an interruption after the file is written (Ctrl+C at "нажмите ENTER", SIGTERM) says the
#   data was saved and ends with 0;
# - Ctrl+C in the grid after 5 sections, and a closed window (tmux kill-pane, SIGHUP), leave
#   a recovery file; netin opened on it shows those sections, and the completed save
#   removes it;
# - a saved network opened, one length changed in the grid and one pipe-size number in the
#   review, saved over the file: exactly those fields change, and netcalc calculates it;
# - refusals before any screen (301 sections, a bad record, a missing file, a folder), with
#   nothing written; --help, -V and an unknown option with and without a terminal.
# Usage: netin_open_test.sh PATH_TO_NETIN PATH_TO_NETCALC. Exits 77 (skipped) when tmux or
# iconv is missing.
set -u
netin=$(realpath "$1")
netcalc=$(realpath "$2")
for tool in tmux iconv; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is not installed: skipped"
    exit 77
  fi
done
export LC_ALL=C.UTF-8 LANG=C.UTF-8

socket="netin-open-$$"
work=$(mktemp -d)
trap 'tmux -L "$socket" kill-server >/dev/null 2>&1; rm -rf "$work"' EXIT
. "$(dirname "$0")/tmux_pane.sh"

# start NAME [ARGUMENT...]: netin with the arguments in a new pane, in the folder $work/NAME
# (kept when it is there); its status goes to $work/NAME.status, its messages to
# $work/NAME.stderr.
start() {
  local name=$1
  shift
  mkdir -p "$work/$name"
  rm -f "$work/$name.status"
  local arguments=""
  for argument in "$@"; do arguments+=" '$argument'"; done
  tmx new-session -d -s "$name" -x 80 -y 25 -c "$work/$name" \
    "'$netin'$arguments 2>'$work/$name.stderr'; echo \$? >'$work/$name.status'; sleep 60"
}


# enter NAME COUNT: Enter pressed COUNT times.
enter() {
  for _ in $(seq "$2"); do tmx send-keys -t "$1" Enter; done
  sleep 0.2
}

# type_network NAME SECTIONS TYPED [VARIANT]: the form of a network of SECTIONS sections, one
# supply point on node 1, one pipe size, variant 0 (or VARIANT), and the first TYPED sections
# of a chain (k to k + 1, length 10 k, load k) typed into the grid.
type_network() {
  local name=$1 sections=$2 typed=$3 variant=${4:-0}
  wait_for "$name" "БЛОК   ВВОДА   ДАННЫХ" || return 1
  line "$name" Gorgaz Ivanov 7 Kvartal 30.12.2026 N "$sections" 150 1 0 1 0
  wait_for "$name" "ЕСТЬ ОШИБКИ?-  Y/N  ?" || return 1
  line "$name" n
  wait_for "$name" "Выбеpите ваpиант pасчета" && line "$name" "$variant" n 1 0 300 57,3
  # (A grid of no sections passes at once.)
  [ "$sections" = 0 ] || wait_for "$name" "Пеpемещение куpсоpа" || return 1
  for k in $(seq "$typed"); do line "$name" "$k" $((k + 1)) $((10 * k)) "$k" 0 0; done
  sleep 0.3
}

# chain_record K: the record netin writes for section K of that chain.
# (printf escapes, so that the record can be collected in a variable).
chain_record() { printf ' %d  %d  %d  %d  0  0 \\r\\n' "$1" $(($1 + 1)) "$1" $((10 * $1)); }
header=' Gorgaz\r\n Ivanov\r\n 7\r\n Kvartal\r\n'"$(printf 'н/д' | iconv -f UTF-8 -t CP866)"
header+='\r\n 1 \r\n 30.12.2026\r\n'

# --- Ctrl+C at "нажмите ENTER": the file is on the disk, and netin says so, ending with 0.
for way in ctrl-c sigterm; do
  start "saved-$way"
  if type_network "saved-$way" 3 3; then
    wait_for "saved-$way" "Пpовеpьте исходные данные" && line "saved-$way" ""
    wait_for "saved-$way" "Укажите имя файла для сохранения данных" && line "saved-$way" net
    if wait_for "saved-$way" "нажмите ENTER"; then
      if [ "$way" = ctrl-c ]; then
        tmx send-keys -t "saved-$way" C-c
      else
        pane=$(tmx display-message -p -t "saved-$way" '#{pane_pid}')
        pkill -TERM -P "$pane" -x netin
      fi
    fi
  fi
  status=$(wait_status "saved-$way")
  [ "$status" = 0 ] || fail "saved-$way: status $status after the save, not 0"
  grep -qF "данные записаны в файл net.dat" "$work/saved-$way.stderr" ||
    fail "saved-$way: the message does not say the data was saved: $(cat "$work/saved-$way.stderr")"
  [ -s "$work/saved-$way/net.dat" ] || fail "saved-$way: net.dat is not there"
  ls "$work/saved-$way" | grep -q "recover" && fail "saved-$way: a recovery file was written"
done

# --- Ctrl+C in the grid after 5 of 8 sections: a recovery file with the five.
start grid
type_network grid 8 5 && tmx send-keys -t grid C-c
status=$(wait_status grid)
[ "$status" = 130 ] || fail "grid: status $status after Ctrl+C, not 130"
grep -qF "netin-recover.dat" "$work/grid.stderr" ||
  fail "grid: the message names no recovery file: $(cat "$work/grid.stderr")"
recovery="$work/grid/netin-recover.dat"
expected="$header"' 8  0  .73  .0000145  1.1  150  1  0  1  1 \r\n'
for k in 1 2 3 4 5; do expected+=$(chain_record $k); done
for k in 6 7 8; do expected+=' 0  0  0  0  0  0 \r\n'; done
expected+=' 1  300  0 \r\n 57  3 \r\n'
printf "$expected" | cmp -s - "$recovery" || { fail "grid: the recovery file is not the expected one"; od -c "$recovery" | head; }

# netin on it: the grid shows the five sections; the last three typed, the save removes it.
tmx kill-session -t grid
start grid netin-recover.dat
if wait_for grid "БЛОК   ВВОДА   ДАННЫХ"; then
  enter grid 12
  line grid ""
  wait_for grid "Выбеpите ваpиант pасчета" && enter grid 6
  if wait_for grid "Пеpемещение куpсоpа"; then
    row=$(screen_of grid | sed -n 14p)
    [ "${row:0:36}" = "  5    5         6       50        5" ] || fail "grid: row 14 shows '$row'"
    enter grid 30
    for k in 6 7 8; do line grid "$k" $((k + 1)) $((10 * k)) "$k" 0 0; done
    wait_for grid "Пpовеpьте исходные данные" && line grid ""
    wait_for grid "Укажите имя файла для сохранения данных" && line grid net
    wait_for grid "нажмите ENTER" && line grid ""
  fi
fi
status=$(wait_status grid)
[ "$status" = 0 ] || fail "grid: the recovered run ended with $status, not 0"
[ -e "$recovery" ] && fail "grid: the completed save left the recovery file"
expected="$header"' 8  0  .73  .0000145  1.1  150  1  0  1  1 \r\n'
for k in 1 2 3 4 5 6 7 8; do expected+=$(chain_record $k); done
expected+=' 1  300  0 \r\n 57  3 \r\n'
printf "$expected" | cmp -s - "$work/grid/net.dat" || fail "grid: net.dat is not the whole network"
(cd "$work/grid" && "$netcalc" -q net.dat >/dev/null 2>&1) || fail "grid: netcalc refused net.dat"

# --- The window closed (SIGHUP) in the grid after 5 sections.
start hangup
if type_network hangup 8 5; then
  tmx kill-pane -t hangup
  for _ in $(seq 50); do [ -s "$work/hangup/netin-recover.dat" ] && break; sleep 0.1; done
  expected="$header"' 8  0  .73  .0000145  1.1  150  1  0  1  1 \r\n'
  for k in 1 2 3 4 5; do expected+=$(chain_record $k); done
  for k in 6 7 8; do expected+=' 0  0  0  0  0  0 \r\n'; done
  expected+=' 1  300  0 \r\n 57  3 \r\n'
  printf "$expected" | cmp -s - "$work/hangup/netin-recover.dat" ||
    fail "hangup: no recovery file of the five sections after the window was closed"
fi

# --- Corrections: a saved loop of three sections with two pipe sizes; the length of section
# 1 changed in the grid, the pipe-size number (and flag) of section 2 in the review.
mkdir -p "$work/correct"
network="$header"' 3  0  .73  .0000145  1.1  150  1  0  1  2 \r\n'
network+=' 1  2  10  100  0  0 \r\n 2  3  15  120  0  0 \r\n 3  1  5  80  0  0 \r\n'
network+=' 1  300  0 \r\n 57  3 \r\n 76  3 \r\n'
printf "$network" >"$work/correct/net.dat"
mkdir -p "$work/correct-before"
cp "$work/correct/net.dat" "$work/correct-before/"
(cd "$work/correct-before" && "$netcalc" -q net.dat >/dev/null 2>&1) || fail "correct: netcalc refused the original"
start correct net
if wait_for correct "БЛОК   ВВОДА   ДАННЫХ"; then
  enter correct 12
  line correct ""
  wait_for correct "Выбеpите ваpиант pасчета" && enter correct 7
  if wait_for correct "Пеpемещение куpсоpа"; then
    enter correct 2
    line correct 250
    enter correct 15
    wait_for correct "Пpовеpьте исходные данные" && line correct 2 2 3 120 15 1 2 ""
    wait_for correct "Укажите имя файла для сохранения данных net.dat" && line correct ""
    wait_for correct "уже существует" && line correct y
    wait_for correct "нажмите ENTER" && line correct ""
  fi
fi
status=$(wait_status correct)
[ "$status" = 0 ] || fail "correct: status $status, not 0"
corrected="$header"' 3  0  .73  .0000145  1.1  150  1  0  1  2 \r\n'
corrected+=' 1  2  10  250  0  0 \r\n 2  3  15  120  2  1 \r\n 3  1  5  80  0  0 \r\n'
corrected+=' 1  300  0 \r\n 57  3 \r\n 76  3 \r\n'
printf "$corrected" | cmp -s - "$work/correct/net.dat" ||
  { fail "correct: the saved file is not the corrected one"; od -c "$work/correct/net.dat" | head -20; }
# section_rows FOLDER: the report's section rows as "number|nodes|length|size".
section_rows() {
  iconv -f CP866 -t UTF-8 "$1/net.out" | tr -d '\r' |
    sed -nE 's/^ +([0-9]+) +([0-9]+ - [0-9]+) +([0-9]+) .* ([0-9]+)$/\1|\2|\3|\4/p'
}
if (cd "$work/correct" && "$netcalc" -q net.dat >/dev/null 2>&1); then
  # The header is the original's; of the sections, the length of section 1 (250) and the size
  # of section 2 (76, pipe size 2) are the typed ones, all else as before.
  cmp -s <(head -7 "$work/correct-before/net.out") <(head -7 "$work/correct/net.out") ||
    fail "correct: the report's header changed"
  before=$(section_rows "$work/correct-before")
  after=$(section_rows "$work/correct")
  echo "$after" | grep -qE "^1\|(1 - 2|2 - 1)\|250\|" || fail "correct: section 1 is not 250 m: $after"
  echo "$after" | grep -qE "^2\|(2 - 3|3 - 2)\|120\|76$" || fail "correct: section 2 not size 76: $after"
  [ "$(echo "$before" | grep "^3|")" = "$(echo "$after" | grep "^3|")" ] ||
    fail "correct: section 3 changed: $before / $after"
  echo "$before" | grep -qE "^1\|(1 - 2|2 - 1)\|100\|" || fail "correct: the original's section 1: $before"
  echo "$before" | grep -qE "^2\|.*\|76$" && fail "correct: the original's section 2 was already 76"
else
  fail "correct: netcalc refused the corrected file"
fi

# --- The check before saving: variant 5, then a network of no sections; each is caught
# before the writer, corrected on its screen, saved and calculated by netcalc.
chain="$header"' 3  0  .73  .0000145  1.1  150  1  0  1  1 \r\n'
for k in 1 2 3; do chain+=$(chain_record $k); done
chain+=' 1  300  0 \r\n 57  3 \r\n'
start variant
if type_network variant 3 3 5; then
  wait_for variant "Пpовеpьте исходные данные" && line variant ""
  if wait_for variant "netcalc не примет сеть: вариант расчета должен быть 0, 1, 2 или 3"; then
    ls "$work/variant" | grep -q . && fail "variant: a file was written before the check"
    line variant 0
  fi
  wait_for variant "Укажите имя файла для сохранения данных" && line variant net
  wait_for variant "нажмите ENTER" && line variant ""
fi
start none
if type_network none 0 0; then
  wait_for none "Пpовеpьте исходные данные" && line none ""
  if wait_for none "netcalc не примет сеть: в сети нет ни одного участка"; then
    line none 3
    enter none 5
    line none ""                   # the question after the form
    wait_for none "Выбеpите ваpиант pасчета" && enter none 6
    wait_for none "Пеpемещение куpсоpа"
    for k in 1 2 3; do line none "$k" $((k + 1)) $((10 * k)) "$k" 0 0; done
    wait_for none "Пpовеpьте исходные данные" && line none ""
  fi
  wait_for none "Укажите имя файла для сохранения данных" && line none net
  wait_for none "нажмите ENTER" && line none ""
fi
for name in variant none; do
  [ "$(wait_status "$name")" = 0 ] || fail "$name: netin did not end with 0"
  printf "$chain" | cmp -s - "$work/$name/net.dat" || fail "$name: net.dat is not the corrected network"
  (cd "$work/$name" && "$netcalc" -q net.dat >/dev/null 2>&1) || fail "$name: netcalc refused net.dat"
  [ -s "$work/$name/net.out" ] || fail "$name: netcalc wrote no report"
done

# --- Refusals before any screen, with and without a terminal: nothing is written.
mkdir -p "$work/refuse/folder.dat"
{ printf "$header"' 301  0  .73  .0000145  1.1  150  1  0  1  1 \r\n'
  for k in $(seq 301); do printf "$(chain_record "$k")"; done
  printf ' 1  300  0 \r\n 57  3 \r\n'; } >"$work/refuse/big.dat"
printf "$header"' 2  0  .73  .0000145  1.1  150  1  0  1  1 \r\n 1  2  10  100  0  0 \r\n'\
' 2  2  15  120  0  0 \r\n 1  300  0 \r\n 57  3 \r\n' >"$work/refuse/bad.dat"
before=$(ls -lR "$work/refuse")
refused() {  # refused ARGUMENT MESSAGE
  (cd "$work/refuse" && "$netin" "$1" </dev/null >/dev/null 2>"$work/refused.stderr")
  local status=$?
  [ "$status" = 1 ] || fail "refuse $1: status $status, not 1"
  grep -qF -- "$2" "$work/refused.stderr" || fail "refuse $1: '$(cat "$work/refused.stderr")'"
}
refused big "netin: файл big.dat не открыт: строка 8: участков 301, а netin вводит не больше 300"
refused bad.dat "netin: файл bad.dat не открыт: строка 10: ошибка в записи участка 2"
refused missing "netin: нет файла missing.dat"
refused folder.dat "netin: folder.dat - это папка, а не файл с данными"
start refuse-tty "$work/refuse/big"
[ "$(wait_status refuse-tty)" = 1 ] || fail "refuse in a terminal: not status 1"
grep -qF "участков 301" "$work/refuse-tty.stderr" || fail "refuse in a terminal: no message"
[ "$(ls -lR "$work/refuse")" = "$before" ] || fail "refuse: a refused file changed a folder"

# --- Options without a terminal and in one.
out=$("$netin" --help </dev/null 2>&1)
[ $? = 0 ] && echo "$out" | grep -qF "Вызов: netin [параметры] [файл]" ||
  fail "--help without a terminal: '$out'"
out=$("$netin" -V </dev/null 2>&1)
[ $? = 0 ] && [ "$out" = "netin 1.3" ] || fail "-V without a terminal: '$out'"
"$netin" --bogus </dev/null >/dev/null 2>"$work/bogus.stderr"
[ $? = 2 ] || fail "--bogus: not status 2"
grep -qF "netin: неверный параметр '--bogus'" "$work/bogus.stderr" || fail "--bogus: no message"
"$netin" </dev/null >/dev/null 2>"$work/plain.stderr"
[ $? = 1 ] && grep -qF "не меньше 80 x 25" "$work/plain.stderr" ||
  fail "no terminal: not the message and status 1"
start help --help
wait_for help "Вызов: netin [параметры] [файл]"
[ "$(wait_status help)" = 0 ] || fail "--help in a terminal: not status 0"
start version -V
wait_for version "netin 1.3"
[ "$(wait_status version)" = 0 ] || fail "-V in a terminal: not status 0"
start unknown -x
[ "$(wait_status unknown)" = 2 ] || fail "-x in a terminal: not status 2"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "netin on saved networks and after interruptions: all checks passed"
