#!/usr/bin/env bash
# The Windows programs in Wine's console, shown in an 80 x 25 pseudo-terminal (a detached tmux
# pane) and typed at with real keys.
# netin.exe: the form typed (arrows, Backspace, Cyrillic letters through the console's key
# events), the screen read back, the check question answered; a whole network typed and saved;
# Ctrl+C ends the run with status 130 and its message (after a confirmed field, with the
# recovery file); a console smaller than 80 x 25, or
# none at all, is refused with its message and status 1.
# netcalc.exe: the dialogue on the console (its text in UTF-16), the page prompt answered by
# single keys without Enter, the printer file the same bytes as the Linux netcalc's under the
# same keys.
# netin.exe and the Linux netin typed at with the same keys write the same data file.
# Usage: wine_console_test.sh NETIN_EXE NETCALC_EXE WINE LINUX_NETCALC LINUX_NETIN.
# WINEPREFIX must name a prepared Wine prefix. Exits 77 (skipped) when tmux is missing.
set -u
netin=$(realpath "$1")
netcalc=$(realpath "$2")
wine=$3
linux_netcalc=$(realpath "$4")
linux_netin=$(realpath "$5")
examples=$(cd "$(dirname "$0")/../../examples" && pwd)
if ! command -v tmux >/dev/null 2>&1; then
  echo "tmux is not installed: skipped"
  exit 77
fi
export LC_ALL=C.UTF-8 LANG=C.UTF-8 WINEDEBUG=-all

socket="netin-wine-test-$$"
work=$(mktemp -d)
trap 'tmux -L "$socket" kill-server >/dev/null 2>&1; rm -rf "$work"' EXIT
# Wine starts slowly: every wait lasts up to 30 s.
patience=300 terminal=xterm
. "$(dirname "$0")/../entry/tmux_pane.sh"

# start NAME [PROGRAM [ARGUMENT]]: the program (netin.exe) in a new 80 x 25 pane, in
# $work/NAME; its status goes to $work/NAME.status.
start() {
  mkdir -p "$work/$1"
  tmx new-session -d -s "$1" -x 80 -y 25 -c "$work/$1" \
    "'$wine' '${2:-$netin}' ${3:-} 2>'$work/$1.stderr'; echo \$? >'$work/$1.status'; sleep 60"
}

