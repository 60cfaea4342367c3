#!/usr/bin/env bash
# The two programs together: netin types whole networks in a real 80 x 25 terminal (a
# detached tmux pane), saves each, and netcalc calculates the file it wrote. The files are
# compared byte for byte with the expected ones, written out here by hand from the data file's
# layout (each number as its sign place, its text and one blank; CR LF). One run saves into a
# read-only folder first, gets the message on row 25, and saves under another name.
# Usage: netin_netcalc_test.sh PATH_TO_NETIN PATH_TO_NETCALC. Exits 77 (skipped) when tmux or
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

socket="netin-netcalc-$$"
work=$(mktemp -d)
chmod 755 "$work"
trap 'tmux -L "$socket" kill-server >/dev/null 2>&1; chmod -R u+w "$work"; rm -rf "$work"' EXIT
. "$(dirname "$0")/tmux_pane.sh"

# start NAME [AS_USER]: netin in a new pane, in the folder $work/NAME; its status goes to
# $work/NAME.status.
start() {
  mkdir -p "$work/$1/out.dat"
  local command="'$netin'"
  if [ -n "${2:-}" ]; then
    chown -R "$2" "$work/$1"
    command="setpriv --reuid=$2 --regid=$(id -g "$2") --clear-groups '$netin'"
  fi
  tmx new-session -d -s "$1" -x 80 -y 25 -c "$work/$1" \
    "$command 2>'$work/$1.stderr'; echo \$? >'$work/$1.status'; sleep 60"
}


# form NAME KIND SECTIONS MIN_PRESSURE SOURCES CONSUMERS PIPE_SIZES DISTRICT_LOAD
form() {
  local name=$1
  shift
  wait_for "$name" "БЛОК   ВВОДА   ДАННЫХ" || return 1
  line "$name" Gorgaz Ivanov 7 Kvartal 30.12.2026 "$@"
  wait_for "$name" "ЕСТЬ ОШИБКИ?-  Y/N  ?" || return 1
  line "$name" n
}

# section NAME START END LENGTH LOAD: one section of the grid, flag and pipe-size number 0.
section() { line "$1" "$2" "$3" "$4" "$5" 0 0; }

# expect_file NAME FILE BYTES: the file netin wrote holds exactly BYTES (printf form).
expect_file() {
  printf "$3" >"$work/$1.expected"
  cmp -s "$work/$1.expected" "$work/$1/$2" || {
    fail "$1: $2 is not the expected file"
    od -c "$work/$1/$2" 2>&1 | head -20
  }
}

# calculate NAME FILE SECTION...: netcalc ends with status 0 and its report lists every
# section, given as "start end length" (either direction, as the report prints the flow).
calculate() {
  local name=$1 file=$2
  shift 2
  (cd "$work/$name" && "$netcalc" "$file" >/dev/null 2>"$work/$name.netcalc") || {
    fail "$name: netcalc ended with status $? on $file: $(cat "$work/$name.netcalc")"
    return
  }
  local report="$work/$name/${file%.*}.out"
  local text
  text=$(iconv -f CP866 -t UTF-8 "$report" | tr -d '\r')
  for typed in "$@"; do
    set -- $typed
    echo "$text" | grep -qE "^ +[0-9]+ +($1 - $2|$2 - $1) +$3 " ||
      fail "$name: the report of $file lists no section $1-$2 of length $3"
  done
}

# finish NAME: the final message, Enter, status 0.
finish() {
  wait_for "$1" "нажмите ENTER" && line "$1" ""
  local status
  status=$(wait_status "$1")
  [ "$status" = 0 ] || fail "$1: netin ended with status $status, not 0"
}

header=' Gorgaz\r\n Ivanov\r\n 7\r\n Kvartal\r\n'
low=$(printf 'н/д' | iconv -f UTF-8 -t CP866)
medium=$(printf 'с/д (в/д)' | iconv -f UTF-8 -t CP866)
dated='\r\n 1 \r\n 30.12.2026\r\n'

