#pragma once
// What office mode shows in place of a stock's name: the user's own alias,
// or the first letters of the name's pinyin (贵州茅台 -> GZMT).
#include <QByteArray>
#include <QHash>
#include <QString>

namespace Alias
{
// The name's pinyin initials: each Chinese character its first letter,
// ASCII letters in upper case and digits as they are; anything else (marks,
// brackets, blanks, characters the table has no letter for) left out.
QString Initials(const QString& name);
// own: the [Alias] section, code to alias. The user's alias of the code,
// else the initials of the name, else the name when it has none.
QString Of(const QHash<QByteArray, QString>& own, const QByteArray& code, const QString& name);
} // namespace Alias
