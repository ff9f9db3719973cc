#pragma once
// A small INI editor that keeps every byte it does not change: a write swaps
// the one line of its key (or adds it) and leaves comments, unknown sections,
// line ends and key order alone. Reads follow the Windows profile rules.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace IniFile
{
// Only this much of a file is read and searched; the rest is kept on write.
inline constexpr qint64 kReadCap = 4 * 1024 * 1024;
// How long a write waits for another copy of the program to finish its own.
inline constexpr int kLockWaitMs = 5000;

// Value of key in section, or nullopt. Names compare ignoring ASCII case,
// names and values are trimmed, the first of two equal keys wins and a value
// in matching quotes loses them.
std::optional<QByteArray> Find(const QByteArray& content, const QByteArray& section,
                               const QByteArray& key);
// The keys of a section in file order, each with its value as Find gives
// it (the first of two equal keys only).
QList<std::pair<QByteArray, QByteArray>> Section(const QByteArray& content,
                                                 const QByteArray& section);
// content with key set to value; everything else byte for byte as it was.
QByteArray Put(const QByteArray& content, const QByteArray& section, const QByteArray& key,
               const QByteArray& value);
// content with the lines of the section's keys that owns() takes replaced
// by keys, in their order, where the first such line stood (else at the end
// of the section, or in a new section); comments, blank lines and keys that
// owns() leaves stay byte for byte where they are.
QByteArray PutKeys(const QByteArray& content, const QByteArray& section,
                   const QList<std::pair<QByteArray, QByteArray>>& keys,
                   const std::function<bool(const QByteArray&)>& owns);

// Every key of a text, parsed once; Find() answers the same for each key.
class Index
{
public:
    explicit Index(const QByteArray& content);
    std::optional<QByteArray> Find(const QByteArray& section, const QByteArray& key) const;

private:
    QHash<QByteArray, QByteArray> values_;
};

// The part of the file that is read: all of it, or when it is larger than
// kReadCap, its first kReadCap bytes up to the last line break among them.
// A missing or unreadable file reads as empty.
QByteArray ReadHead(const QString& path);
QByteArray ReadString(const QString& path, const QByteArray& section, const QByteArray& key,
                      const QByteArray& deflt);
// Replaces the file atomically, under a lock shared by every copy of the
// program. Throws EError, its text in Chinese naming the file and the reason
// ("无法保存设置文件“<path>”：磁盘空间不足。"), when the lock cannot be taken in
// lockWaitMs or the file cannot be written; the file is then as it was.
void WriteString(const QString& path, const QByteArray& section, const QByteArray& key,
                 const QByteArray& value, int lockWaitMs = kLockWaitMs);
// Several changes of the file's text in one replacement, the same way: edit
// gets the text as it is on disk under the lock and makes its changes with
// Put and PutKeys, in that order.
class Editor
{
public:
    Editor(QByteArray text, bool newSectionsFirst)
        : text_(std::move(text)), newSectionsFirst_(newSectionsFirst)
    {
    }
    const QByteArray& Text() const { return text_; }
    void Put(const QByteArray& section, const QByteArray& key, const QByteArray& value);
    void PutKeys(const QByteArray& section, const QList<std::pair<QByteArray, QByteArray>>& keys,
                 const std::function<bool(const QByteArray&)>& owns);

private:
    QByteArray text_;
    // Only the head of a larger file is read: a new section goes before the
    // first one, where it is read back.
    bool newSectionsFirst_;
};
void Edit(const QString& path, const std::function<void(Editor&)>& edit,
          int lockWaitMs = kLockWaitMs);
// How many times a settings file was replaced by this process.
int Replacements();
// PutKeys on the file, the same way.
void WriteKeys(const QString& path, const QByteArray& section,
               const QList<std::pair<QByteArray, QByteArray>>& keys,
               const std::function<bool(const QByteArray&)>& owns, int lockWaitMs = kLockWaitMs);
} // namespace IniFile
