#!/usr/bin/env bash
# netin.exe under Wine, in an 80 x 25 pseudo-terminal (a detached tmux pane) that Wine's
# console shows: the form typed with real keys (arrows, Backspace, Cyrillic letters through the
# console's key events), the screen read back, the check question answered; Ctrl+C ends the run
# with status 130 and its message; without a console netin refuses to start.
# Usage: netin_wine_test.sh NETIN_EXE WINE. WINEPREFIX must name a prepared Wine prefix.
# Exits 77 (skipped) when tmux is missing.
set -u
netin=$(realpath "$1")
wine=$2
if ! command -v tmux >/dev/null 2>&1; then
  echo "tmux is not installed: skipped"
  exit 77
fi
export LC_ALL=C.UTF-8 LANG=C.UTF-8 WINEDEBUG=-all

socket="netin-wine-test-$$"
work=$(mktemp -d)
trap 'tmux -L "$socket" kill-server >/dev/null 2>&1; rm -rf "$work"' EXIT
printf 'set -g status off\nset -g default-terminal xterm\n' >"$work/tmux.conf"
tmx() { tmux -L "$socket" -f "$work/tmux.conf" "$@"; }

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# start NAME: netin.exe in a new 80 x 25 pane, in $work/NAME; its status goes to
# $work/NAME.status.
start() {
  mkdir -p "$work/$1"
  tmx new-session -d -s "$1" -x 80 -y 25 -c "$work/$1" \
    "'$wine' '$netin' 2>'$work/$1.stderr'; echo \$? >'$work/$1.status'; sleep 60"
}

screen_of() { tmx capture-pane -p -N -t "$1"; }

# wait_for NAME TEXT: until the pane shows TEXT (30 s at most: Wine starts slowly).
wait_for() {
  for _ in $(seq 300); do
    screen_of "$1" | grep -qF -- "$2" && return 0
    sleep 0.1
  done
  fail "$1: the screen never showed '$2'"
  screen_of "$1"
  return 1
}

wait_status() {
  for _ in $(seq 300); do
    [ -s "$work/$1.status" ] && { cat "$work/$1.status"; return; }
    sleep 0.1
  done
  echo "none"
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

# --- The form typed through Wine's console.
start form
if wait_for form "БЛОК   ВВОДА   ДАННЫХ"; then
  expect_at form 3 28 "БЛОК   ВВОДА   ДАННЫХ"
  expect_at form 8 8 "Укажите наименование ЗАКАЗЧИКА"
  expect_at form 19 8 "Укажите для сн/д нагpузку по pайону м.куб/ч"
  # Up on field 1 goes to field 8; Down from there through field 12 comes back to field 1.
  tmx send-keys -t form Up
  sleep 0.5
  is_inverse form 15 || fail "form: Up on field 1 did not make field 8 current"
  is_inverse form 8 && fail "form: field 1 still shown as current after Up"
  tmx send-keys -t form Down Down Down Down Down
  sleep 0.5
  is_inverse form 8 || fail "form: Down on field 12 did not make field 1 current"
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
    tmx send-keys -t form n Enter
    if wait_for form "в этой версии netin еще не готовы"; then
      tmx send-keys -t form Enter
    fi
  fi
fi
status=$(wait_status form)
[ "$status" = 0 ] || fail "form: status $status, not 0"

# --- Ctrl+C: status 130, the message, nothing saved.
start interrupt
if wait_for interrupt "БЛОК   ВВОДА   ДАННЫХ"; then
  tmx send-keys -t interrupt -l "Gorgaz"
  tmx send-keys -t interrupt C-c
fi
status=$(wait_status interrupt)
[ "$status" = 130 ] || fail "interrupt: status $status, not 130"
grep -qxF "netin: ввод прерван, данные не сохранены" "$work/interrupt.stderr" ||
  fail "interrupt: message '$(cat "$work/interrupt.stderr")'"
[ -z "$(ls -A "$work/interrupt")" ] || fail "interrupt: files were left: $(ls "$work/interrupt")"

# --- Without a console (input and output redirected) netin refuses to start.
"$wine" "$netin" </dev/null >"$work/none.out" 2>"$work/none.stderr"
status=$?
[ "$status" = 1 ] || fail "no console: status $status, not 1"
grep -qF "netin работает только в терминале" "$work/none.stderr" ||
  fail "no console: message '$(cat "$work/none.stderr")'"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "netin under Wine: all checks passed"
