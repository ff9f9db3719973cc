#pragma once
// The program's 8-bit text lives in the Chinese code page. We use GB18030, a
// superset of GBK with identical bytes for every GBK character, so files stay
// compatible with GBK readers and no character a user types is lost.
#include <QByteArray>
#include <QString>

namespace Codec
{
QByteArray ToGbk(const QString& text);
QString FromGbk(const QByteArray& bytes);
// The same, but losing no byte: a byte that starts no character of the code
// page becomes the lone surrogate U+DC00 + byte, and ToGbkKeeping() writes it
// back as that byte. For the user's files and settings, where a stray byte
// must survive being read and written again.
QString FromGbkKeeping(const QByteArray& bytes);
QByteArray ToGbkKeeping(const QString& text);
// True when every byte belongs to a character the code page maps.
bool IsValidGbk(const QByteArray& bytes);
// True when the bytes are valid UTF-8 and hold at least one non-ASCII byte.
bool LooksLikeUtf8(const QByteArray& bytes);
} // namespace Codec
