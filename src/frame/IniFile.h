#pragma once
// A small INI editor that keeps every byte it does not change: a write swaps
// the one line of its key (or adds it) and leaves comments, unknown sections,
// line ends and key order alone. Reads follow the Windows profile rules.
#include <QByteArray>
#include <QString>

#include <optional>

namespace IniFile
{
// Value of key in section, or nullopt. Names compare ignoring ASCII case,
// names and values are trimmed, the first of two equal keys wins and a value
// in matching quotes loses them.
std::optional<QByteArray> Find(const QByteArray& content, const QByteArray& section,
                               const QByteArray& key);
// content with key set to value; everything else byte for byte as it was.
QByteArray Put(const QByteArray& content, const QByteArray& section, const QByteArray& key,
               const QByteArray& value);

// File-level helpers. A missing or unreadable file reads as empty.
QByteArray ReadString(const QString& path, const QByteArray& section, const QByteArray& key,
                      const QByteArray& deflt);
// Replaces the file atomically; throws EError "Unable to write to <path>".
void WriteString(const QString& path, const QByteArray& section, const QByteArray& key,
                 const QByteArray& value);
} // namespace IniFile
