#include "settings/IniFile.h"

#include "text/AtomicFile.h"
#include "text/Error.h"
#include "text/FileError.h"
#include "text/Text8.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <atomic>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <vector>

namespace
{
struct Line {
    qsizetype begin; // first byte of the line
    qsizetype end;   // one past the last byte before the line break
    qsizetype next;  // first byte of the following line
};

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
    QByteArray name = close < 0 ? t.mid(1) : t.mid(1, close - 1);
    return Text8::Trim(name);
}

struct KeyLine {
    QByteArray key;
    QByteArray value;
};

// A value in matching quotes loses them.
QByteArray Unquoted(const QByteArray& v)
{
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0])
        return v.mid(1, v.size() - 2);
    return v;
}

std::optional<KeyLine> ParseKey(const QByteArray& text)
{
    QByteArray t = Text8::Trim(text);
    if (t.isEmpty() || t[0] == ';') return std::nullopt;
    qsizetype eq = t.indexOf('=');
    if (eq < 0) return std::nullopt;
    return KeyLine{Text8::Trim(t.left(eq)), Text8::Trim(t.mid(eq + 1))};
}
} // namespace

namespace
{
// Calls take(key, value) for each key line of the section, in file order,
// until it returns false.
template <class Take>
void ForEachKey(const QByteArray& content, const QByteArray& section, Take take)
{
    bool inSection = false;
    const QByteArray wantSection = Text8::Trim(section);
    for (const Line& l : SplitLines(content)) {
        const QByteArray text = content.mid(l.begin, l.end - l.begin);
        if (auto h = HeaderName(text)) {
            inSection = SameName(*h, wantSection);
            continue;
        }
        if (!inSection) continue;
        if (auto kv = ParseKey(text); kv && !take(kv->key, kv->value)) return;
    }
}
} // namespace

namespace IniFile
{
std::optional<QByteArray> Find(const QByteArray& content, const QByteArray& section,
                               const QByteArray& key)
{
    const QByteArray wantKey = Text8::Trim(key);
    std::optional<QByteArray> found;
    ForEachKey(content, section, [&](const QByteArray& k, const QByteArray& v) {
        if (!SameName(k, wantKey)) return true;
        found = Unquoted(v);
        return false;
    });
    return found;
}

QList<std::pair<QByteArray, QByteArray>> Section(const QByteArray& content,
                                                 const QByteArray& section)
{
    QList<std::pair<QByteArray, QByteArray>> keys;
    QSet<QByteArray> seen; // lower case: the first of two equal keys wins
    ForEachKey(content, section, [&](const QByteArray& k, const QByteArray& v) {
        const QByteArray lower = Text8::LowerAscii(k);
        if (!seen.contains(lower)) {
            seen.insert(lower);
            keys.append({k, Unquoted(v)});
        }
        return true;
    });
    return keys;
}

namespace
{
// The line end the file already uses; CR LF for a file without one.
QByteArray LineEnd(const QByteArray& c)
{
    const qsizetype i = c.indexOf('\n');
    const qsizetype r = c.indexOf('\r');
    if (r >= 0 && (i < 0 || r < i)) return r + 1 < c.size() && c[r + 1] == '\n' ? "\r\n" : "\r";
    if (i >= 0) return "\n";
    return "\r\n";
}

// The text that starts a new section at the end of content.
QByteArray NewSection(const QByteArray& content, const QByteArray& section, const QByteArray& line,
                      const QByteArray& eol)
{
    QByteArray out;
    if (!content.isEmpty() && !content.endsWith('\n') && !content.endsWith('\r')) out += eol;
    out += "[" + section + "]" + eol + line + eol;
    return out;
}

struct Placed {
    QByteArray text;
    bool appendedSection = false; // the section was not found: added at the end
};

Placed PutIn(const QByteArray& content, const QByteArray& section, const QByteArray& key,
             const QByteArray& value, const QByteArray& eol)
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
        if (!Text8::Trim(text).isEmpty()) insertAfter = static_cast<qsizetype>(i);
        if (auto kv = ParseKey(text); kv && SameName(kv->key, wantKey))
            return {content.left(l.begin) + newLine + content.mid(l.end)};
    }

    if (sectionFound >= 0) {
        const Line& l = lines[static_cast<size_t>(insertAfter)];
        QByteArray lineEnd = content.mid(l.end, l.next - l.end);
        if (lineEnd.isEmpty()) // last line without a break
            return {content + eol + newLine + eol};
        return {content.left(l.next) + newLine + lineEnd + content.mid(l.next)};
    }
    return {content + NewSection(content, wantSection, newLine, eol), true};
}

