/*
 * Edits INI text as raw bytes. SplitLines turns the content into byte offsets, HeaderName and
 * ParseKey classify each line, and Find and Put walk the lines with a flag telling whether the
 * wanted section is current. Since the offsets point into the original bytes, Put can splice in
 * one line and copy the rest. ReadString and WriteString add the file access; WriteString holds
 * its lock from before the read until after the commit.
 */
#include "IniFile.h"

#include "text/Error.h"
#include "text/Text8.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSaveFile>

#include <vector>

namespace
{
struct Line {
    qsizetype begin; // first byte of the line
    qsizetype end;   // one past the last byte before the line break
    qsizetype next;  // first byte of the following line
};

// "a=1\r\nb" gives {0,3,5} and {5,6,6}: end equals next just when the last line has no break.
// Empty content gives no lines.
std::vector<Line> SplitLines(const QByteArray& c)
{
    std::vector<Line> lines;
    qsizetype i = 0;
    const qsizetype n = c.size();
    while (i < n) {
        qsizetype j = i;
        while (j < n && c[j] != '\r' && c[j] != '\n')
            ++j;
        qsizetype next = j;
        // Testing CR before LF makes CRLF one break, while a lone CR or LF also ends a line.
        if (next < n && c[next] == '\r') ++next;
        if (next < n && c[next] == '\n') ++next;
        lines.push_back({i, j, next});
        i = next;
    }
    return lines;
}

bool SameName(const QByteArray& a, const QByteArray& b)
{
    return Text8::LowerAscii(a) == Text8::LowerAscii(b);
}

// Section name when the line is a header, else nullopt.
std::optional<QByteArray> HeaderName(const QByteArray& text)
{
    QByteArray t = Text8::Trim(text);
    if (!t.startsWith('[')) return std::nullopt;
    qsizetype close = t.indexOf(']');
    // An unclosed header takes the rest of the line as its name; text after the bracket is
    // ignored.
    QByteArray name = close < 0 ? t.mid(1) : t.mid(1, close - 1);
    return Text8::Trim(name);
}

struct KeyLine {
    QByteArray key;
    QByteArray value;
};

std::optional<KeyLine> ParseKey(const QByteArray& text)
{
    QByteArray t = Text8::Trim(text);
    if (t.isEmpty() || t[0] == ';') return std::nullopt;
    // The first '=' splits, so "a=b=c" has the value "b=c".
    qsizetype eq = t.indexOf('=');
    if (eq < 0) return std::nullopt;
    return KeyLine{Text8::Trim(t.left(eq)), Text8::Trim(t.mid(eq + 1))};
}
} // namespace

namespace IniFile
{
std::optional<QByteArray> Find(const QByteArray& content, const QByteArray& section,
                               const QByteArray& key)
{
    bool inSection = false;
    const QByteArray wantSection = Text8::Trim(section);
    const QByteArray wantKey = Text8::Trim(key);
    for (const Line& l : SplitLines(content)) {
        const QByteArray text = content.mid(l.begin, l.end - l.begin);
        if (auto h = HeaderName(text)) {
            // Set anew at each header, so a later section of the same name is searched too.
            inSection = SameName(*h, wantSection);
            continue;
        }
        if (!inSection) continue;
        if (auto kv = ParseKey(text); kv && SameName(kv->key, wantKey)) {
            QByteArray v = kv->value;
            // The size test keeps a lone quote from matching itself. Spaces inside the quotes
            // survive, as trimming came earlier.
            if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0])
                v = v.mid(1, v.size() - 2);
            return v;
        }
    }
    return std::nullopt;
}

QByteArray Put(const QByteArray& content, const QByteArray& section, const QByteArray& key,
               const QByteArray& value)
{
    const QByteArray wantSection = Text8::Trim(section);
    const QByteArray wantKey = Text8::Trim(key);
    const QByteArray newLine = wantKey + "=" + value;
    const auto lines = SplitLines(content);

    qsizetype sectionFound = -1; // index of the header line of the first matching section
    qsizetype insertAfter = -1;  // last non-blank line of that section
    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& l = lines[i];
        const QByteArray text = content.mid(l.begin, l.end - l.begin);
        if (auto h = HeaderName(text)) {
            if (inSection) break; // key not in the first matching section: add it there
            inSection = SameName(*h, wantSection);
            if (inSection) {
                sectionFound = static_cast<qsizetype>(i);
                insertAfter = sectionFound;
            }
            continue;
        }
        if (!inSection) continue;
        // Blank lines don't move the insertion point, so a new key lands above the gap before the
        // next header.
        if (!Text8::Trim(text).isEmpty()) insertAfter = static_cast<qsizetype>(i);
        // Replacing begin to end leaves the line's own break in place.
        if (auto kv = ParseKey(text); kv && SameName(kv->key, wantKey))
            return content.left(l.begin) + newLine + content.mid(l.end);
    }

    if (sectionFound >= 0) {
        const Line& l = lines[static_cast<size_t>(insertAfter)];
        // The new line copies its neighbour's break, keeping the file's style.
        QByteArray eol = content.mid(l.end, l.next - l.end);
        if (eol.isEmpty()) // last line without a break
            return content + "\r\n" + newLine + "\r\n";
        return content.left(l.next) + newLine + eol + content.mid(l.next);
    }
    QByteArray out = content;
    if (!out.isEmpty() && !out.endsWith('\n') && !out.endsWith('\r')) out += "\r\n";
    out += "[" + wantSection + "]\r\n" + newLine + "\r\n";
    return out;
}

QByteArray ReadString(const QString& path, const QByteArray& section, const QByteArray& key,
                      const QByteArray& deflt)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return deflt;
    const QByteArray content = f.readAll();
    // A key present with an empty value returns empty, not deflt.
    return Find(content, section, key).value_or(deflt);
}

void WriteString(const QString& path, const QByteArray& section, const QByteArray& key,
                 const QByteArray& value)
{
    // Two running copies share the file; the lock keeps one copy's
    // read-change-replace from dropping the key the other just wrote. A lock
    // that cannot be made (read-only folder) leaves the write to fail on its own.
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(5000);
    lock.tryLock(3000);
    QByteArray content;
    {
        // This scope closes the file before the commit below replaces it.
        QFile f(path);
        if (f.exists()) {
            // Going on with empty content here would replace the whole file with a single key.
            if (!f.open(QIODevice::ReadOnly))
                throw EError(
                    QStringLiteral("Unable to write to %1").arg(QDir::toNativeSeparators(path)));
            content = f.readAll();
        }
    }
    const QByteArray out = Put(content, section, key, value);
    QSaveFile save(path);
    // QSaveFile writes to a temporary file until commit, so a failed step leaves the old file
    // intact.
    if (!save.open(QIODevice::WriteOnly) || save.write(out) != out.size() || !save.commit())
        throw EError(QStringLiteral("Unable to write to %1").arg(QDir::toNativeSeparators(path)));
}
} // namespace IniFile
