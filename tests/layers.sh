#!/bin/sh
# Each layer includes only its own headers and those of the layers below it;
# tools and the relay include nothing of the window (quote/, chart/,
# editor/, frame/).
set -eu
cd "$(dirname "$0")/../src"
# layer: the folders it may include from
allowed() {
    case "$1" in
    text) echo "text" ;;
    settings) echo "settings text" ;;
    browser) echo "browser text" ;;
    portal) echo "portal browser settings text" ;;
    platform) echo "platform" ;;
    tray) echo "tray" ;;
    quote | chart | editor | frame) echo "quote chart editor frame tray platform portal browser settings text" ;;
    esac
}
bad=0
for layer in text settings browser portal platform tray quote chart editor frame; do
    ok=$(allowed "$layer")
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
for dir in ../tools ../relay; do
    if grep -rnE '#include "(quote|chart|editor|frame)/' "$dir" >&2; then
        echo "$dir reaches into the window's folders" >&2
        bad=1
    fi
done
exit $bad