// The lines of keys in the first section named section whose key owns()
// takes, replaced by keys in their order, where the first of them stood
// (else after the section's last line that is not blank); every other line
// stays as it was.
Placed PutKeysIn(const QByteArray& content, const QByteArray& section,
                 const QList<std::pair<QByteArray, QByteArray>>& keys,
                 const std::function<bool(const QByteArray&)>& owns, const QByteArray& eol)
{
    const QByteArray wantSection = Text8::Trim(section);
    QByteArray block;
    for (const auto& [k, v] : keys)
        block += Text8::Trim(k) + "=" + v + eol;
    const auto lines = SplitLines(content);
    QByteArray out;
    qsizetype at = -1;        // where the block goes in out
    qsizetype afterLast = -1; // in out: after the section's last line that is not blank
    bool inSection = false, done = false, found = false;
    for (const Line& l : lines) {
        const QByteArray text = content.mid(l.begin, l.end - l.begin);
        if (auto h = HeaderName(text)) {
            if (inSection) done = true;
            inSection = !done && !found && SameName(*h, wantSection);
            if (inSection) {
                found = true;
                out += content.mid(l.begin, l.next - l.begin);
                if (l.next == l.end) out += eol;
                afterLast = out.size();
                continue;
            }
        } else if (inSection) {
            if (auto kv = ParseKey(text); kv && owns(kv->key)) {
                if (at < 0) at = out.size();
                continue; // the line goes; the block takes its place
            }
            if (!Text8::Trim(text).isEmpty()) {
                out += content.mid(l.begin, l.next - l.begin);
                if (l.next == l.end) out += eol;
                afterLast = out.size();
                continue;
            }
        }
        out += content.mid(l.begin, l.next - l.begin);
    }
    if (!found) {
        if (keys.isEmpty()) return {content};
        QByteArray added = content;
        if (!added.isEmpty() && !added.endsWith('\n') && !added.endsWith('\r')) added += eol;
        return {added + "[" + wantSection + "]" + eol + block, true};
    }
    out.insert(at >= 0 ? at : afterLast, block);
    return {out};
}
} // namespace

QByteArray Put(const QByteArray& content, const QByteArray& section, const QByteArray& key,
               const QByteArray& value)
{
    return PutIn(content, section, key, value, LineEnd(content)).text;
}

QByteArray PutKeys(const QByteArray& content, const QByteArray& section,
                   const QList<std::pair<QByteArray, QByteArray>>& keys,
                   const std::function<bool(const QByteArray&)>& owns)
{
    return PutKeysIn(content, section, keys, owns, LineEnd(content)).text;
}

Index::Index(const QByteArray& content)
{
    bool inSection = false;
    QByteArray sectionKey;
    for (const Line& l : SplitLines(content)) {
        const QByteArray text = content.mid(l.begin, l.end - l.begin);
        if (auto h = HeaderName(text)) {
            sectionKey = Text8::LowerAscii(*h) + '\0';
            inSection = true;
            continue;
        }
        if (!inSection) continue;
        if (auto kv = ParseKey(text)) {
            QByteArray v = kv->value;
            v = Unquoted(v);
            const QByteArray k = sectionKey + Text8::LowerAscii(kv->key);
            if (!values_.contains(k)) values_.insert(k, v); // the first one wins
        }
    }
}

std::optional<QByteArray> Index::Find(const QByteArray& section, const QByteArray& key) const
{
    const auto it = values_.constFind(Text8::LowerAscii(Text8::Trim(section)) + '\0' +
                                      Text8::LowerAscii(Text8::Trim(key)));
    if (it == values_.constEnd()) return std::nullopt;
    return *it;
}

namespace
{

// The head of an open file; the file is left where the rest begins.
QByteArray Head(QFile& f)
{
    QByteArray head = f.read(kReadCap + 1);
    if (head.size() <= kReadCap) return head;
    head.truncate(kReadCap);
    qsizetype cut = head.lastIndexOf('\n');
    const qsizetype cr = head.lastIndexOf('\r');
    // A CR after the last LF ends a line of its own, unless the cap split it
    // from the LF that follows it.
    if (cr > cut && cr + 1 < head.size()) cut = cr;
    head.truncate(cut + 1);
    f.seek(cut + 1);
    return head;
}
} // namespace

QByteArray ReadHead(const QString& path)
{
    // Only a plain file: a device or a pipe in its place could never end.
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly)) return QByteArray();
    return Head(f);
}

QByteArray ReadString(const QString& path, const QByteArray& section, const QByteArray& key,
                      const QByteArray& deflt)
{
    return Find(ReadHead(path), section, key).value_or(deflt);
}

