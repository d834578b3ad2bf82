# Reading and driving telvarin in a tmux pane as a person at the keyboard would. Source it
# after setting `tmux_server` (the tmux options that name the server: -L NAME or -S PATH)
# and defining `fail`; the pane is the session named `pane` (telvarin unless set).
pane=${pane:-telvarin}

screen() { tmux "${tmux_server[@]}" capture-pane -p -t "$pane"; }
# Keys as typed, then a pause, as a person's.
keys() { tmux "${tmux_server[@]}" send-keys -t "$pane" "$@"; sleep 0.3; }
cursor() { tmux "${tmux_server[@]}" display -p -t "$pane" '#{cursor_x} #{cursor_y}'; }

# Waits until the screen shows $1 (a fixed string); fails after $2 tenths of a second.
wait_for() {
    for _ in $(seq "${2:-50}"); do
        screen | grep -qF -- "$1" && return 0
        sleep 0.1
    done
    fail "the screen never showed '$1'"
}
wait_gone() {
    for _ in $(seq "${2:-50}"); do
        screen | grep -qF -- "$1" || return 0
        sleep 0.1
    done
    fail "the screen still shows '$1'"
}

# The screen's rows are UTF-8 and the cursor counts cells: the shell's slices count
# characters in a UTF-8 locale, and every character telvarin draws takes one cell.
export LANG=C.UTF-8

# The text at the cursor: the focused control's label (its row from the cursor on, to the
# closing bracket).
at_cursor() {
    local x y row rest
    read -r x y <<<"$(cursor)"
    row=$(screen | sed -n "$((y + 1))p")
    rest=${row:x}
    rest=${rest%%]*}
    rest=${rest%%>*}
    rest=${rest#"${rest%%[![:space:]]*}"}
    echo "${rest%"${rest##*[![:space:]]}"}"
}

# Whether the focus is in the field labelled $1: the label to the left of the field that
# holds the cursor, on its row, whatever the field holds.
in_field() {
    local x y row left
    read -r x y <<<"$(cursor)"
    row=$(screen | sed -n "$((y + 1))p")
    left=${row:0:x}
    [[ $left == *"["* ]] || return 1
    left=${left%"["*}
    left=${left%"${left##*[![:space:]]}"}
    [[ $left == *"$1" ]]
}

# Tabs until the focus is in the field labelled $1.
focus_field() {
    for _ in $(seq 12); do
        in_field "$1" && return 0
        keys Tab
    done
    fail "no field labelled '$1' took the focus"
}

# Tabs until the focus is on the button $1.
focus_button() {
    for _ in $(seq 12); do
        [[ $(at_cursor) == "$1" ]] && return 0
        keys Tab
    done
    fail "no button '$1' took the focus"
}

# Every figure after a label on the screen, in reading order (the panel shows "Байт" and
# "Сжатие" once for each direction).
fields_after() {
    local text figures=() word
    text=$(screen)
    while [[ $text == *"$1"* ]]; do
        text=${text#*"$1"}
        word=${text#"${text%%[![:space:]]*}"}
        figures+=("${word%%[[:space:]]*}")
    done
    echo "${figures[*]}"
}
# The figure after the first such label.
field_after() {
    local figures
    read -r figures _ <<<"$(fields_after "$1")"
    echo "${figures:-}"
}
