/*
 * Reads the quote sources' addresses and order from the settings, and makes the adapter that goes
 * with each source name.
 */
#include "portal/Adapters.h"

#include "portal/sources/Common.h"
#include "settings/IniFile.h"

namespace Portal
{
QList<QByteArray> SplitBases(const QByteArray& key)
{
    QList<QByteArray> out;
    for (QByteArray b : key.split(',')) {
        b = b.trimmed();
        while (b.endsWith('/'))
            b.chop(1);
        if (!b.isEmpty() && !out.contains(b)) out << b;
    }
    return out;
}

SourceSettings ReadSources(const IniFile::Index& ini)
{
    SourceSettings s;
    auto take = [&](const char* key, QByteArray& into) {
        // A value such as " , / " splits to nothing and so leaves the default standing.
        if (auto v = ini.Find("Sources", key); v && !SplitBases(*v).isEmpty())
            into = SplitBases(*v).join(',');
    };
    take("TencentQuote", s.tencentQuote);
    take("TencentData", s.tencentData);
    take("TencentKLine", s.tencentKLine);
    take("EastmoneyQuote", s.eastmoneyQuote);
    take("EastmoneyData", s.eastmoneyData);
    take("SinaQuote", s.sinaQuote);
    take("SinaData", s.sinaData);
    if (auto v = ini.Find("Sources", "Order"); v && !v->trimmed().isEmpty()) {
        s.order.clear();
        // Lower case matters here: MakeAdapter compares names exactly, so "Sina" must become
        // "sina" to be found.
        for (const QByteArray& name : v->split(','))
            if (!name.trimmed().isEmpty()) s.order << name.trimmed().toLower();
    }
    return s;
}

std::unique_ptr<Adapter> MakeAdapter(const QByteArray& name, const SourceSettings& s)
{
    if (name == "tencent") return Sources::MakeTencent(s);
    if (name == "eastmoney") return Sources::MakeEastmoney(s);
    if (name == "sina") return Sources::MakeSina(s);
    return nullptr;
}
} // namespace Portal
