#!/bin/sh
# Writes data/pinyin/initials.txt: for each character from U+4E00 to U+9FFF
# the first letter of its pinyin as ICU's Han-Latin transliteration gives it
# (uconv, from Debian's icu-devtools), "-" where it gives none. The table is
# kept in the tree so that every build, Windows' too, reads the same letters
# without ICU's transliteration data. Run it again after an ICU update.
set -eu
cd "$(dirname "$0")/../.."
command -v uconv >/dev/null || apt-get install -y icu-devtools
out=data/pinyin/initials.txt
python3 -c 'import sys; sys.stdout.write("".join(chr(c) + "\n" for c in range(0x4E00, 0xA000)))' |
    uconv -f utf-8 -t utf-8 -x "Han-Latin; Latin-ASCII" |
    python3 -c '
import sys
letters = "".join(l[0].upper() if l[:1].isascii() and l[:1].isalpha() else "-"
                  for l in sys.stdin.read().split("\n")[:0x5200])
assert len(letters) == 0x5200, len(letters)
print("# The first letter of the pinyin of U+4E00..U+9FFF, 64 to a line;")
print("# made by tools/pinyin/initials.sh from ICU %s (Han-Latin)." % sys.argv[1])
for i in range(0, len(letters), 64):
    print(letters[i:i + 64])
' "$(uconv --version | sed -n 's/.*ICU \([0-9.]*\).*/\1/p' | head -1)" >"$out"
echo "wrote $out"
