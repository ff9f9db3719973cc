// The INI reader and writer: a write makes its key read back as written and
// changes no other line of the file.
#include "settings/IniFile.h"

#include <QList>

#include <cstdint>
#include <cstdlib>

namespace
{
QList<QByteArray> Lines(const QByteArray& c)
{
    QList<QByteArray> l;
    qsizetype start = 0;
    for (qsizetype i = 0; i < c.size(); ++i) {
        if (c[i] == '\n' || c[i] == '\r') {
            l << c.mid(start, i - start);
            if (c[i] == '\r' && i + 1 < c.size() && c[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    if (start < c.size()) l << c.mid(start);
    return l;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray content(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // The index that reads every key at once agrees with the one-key reader.
    const IniFile::Index index(content);
    for (const char* key : {"CodeList", "Scale", "a", ""})
        for (const char* section : {"Stock", "Size", "a", ""})
            if (index.Find(section, key) != IniFile::Find(content, section, key)) std::abort();
    const QByteArray value = "601939 | x#600000";
    const QByteArray out = IniFile::Put(content, "Stock", "CodeList", value);
    // Another section header later in the file with the same name would make
    // "first wins" ambiguous only if our line went elsewhere; it reads back.
    if (IniFile::Find(out, "Stock", "CodeList") != value) std::abort();
    // Only one line changed or up to two were added.
    const QList<QByteArray> a = Lines(content), b = Lines(out);
    qsizetype pre = 0;
    while (pre < a.size() && pre < b.size() && a[pre] == b[pre])
        ++pre;
    qsizetype suf = 0;
    while (suf < a.size() - pre && suf < b.size() - pre &&
           a[a.size() - 1 - suf] == b[b.size() - 1 - suf])
        ++suf;
    const qsizetype lostA = a.size() - pre - suf, addedB = b.size() - pre - suf;
    if (lostA > 1 || addedB > 2) std::abort();
    return 0;
}
