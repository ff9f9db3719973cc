#pragma once
// The public quote sources, one adapter each: the request for each endpoint
// and a parser for its answer that tells a good record from "unknown code"
// from a failure. Parsers take any bytes: a missing field, a non-number,
// broken JSON, another code or bad GBK fail the answer, never half of it.
#include "Figures.h"

#include <QByteArray>
#include <QList>

#include <memory>

namespace IniFile
{
class Index;
}

namespace Portal
{
enum class Endpoint { Quote, Minutes, Daily };

struct SourceSettings {
    QList<QByteArray> order{"tencent", "eastmoney", "sina"};
    QByteArray tencentQuote = "https://qt.gtimg.cn";
    QByteArray tencentData = "https://web.ifzq.gtimg.cn";
    QByteArray eastmoneyQuote = "https://push2.eastmoney.com";
    QByteArray eastmoneyData = "https://push2his.eastmoney.com";
    QByteArray sinaQuote = "https://hq.sinajs.cn";
    QByteArray sinaData = "https://quotes.sina.cn";
    bool Demo() const { return order == QList<QByteArray>{"demo"}; }
};
// The [Sources] section; an absent or empty key keeps its default.
SourceSettings ReadSources(const IniFile::Index& ini);

struct UpstreamRequest {
    QByteArray url;
    QByteArray referer; // empty: none sent
};

class Adapter
{
public:
    virtual ~Adapter() = default;
    virtual QByteArray Name() const = 0;
    virtual UpstreamRequest Build(Endpoint e, const Symbol& s) const = 0;
    virtual Answer<QuoteFigures> ParseQuote(const QByteArray& body, const Symbol& s) const = 0;
    virtual Answer<MinuteSeries> ParseMinutes(const QByteArray& body, const Symbol& s) const = 0;
    virtual Answer<std::vector<DailyRow>> ParseDaily(const QByteArray& body,
                                                     const Symbol& s) const = 0;
};

// nullptr for a name that is no source.
std::unique_ptr<Adapter> MakeAdapter(const QByteArray& name, const SourceSettings& settings);
} // namespace Portal
