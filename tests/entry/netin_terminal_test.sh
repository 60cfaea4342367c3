#!/usr/bin/env bash
# netin itself in an 80 x 25 pseudo-terminal (a detached tmux pane): the form is typed with
# real keys (arrows, Backspace, Cyrillic letters) and the screen is read back; a terminal that
# is too small is refused with status 1; Ctrl+C ends the run with status 130.
# Usage: netin_terminal_test.sh PATH_TO_NETIN. Exits 77 (skipped) when tmux is missing, or
# when python3 is missing and the checks that need it could not run.
set -u
netin=$1
if ! command -v tmux >/dev/null 2>&1; then
  echo "tmux is not installed: skipped"
  exit 77
fi
export LC_ALL=C.UTF-8 LANG=C.UTF-8

socket="netin-test-$$"
work=$(mktemp -d)
trap 'tmux -L "$socket" kill-server >/dev/null 2>&1; rm -rf "$work"' EXIT
. "$(dirname "$0")/tmux_pane.sh"

# start NAME WIDTH HEIGHT: netin in a new pane, in $work (where an interrupted run leaves
# its recovery file); its status goes to $work/NAME.status.
start() {
  tmx new-session -d -s "$1" -x "$2" -y "$3" -c "$work" \
    "'$netin' 2>'$work/$1.stderr'; echo \$? >'$work/$1.status'; sleep 60"
}



