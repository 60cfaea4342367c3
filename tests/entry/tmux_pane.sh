# What the terminal tests share: a tmux server of their own and the helpers that read its
# panes. Sourced after `socket` (the server's name) and `work` (a private folder) are set;
# `patience` (in tenths of a second, 100 unless set) bounds every wait; `terminal` (screen
# unless set) is the panes' terminal type.
printf 'set -g status off\nset -g default-terminal %s\n' "${terminal:-screen}" >"$work/tmux.conf"
tmx() { tmux -L "$socket" -f "$work/tmux.conf" "$@"; }

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

screen_of() { tmx capture-pane -p -N -t "$1"; }

# wait_for NAME TEXT: until the pane shows TEXT.
wait_for() {
  for _ in $(seq "${patience:-100}"); do
    screen_of "$1" | grep -qF -- "$2" && return 0
    sleep 0.1
  done
  fail "$1: the screen never showed '$2'"
  screen_of "$1"
  return 1
}

# wait_status NAME: the exit status the pane's program left in $work/NAME.status, or "none".
wait_status() {
  for _ in $(seq "${patience:-100}"); do
    [ -s "$work/$1.status" ] && { cat "$work/$1.status"; return; }
    sleep 0.1
  done
  echo "none"
}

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
