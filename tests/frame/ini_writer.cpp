// Writes keys of one System.ini (or, with the key "--text", a text file)
// in a loop until it is killed. argv: path,
// key, and a value length; with a fourth argument it writes that many times
// and exits.
#include "editor/TextFile.h"
#include "settings/IniFile.h"

#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 4) return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    const QByteArray key = argv[2];
    const int len = std::atoi(argv[3]);
    const long rounds = argc > 4 ? std::atol(argv[4]) : -1;
    for (long i = 0; rounds < 0 || i < rounds; ++i) {
        const char c = static_cast<char>('a' + i % 26);
        if (key == "--text") // a default text or a saved file
            TextFile::Write(path, QString(len, QChar(c)), TextFile::Encoding::CodePage);
        else
            IniFile::WriteString(path, "Stock", key, QByteArray(len, c));
    }
    return 0;
}
