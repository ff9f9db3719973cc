#!/bin/sh
# Each layer includes only its own headers and those of the layers below it:
# quote/, chart/ and editor/ know nothing of the window nor of each other,
# session/ (the quotes under the window) has no widget, and tools and the
# relay include nothing of the window's folders.
set -eu
cd "$(dirname "$0")/../src"
# layer: the folders it may include from
allowed() {
    case "$1" in
    text) echo "text" ;;
    board) echo "board" ;;
    settings) echo "settings text" ;;
    browser) echo "browser text" ;;
    portal) echo "portal board browser settings text" ;;
    platform) echo "platform" ;;
    tray) echo "tray" ;;
    widgets) echo "widgets" ;;
    quote) echo "quote board browser text" ;;
    session) echo "session quote portal browser settings text" ;;
    chart) echo "chart text" ;;
    editor) echo "editor widgets platform settings text" ;;
    frame) echo "frame session quote chart editor widgets tray platform portal board browser settings text" ;;
    *) echo "" ;;
    esac
}
bad=0
for layer in */; do
    layer=${layer%/}
    ok=$(allowed "$layer")
    if [ -z "$ok" ]; then
        echo "src/$layer/ is not a known layer: give it a row in tests/layers.sh" >&2
        bad=1
        continue
    fi
    for inc in $(grep -rhoE '#include "[a-z]+/' "$layer" | sed 's/#include "//; s/\///' | sort -u); do
        case " $ok " in
        *" $inc "*) ;;
        *)
            echo "$layer/ includes $inc/:" >&2
            grep -rn "#include \"$inc/" "$layer" >&2
            bad=1
            ;;
        esac
    done
done
# The session runs without a window: no widget header, nothing of QtWidgets.
if grep -rnE '#include <(QtWidgets/)?Q(Widget|Application|Label|Dialog|MainWindow|Action|Menu|ComboBox|ToolButton|PlainTextEdit|MessageBox|AbstractButton|LineEdit|TableWidget|SystemTrayIcon)\b|#include <QtWidgets' session >&2; then
    echo "session/ includes a widget header" >&2
    bad=1
fi
for dir in ../tools ../relay; do
    if grep -rnE '#include "(quote|chart|editor|widgets|frame)/' "$dir" >&2; then
        echo "$dir reaches into the window's folders" >&2
        bad=1
    fi
done
exit $bad