# expect_at NAME ROW COLUMN TEXT: TEXT stands at ROW, COLUMN (counted from 1).
expect_at() {
  local line
  line=$(screen_of "$1" | sed -n "$2p")
  local found=${line:$(($3 - 1)):${#4}}
  [ "$found" = "$4" ] || fail "$1: row $2, column $3 holds '$found', not '$4'"
}

# is_inverse NAME ROW: the label of the field on ROW is shown on light grey (the current
# field; the value of a field left by an arrow key keeps its inverse blank, so only the
# label tells).
is_inverse() {
  tmx capture-pane -p -e -t "$1" | sed -n "$2p" | grep -qF $'\e[47mУкажите'
}

# --- The form typed through the terminal.
start form 80 25
if wait_for form "БЛОК   ВВОДА   ДАННЫХ"; then
  expect_at form 3 28 "БЛОК   ВВОДА   ДАННЫХ"
  expect_at form 8 8 "Укажите наименование ЗАКАЗЧИКА"
  expect_at form 19 8 "Укажите для сн/д нагpузку по pайону м.куб/ч"
  # Up on field 1 goes to field 8; Down from there through field 12 comes back to field 1.
  tmx send-keys -t form Up
  sleep 0.3
  is_inverse form 15 || fail "form: Up on field 1 did not make field 8 current"
  is_inverse form 8 && fail "form: field 1 still shown as current after Up"
  tmx send-keys -t form Down Down Down Down Down
  sleep 0.3
  is_inverse form 8 || fail "form: Down on field 12 did not make field 1 current"
  is_inverse form 19 && fail "form: field 12 still shown as current after Down"
  tmx send-keys -t form -l "Gorgaz"
  tmx send-keys -t form Enter
  tmx send-keys -t form -l "Иванов И.И."
  tmx send-keys -t form Enter Enter Enter
  tmx send-keys -t form -l "30.12.2026"
  tmx send-keys -t form Enter N Enter 2 5 Enter 2 0 0 Enter 1 Enter 0 Enter 3 Enter
  # Backspace (the terminal's DEL) discards what field 12 held.
  tmx send-keys -t form 9 BSpace 4 0
  wait_for form "      40"
  tmx send-keys -t form Enter
  if wait_for form "ЕСТЬ ОШИБКИ?-  Y/N  ?"; then
    expect_at form 8 60 " Gorgaz"
    expect_at form 9 60 " Иванов И.И."
    expect_at form 9 8 "Укажите Ф.И.О заказчика"
    expect_at form 12 60 " 30.12.2026"
    expect_at form 13 60 " N"
    expect_at form 14 60 " 25"
    expect_at form 15 60 " 200"
    expect_at form 19 60 " 40"
    expect_at form 22 20 "ПРОВЕРЬТЕ ПРАВИЛЬНОСТЬ ВВОДА ДАНННЫХ"
    expect_at form 23 25 "ЕСТЬ ОШИБКИ?-  Y/N  ? "
    tmx send-keys -t form n Enter
    if wait_for form "Выбеpите ваpиант pасчета"; then
      screen_of form | grep -qF "Укажите" && fail "form: the screen was not cleared after the form"
      expect_at form 7 1 "? "
      tmx send-keys -t form C-c
    fi
  fi
fi
status=$(wait_status form)
[ "$status" = 130 ] || fail "form: status $status, not 130"

# --- Keys in the encoding that the terminal's description does not name: the arrows as
# ESC [ A and ESC [ B (the description of "screen" names ESC O A), the keypad's digits and
# Enter in application mode (ESC O q, ESC O M). None of them may reach the form as characters.
start keys 80 25
if wait_for keys "БЛОК   ВВОДА   ДАННЫХ"; then
  tmx send-keys -t keys -l "ab"
  tmx send-keys -t keys -H 1b 5b 41
  sleep 0.3
  is_inverse keys 15 || fail "keys: ESC [ A on field 1 did not make field 8 current"
  tmx send-keys -t keys -H 1b 5b 42
  sleep 0.3
  is_inverse keys 16 || fail "keys: ESC [ B on field 8 did not make field 9 current"
  tmx send-keys -t keys -H 1b 4f 71 1b 4f 72 1b 4f 4d
  sleep 0.3
  expect_at keys 16 60 " 12 "
  is_inverse keys 17 || fail "keys: keypad Enter (ESC O M) did not confirm field 9"
  # Ctrl+Right, Shift+F5 and Alt+Up, which the description of "screen" does not name, are
  # keys that start the field again, never text in it.
  tmx send-keys -t keys -H 1b 5b 31 3b 35 43 1b 5b 31 35 3b 32 7e 1b 5b 31 3b 33 41
  tmx send-keys -t keys -l "7"
  tmx send-keys -t keys Enter
  sleep 0.3
  expect_at keys 17 60 " 7 "
  screen_of keys | grep -qF "[1;" && fail "keys: a modified key reached the form as text"
  is_inverse keys 18 || fail "keys: field 10 was not confirmed after the modified keys"
  tmx send-keys -t keys C-c
fi
wait_status keys >/dev/null

# --- Without TERM, or with a TERM that cannot place the cursor, netin takes the terminal
# for an xterm (which every terminal emulator of today understands) instead of refusing it or
# drawing nothing.
for term in unset dumb; do
  if [ "$term" = unset ]; then command="env -u TERM '$netin'"; else command="env TERM=dumb '$netin'"; fi
  tmx new-session -d -s "term-$term" -x 80 -y 25 -c "$work" "$command; sleep 60"
  wait_for "term-$term" "БЛОК   ВВОДА   ДАННЫХ" && expect_at "term-$term" 8 8 "Укажите"
  tmx send-keys -t "term-$term" C-c
done

# The two checks below drive a pseudo-terminal from python3. Without it they cannot run: that
# is said, and the test as a whole counts as skipped rather than passed.
unchecked=0
if ! command -v python3 >/dev/null 2>&1; then
  echo "python3 is not installed: the 'gone' and 'unsized' checks were not run"
  unchecked=1
fi

# --- The terminal going away without a hang-up signal (it is not netin's controlling
# terminal): netin ends as after a hang-up (status 129) instead of waiting on a terminal that
# is gone.
if [ "$unchecked" = 0 ]; then
  gone=$(python3 - "$netin" <<'PYTHON'
import fcntl, os, pty, struct, subprocess, sys, termios, time
master, slave = pty.openpty()
fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
env = dict(os.environ, TERM="xterm", LC_ALL="C.UTF-8")
run = subprocess.Popen([sys.argv[1]], stdin=slave, stdout=slave, stderr=subprocess.DEVNULL,
                       env=env, start_new_session=True)
os.close(slave)
time.sleep(0.5)
os.read(master, 65536)
os.close(master)
try:
    print(run.wait(timeout=5))
except subprocess.TimeoutExpired:
    run.kill()
    print("still running")
PYTHON
  )
  [ "$gone" = 129 ] || fail "gone: after the terminal went away netin gave '$gone', not status 129"
fi

# --- A pseudo-terminal that reports no size at all (0 x 0) is taken as 80 x 25, not refused.
if [ "$unchecked" = 0 ]; then
  unsized=$(python3 - "$netin" <<'PYTHON'
import os, pty, select, subprocess, sys, time
master, slave = pty.openpty()
env = dict(os.environ, TERM="xterm", LC_ALL="C.UTF-8")
env.pop("LINES", None)
env.pop("COLUMNS", None)
run = subprocess.Popen([sys.argv[1]], stdin=slave, stdout=slave, stderr=slave, env=env,
                       start_new_session=True)
os.close(slave)
shown = b""
end = time.time() + 5
while time.time() < end and "ДАННЫХ".encode() not in shown:
    if select.select([master], [], [], 0.1)[0]:
        try:
            shown += os.read(master, 65536)
        except OSError:
            break
run.kill()
print("form" if "ДАННЫХ".encode() in shown else shown.decode(errors="replace").strip())
PYTHON
  )
  [ "$unsized" = form ] || fail "unsized: netin did not show the form but '$unsized'"
fi

# --- A terminal smaller than 80 x 25.
start small 70 20
status=$(wait_status small)
[ "$status" = 1 ] || fail "small: status $status, not 1"
grep -qF "80 x 25" "$work/small.stderr" || fail "small: no message naming 80 x 25"

# --- Ctrl+C ends the run at once.
start interrupt 80 25
if wait_for interrupt "БЛОК   ВВОДА   ДАННЫХ"; then
  tmx send-keys -t interrupt -l "abc"
  tmx send-keys -t interrupt C-c
fi
status=$(wait_status interrupt)
[ "$status" = 130 ] || fail "interrupt: status $status, not 130"
grep -qF "данные не сохранены" "$work/interrupt.stderr" || fail "interrupt: no message"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
if [ "$unchecked" = 1 ]; then
  echo "netin in a terminal: the other checks passed; skipped for the checks not run"
  exit 77
fi
echo "netin in a terminal: all checks passed"
