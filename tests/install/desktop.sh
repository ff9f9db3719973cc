# Sourced by the install tests: a throw-away X server without a window
# manager (the window then sits exactly where it asks to), and a person's
# way of changing a setting: the mouse on the menu bar, then the keyboard.
cleanup() {
    [ -n "${APP:-}" ] && kill "$APP" 2>/dev/null
    [ -n "${XPID:-}" ] && kill "$XPID" 2>/dev/null
    [ -n "${WORK:-}" ] && rm -rf "$WORK"
    return 0
}

start_x() {
    unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY XDG_CONFIG_HOME XDG_CACHE_HOME
    # The server picks a free display itself and names it once it takes
    # connections: no race with another test choosing the same number.
    XFD=$(mktemp)
    Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp 9>"$XFD" >/dev/null 2>&1 &
    XPID=$!
    trap cleanup EXIT INT TERM
    for i in $(seq 1 200); do [ -s "$XFD" ] && break; sleep 0.05; done
    [ -s "$XFD" ] || { echo "no X server"; exit 1; }
    export DISPLAY=":$(head -1 "$XFD" | tr -dc 0-9)" QT_QPA_PLATFORM=xcb
    rm -f "$XFD"
    for i in $(seq 1 100); do xdotool getmouselocation >/dev/null 2>&1 && return 0; sleep 0.05; done
    echo "no X server"; exit 1
}

# Starts the program with a fresh home folder and waits for its window.
# A loaded build machine has once refused the program's very first
# connection to a server that had just answered xdotool: that one case (the
# program gone, its log saying so) gets a fresh server and a second start;
# any other way of failing fails at once.
start_program() {
    export HOME="$1"
    export XDG_RUNTIME_DIR="$HOME/runtime"
    mkdir -p "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
    for attempt in 1 2; do
        "$2" >"$HOME/program.log" 2>&1 &
        APP=$!
        WIN=""
        for i in $(seq 1 100); do
            WIN=$(xdotool search --name "新建 文本文件.txt - 记事本" 2>/dev/null | head -1)
            [ -n "$WIN" ] && break
            kill -0 "$APP" 2>/dev/null || break
            sleep 0.1
        done
        [ -n "$WIN" ] && break
        if [ "$attempt" = 1 ] && ! kill -0 "$APP" 2>/dev/null &&
            grep -q "could not connect to display" "$HOME/program.log"; then
            echo "note: the program could not reach $DISPLAY; a fresh X server" >&2
            cat "$HOME/program.log" >&2
            kill "$XPID" 2>/dev/null; wait "$XPID" 2>/dev/null || true
            start_x
            continue
        fi
        echo "FAIL: no window"; cat "$HOME/program.log"; exit 1
    done
    xdotool getwindowgeometry "$WIN" | grep -q "Geometry: 771x515" ||
        { echo "FAIL: window not at its size"; exit 1; }
    sleep 0.5
}

# 设置 -> 图片颜色 -> 黑白色: writes [Color] IsMultiColor=0.
choose_black_and_white() {
    eval "$(xdotool getwindowgeometry --shell "$WIN")"
    xdotool mousemove $((X + 15)) $((Y + 10)) click 1 # 文件
    sleep 0.4
    xdotool key Right Right Right Right # 设置, first item active
    sleep 0.3
    xdotool key Down Down Down Down Right # 图片颜色, then its first item, 黑白色
    sleep 0.3
    xdotool key Return
    sleep 0.5
}

# F3 is the program's own quit key.
quit_program() {
    xdotool key F3
    for i in $(seq 1 50); do kill -0 "$APP" 2>/dev/null || { APP=""; return 0; }; sleep 0.1; done
    echo "FAIL: F3 did not end the program"; exit 1
}