namespace
{
// Replaces the file with change(head, line end) under the copies' lock;
// newSection: the text a section that change added at the end starts with,
// put before the first section when the file has an unread rest.
std::atomic<int> replacements{0};

void Rewrite(const QString& path, int lockWaitMs,
             const std::function<Placed(const QByteArray&, const QByteArray&, bool)>& change,
             const std::function<QByteArray(const QByteArray&)>& newSection)
{
    // Two running copies share the file; the lock keeps one copy's
    // read-change-replace from dropping the key the other just wrote. A lock
    // is stale only when its owner has gone, never because a write is slow.
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(lockWaitMs))
        throw EError(lock.error() == QLockFile::LockFailedError
                         ? FileError::SettingsBusy(path)
                         : FileError::CannotSaveSettings(path, errno));

    QFile in(path);
    QByteArray head;
    bool hasRest = false;
    if (in.exists()) {
        // A link to a device or a folder in its place is nothing we may replace.
        if (!QFileInfo(path).isFile()) throw EError(FileError::CannotSaveSettings(path, EISDIR));
        if (!in.open(QIODevice::ReadOnly)) throw EError(FileError::CannotSaveSettings(path, errno));
        head = Head(in);
        hasRest = !in.atEnd();
    }
    const QByteArray eol = LineEnd(head);
    Placed placed = change(head, eol, hasRest);
    if (placed.text == head && !placed.appendedSection) return; // nothing to change
    // A new section in a file larger than the part that is read goes where
    // it is read back: before the first section, not after the unread rest
    // (where every start would miss it and add it again).
    if (placed.appendedSection && hasRest) {
        qsizetype at = 0;
        for (const Line& l : SplitLines(head))
            if (HeaderName(head.mid(l.begin, l.end - l.begin))) {
                at = l.begin;
                break;
            }
        placed.text = head;
        placed.text.insert(at, newSection(eol));
    }
    AtomicFile out(path);
    out.Write(placed.text);
    if (hasRest) out.CopyRest(in);
    // Windows will not put a file in the place of one that is still open.
    in.close();
    if (!out.Commit()) throw EError(FileError::CannotSaveSettings(path, out.ErrorNumber()));
    ++replacements;
}
} // namespace

int Replacements()
{
    return replacements;
}

namespace
{
// A section that change appended at the end of before, moved before its
// first section.
QByteArray NewSectionFirst(const QByteArray& before, const Placed& p)
{
    if (!p.appendedSection) return p.text;
    QByteArray added = p.text.mid(before.size());
    while (added.startsWith('\r') || added.startsWith('\n'))
        added.remove(0, 1);
    qsizetype at = 0;
    for (const Line& l : SplitLines(before))
        if (HeaderName(before.mid(l.begin, l.end - l.begin))) {
            at = l.begin;
            break;
        }
    QByteArray text = before;
    text.insert(at, added);
    return text;
}
} // namespace

void Editor::Put(const QByteArray& section, const QByteArray& key, const QByteArray& value)
{
    const Placed p = PutIn(text_, section, key, value, LineEnd(text_));
    text_ = newSectionsFirst_ ? NewSectionFirst(text_, p) : p.text;
}

void Editor::PutKeys(const QByteArray& section,
                     const QList<std::pair<QByteArray, QByteArray>>& keys,
                     const std::function<bool(const QByteArray&)>& owns)
{
    const Placed p = PutKeysIn(text_, section, keys, owns, LineEnd(text_));
    text_ = newSectionsFirst_ ? NewSectionFirst(text_, p) : p.text;
}

void Edit(const QString& path, const std::function<void(Editor&)>& edit, int lockWaitMs)
{
    Rewrite(
        path, lockWaitMs,
        [&](const QByteArray& head, const QByteArray&, bool hasRest) {
            Editor e(head, hasRest);
            edit(e);
            return Placed{e.Text()};
        },
        [](const QByteArray&) { return QByteArray(); });
}

void WriteString(const QString& path, const QByteArray& section, const QByteArray& key,
                 const QByteArray& value, int lockWaitMs)
{
    Rewrite(
        path, lockWaitMs,
        [&](const QByteArray& head, const QByteArray& eol, bool) {
            return PutIn(head, section, key, value, eol);
        },
        [&](const QByteArray& eol) {
            return "[" + Text8::Trim(section) + "]" + eol + Text8::Trim(key) + "=" + value + eol;
        });
}

void WriteKeys(const QString& path, const QByteArray& section,
               const QList<std::pair<QByteArray, QByteArray>>& keys,
               const std::function<bool(const QByteArray&)>& owns, int lockWaitMs)
{
    Rewrite(
        path, lockWaitMs,
        [&](const QByteArray& head, const QByteArray& eol, bool) {
            return PutKeysIn(head, section, keys, owns, eol);
        },
        [&](const QByteArray& eol) {
            QByteArray text = "[" + Text8::Trim(section) + "]" + eol;
            for (const auto& [k, v] : keys)
                text += Text8::Trim(k) + "=" + v + eol;
            return text;
        });
}
} // namespace IniFile