# --- A looped low-pressure network: path loads, one consumer, two supply points.
start looped
if form looped N 6 150 2 1 2 0; then
  wait_for looped "Выбеpите ваpиант pасчета" && line looped 0 n
  line looped 1 0 300 4 200 290   # the two supply points
  line looped 57,3 76,3           # the pipe sizes
  line looped 3,20                # the consumer
  wait_for looped "Пеpемещение куpсоpа"
  section looped 1 2 100 10
  section looped 2 3 120 15
  section looped 3 4 80 5
  section looped 4 5 90 8
  section looped 5 6 110 12
  section looped 6 1 70 6
  wait_for looped "Пpовеpьте исходные данные" && line looped ""
  wait_for looped "Укажите имя файла для сохранения данных" && line looped quarter
  finish looped
  expect_file looped quarter.dat "$header$low$dated"\
' 6  0  .73  .0000145  1.1  150  2  1  1  2 \r\n'\
' 1  2  10  100  0  0 \r\n 2  3  15  120  0  0 \r\n 3  4  5  80  0  0 \r\n'\
' 4  5  8  90  0  0 \r\n 5  6  12  110  0  0 \r\n 6  1  6  70  0  0 \r\n'\
' 1  300  0 \r\n 4  290  200 \r\n 3  20 \r\n 57  3 \r\n 76  3 \r\n'
  calculate looped quarter.dat "1 2 100" "2 3 120" "3 4 80" "4 5 90" "5 6 110" "6 1 70"
fi

# --- A medium-pressure network (variant 3): consumer flows as section loads, no consumer
# screen, no consumer or district records.
start medium
if form medium V 3 2 1 2 2 0; then
  wait_for medium "Выбеpите ваpиант pасчета" && line medium 3 n
  line medium 1 0 6 57,3 108,4
  wait_for medium "Пеpемещение куpсоpа"
  screen_of medium | grep -qF "сосp. потpебителям" && fail "medium: consumers asked for"
  section medium 1 2 200 0
  section medium 2 3 150 40
  section medium 2 4 100 30
  wait_for medium "Пpовеpьте исходные данные" && line medium ""
  wait_for medium "Укажите имя файла для сохранения данных" && line medium medium
  finish medium
  expect_file medium medium.dat "$header$medium$dated"\
' 3  3  .73  .0000145  1.1  2  1  2  1  2 \r\n'\
' 1  2  0  200  0  0 \r\n 2  3  40  150  0  0 \r\n 2  4  30  100  0  0 \r\n'\
' 1  6  0 \r\n 57  3 \r\n 108  4 \r\n'
  calculate medium medium.dat "1 2 200" "2 3 150" "2 4 100"
fi

# --- Variant 1 (reduced lengths) with its district load; the name already ends in ".DAT".
district_file="$header$low$dated"\
' 2  1  .73  .0000145  1.1  0  1  0  1  1 \r\n'\
' 1  2  1  100  0  0 \r\n 2  3  2.5  50  0  0 \r\n 1  300  0 \r\n 25 \r\n 57  3 \r\n'
type_district() {
  form "$1" N 2 0 1 0 1 25 || return 1
  wait_for "$1" "Выбеpите ваpиант pасчета" && line "$1" 1 n
  line "$1" 1 0 300 57,3
  wait_for "$1" "Пеpемещение куpсоpа"
  section "$1" 1 2 100 1
  section "$1" 2 3 50 2.5
  wait_for "$1" "Пpовеpьте исходные данные" && line "$1" ""
  wait_for "$1" "Укажите имя файла для сохранения данных"
}
start district
if type_district district; then
  line district district.DAT
  finish district
  expect_file district district.DAT "$district_file"
  calculate district district.DAT "1 2 100" "2 3 50"
fi

# --- The folder named first is read-only: the message on row 25, the name asked again, and
# the file written whole under the second name. The superuser writes into any folder, so
# netin then runs as nobody.
user=""
[ "$(id -u)" = 0 ] && user=nobody
mkdir -p "$work/readonly/ro"
start readonly $user
chmod 555 "$work/readonly/ro"
if type_district readonly; then
  line readonly ro/net
  if wait_for readonly "не записан"; then
    row25=$(screen_of readonly | sed -n 25p)
    case "$row25" in
      "Файл ro/net.dat не записан: нет прав на запись"*) ;;
      *) fail "readonly: row 25 holds '$row25'" ;;
    esac
  fi
  [ -z "$(ls -A "$work/readonly/ro")" ] || fail "readonly: something was left in the folder"
  line readonly net
  finish readonly
  expect_file readonly net.dat "$district_file"
  calculate readonly net.dat "1 2 100" "2 3 50"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "netin and netcalc together: all checks passed"