# expect_at NAME ROW COLUMN TEXT: TEXT stands at ROW, COLUMN (counted from 1).
expect_at() {
  local line
  line=$(screen_of "$1" | sed -n "$2p")
  local found=${line:$(($3 - 1)):${#4}}
  [ "$found" = "$4" ] || fail "$1: row $2, column $3 holds '$found', not '$4'"
}

# is_inverse NAME ROW: the label on ROW is shown black on light grey (the current field).
is_inverse() {
  tmx capture-pane -p -e -t "$1" | sed -n "$2p" | grep -qF $'\e[30m\e[47mУкажите'
}

# becomes_inverse NAME ROW: is_inverse within 10 s (Wine's console may lag behind).
becomes_inverse() {
  for _ in $(seq 100); do
    is_inverse "$1" "$2" && return 0
    sleep 0.1
  done
  return 1
}

# --- The form typed through Wine's console.
start form
if wait_for form "БЛОК   ВВОДА   ДАННЫХ"; then
  expect_at form 3 28 "БЛОК   ВВОДА   ДАННЫХ"
  expect_at form 8 8 "Укажите наименование ЗАКАЗЧИКА"
  expect_at form 19 8 "Укажите для сн/д нагpузку по pайону м.куб/ч"
  # Up on field 1 goes to field 8; Down from there through field 12 comes back to field 1.
  tmx send-keys -t form Up
  becomes_inverse form 15 || fail "form: Up on field 1 did not make field 8 current"
  is_inverse form 8 && fail "form: field 1 still shown as current after Up"
  tmx send-keys -t form Down Down Down Down Down
  becomes_inverse form 8 || fail "form: Down on field 12 did not make field 1 current"
  tmx send-keys -t form -l "Gorgaz"
  tmx send-keys -t form Enter
  tmx send-keys -t form -l "Иванов И.И."
  tmx send-keys -t form Enter Enter Enter
  tmx send-keys -t form -l "30.12.2026"
  tmx send-keys -t form Enter N Enter 2 5 Enter 2 0 0 Enter 1 Enter 0 Enter 3 Enter
  # Backspace discards what field 12 held.
  tmx send-keys -t form 9 BSpace 4 0
  wait_for form "      40"
  tmx send-keys -t form Enter
  if wait_for form "ЕСТЬ ОШИБКИ?-  Y/N  ?"; then
    expect_at form 8 60 " Gorgaz"
    expect_at form 9 60 " Иванов И.И."
    expect_at form 12 60 " 30.12.2026"
    expect_at form 13 60 " N"
    expect_at form 14 60 " 25"
    expect_at form 15 60 " 200"
    expect_at form 19 60 " 40"
    expect_at form 22 20 "ПРОВЕРЬТЕ ПРАВИЛЬНОСТЬ ВВОДА ДАНННЫХ"
    # Y offers the form again.
    tmx send-keys -t form y Enter
    becomes_inverse form 8 || fail "form: Y did not offer the form again"
  fi
  tmx send-keys -t form C-c
fi
wait_status form >/dev/null

# --- A whole network typed into netin.exe and into the Linux netin with the same keys (a
# looped low-pressure network: path loads, one consumer, two supply points): the data files
# must be the same bytes, and netcalc.exe's report of it the Linux netcalc's.
# line NAME TEXT...: each TEXT typed and ended with Enter (an empty TEXT is Enter alone).
line() {
  local name=$1
  shift
  for text in "$@"; do
    [ -n "$text" ] && tmx send-keys -t "$name" -l "$text"
    tmx send-keys -t "$name" Enter
    sleep 0.05
  done
}
type_looped() {
  wait_for "$1" "БЛОК   ВВОДА   ДАННЫХ" || return 1
  line "$1" Gorgaz "Иванов" 7 Kvartal 30.12.2026 N 6 150 2 1 2 0
  wait_for "$1" "ЕСТЬ ОШИБКИ?-  Y/N  ?" || return 1
  line "$1" n
  wait_for "$1" "Выбеpите ваpиант pасчета" && line "$1" 0 n
  line "$1" 1 0 300 4 200 290
  line "$1" 57,3 76,3
  line "$1" 3,20
  wait_for "$1" "Пеpемещение куpсоpа" || return 1
  line "$1" 1 2 100 10 0 0 2 3 120 15 0 0 3 4 80 5 0 0 4 5 90 8 0 0 5 6 110 12 0 0 6 1 70 6 0 0
  wait_for "$1" "Пpовеpьте исходные данные" && line "$1" ""
  wait_for "$1" "Укажите имя файла для сохранения данных" && line "$1" quarter
  wait_for "$1" "нажмите ENTER" && line "$1" ""
}
start network
type_looped network
status=$(wait_status network)
[ "$status" = 0 ] || fail "network: netin.exe ended with status $status, not 0"
mkdir -p "$work/linux-network"
tmx new-session -d -s linux-network -x 80 -y 25 -c "$work/linux-network" \
  "TERM=xterm '$linux_netin'; echo \$? >'$work/linux-network.status'; sleep 60"
type_looped linux-network
wait_status linux-network >/dev/null
if [ ! -s "$work/network/quarter.dat" ]; then
  fail "network: netin.exe wrote no quarter.dat"
elif ! cmp -s "$work/network/quarter.dat" "$work/linux-network/quarter.dat"; then
  fail "network: netin.exe's quarter.dat differs from the Linux netin's"
else
  mkdir -p "$work/network/calc/out.dat" "$work/linux-network/calc/out.dat"
  cp "$work/network/quarter.dat" "$work/network/calc/"
  cp "$work/network/quarter.dat" "$work/linux-network/calc/"
  (cd "$work/network/calc" && "$wine" "$netcalc" quarter >/dev/null 2>&1) ||
    fail "network: netcalc.exe ended with status $? on netin.exe's file"
  (cd "$work/linux-network/calc" && setsid -w "$linux_netcalc" quarter >/dev/null 2>&1)
  cmp -s "$work/network/calc/quarter.out" "$work/linux-network/calc/quarter.out" ||
    fail "network: netcalc.exe's report of netin.exe's file differs from the Linux one's"
fi

# --- Ctrl+C: status 130, the message, nothing saved.
start interrupt
if wait_for interrupt "БЛОК   ВВОДА   ДАННЫХ"; then
  tmx send-keys -t interrupt -l "Gorgaz"
  # Once the typed name shows, Wine's console has the keyboard mode that netin set (no Ctrl+C
  # signal from the terminal), so Ctrl+C arrives as netin's key.
  wait_for interrupt "Gorgaz"
  tmx send-keys -t interrupt C-c
fi
status=$(wait_status interrupt)
[ "$status" = 130 ] || fail "interrupt: status $status, not 130"
grep -qxF "netin: ввод прерван, данные не сохранены" "$work/interrupt.stderr" ||
  fail "interrupt: message '$(cat "$work/interrupt.stderr")'"
[ -z "$(ls -A "$work/interrupt")" ] || fail "interrupt: files were left: $(ls "$work/interrupt")"

# --- Ctrl+C after a confirmed field: what was typed goes to the recovery file first.
start recover
if wait_for recover "БЛОК   ВВОДА   ДАННЫХ"; then
  tmx send-keys -t recover -l "Gorgaz"
  wait_for recover "Gorgaz"
  tmx send-keys -t recover Enter
  sleep 1
  tmx send-keys -t recover C-c
fi
status=$(wait_status recover)
[ "$status" = 130 ] || fail "recover: status $status, not 130"
grep -qF "netin: ввод прерван; введенное записано в файл netin-recover.dat" \
  "$work/recover.stderr" || fail "recover: message '$(cat "$work/recover.stderr")'"
head -c 9 "$work/recover/netin-recover.dat" | cmp -s - <(printf ' Gorgaz\r\n') ||
  fail "recover: netin-recover.dat does not begin with the typed field"

# --- A console that cannot show 80 x 25 cells: the message with its size, status 1.
mkdir -p "$work/small"
tmx new-session -d -s small -x 60 -y 20 -c "$work/small" \
  "'$wine' '$netin' 2>'$work/small.stderr'; echo \$? >'$work/small.status'; sleep 60"
status=$(wait_status small)
[ "$status" = 1 ] || fail "small: status $status, not 1"
grep -qxF "netin: окно терминала слишком мало (60 x 20), нужно не меньше 80 x 25" \
  "$work/small.stderr" || fail "small: message '$(cat "$work/small.stderr")'"

# --- Without a console (input and output redirected) netin refuses to start.
"$wine" "$netin" </dev/null >"$work/none.out" 2>"$work/none.stderr"
status=$?
[ "$status" = 1 ] || fail "no console: status $status, not 1"
grep -qF "netin работает только в терминале" "$work/none.stderr" ||
  fail "no console: message '$(cat "$work/none.stderr")'"

# --- netcalc.exe on the console: N at the page prompt skips the page without Enter; the
# second report, after B (Cyrillic в) and Enter, is printed.
mkdir -p "$work/netcalc/out.dat" "$work/linux/out.dat"
cp "$examples/quarter.dat" "$work/netcalc/"
cp "$examples/quarter.dat" "$work/linux/"
start netcalc "$netcalc" --printer=lp.txt
page_prompt="Enter - печать, N - пропуск, B - возврат, ESC - отказ"
if wait_for netcalc "Имя файла с данными ?"; then
  expect_at netcalc 1 1 "Проектирование и расчет газопроводов, версия 1.3"
  tmx send-keys -t netcalc -l "quarter"
  tmx send-keys -t netcalc Enter
  wait_for netcalc "Enter - на принтер, иначе введите имя файла:" && tmx send-keys -t netcalc Enter
  if wait_for netcalc "$page_prompt"; then
    tmx send-keys -t netcalc N
    for _ in $(seq 100); do
      [ "$(screen_of netcalc | grep -cF "Имя файла с данными ?")" -ge 2 ] && break
      sleep 0.1
    done
    [ "$(screen_of netcalc | grep -cF "Имя файла с данными ?")" -ge 2 ] ||
      fail "netcalc: N alone did not answer the page prompt"
    tmx send-keys -t netcalc -l "quarter"
    tmx send-keys -t netcalc Enter Enter
    for _ in $(seq 100); do
      [ "$(screen_of netcalc | grep -cF "$page_prompt")" -ge 2 ] && break
      sleep 0.1
    done
    tmx send-keys -t netcalc -l "в"
    sleep 0.5
    tmx send-keys -t netcalc Enter
    for _ in $(seq 100); do
      [ "$(screen_of netcalc | grep -cF "Имя файла с данными ?")" -ge 3 ] && break
      sleep 0.1
    done
    tmx send-keys -t netcalc Enter
  fi
fi
status=$(wait_status netcalc)
[ "$status" = 0 ] || fail "netcalc: status $status, not 0"
(cd "$work/linux" && printf 'quarter\n\nNquarter\n\n\xd0\xb2\r' |
  setsid -w "$linux_netcalc" --printer=lp.txt >/dev/null 2>&1)
if [ ! -s "$work/netcalc/lp.txt" ] || ! cmp -s "$work/netcalc/lp.txt" "$work/linux/lp.txt"; then
  fail "netcalc: the printer file differs from the Linux netcalc's under the same keys"
fi

# --- netcalc.exe interrupted by Ctrl+C, at the data-file question and at the page prompt
# (one key read in the console's raw mode): status 130, the message, no private swap folder
# left behind in the Windows temporary folder.
swap_folders() { find "$WINEPREFIX/drive_c/users" -maxdepth 4 -name 'netcalc-*' | sort; }
before=$(swap_folders)
for where in question page; do
  mkdir -p "$work/stop-$where/out.dat"
  cp "$examples/quarter.dat" "$work/stop-$where/"
  start "stop-$where" "$netcalc" --printer=lp.txt
  wait_for "stop-$where" "Имя файла с данными ?" || continue
  if [ "$where" = page ]; then
    tmx send-keys -t "stop-$where" -l "quarter"
    tmx send-keys -t "stop-$where" Enter
    wait_for "stop-$where" "Enter - на принтер" && tmx send-keys -t "stop-$where" Enter
    wait_for "stop-$where" "$page_prompt" || continue
  fi
  tmx send-keys -t "stop-$where" C-c
  status=$(wait_status "stop-$where")
  [ "$status" = 130 ] || fail "stop-$where: status $status, not 130"
  grep -qF "Расчет прерван" "$work/stop-$where.stderr" ||
    fail "stop-$where: message '$(cat "$work/stop-$where.stderr")'"
done
[ "$(swap_folders)" = "$before" ] || fail "Ctrl+C left a swap folder: $(swap_folders)"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "netin and netcalc in Wine's console: all checks passed"
