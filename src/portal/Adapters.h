#pragma once
// The public quote sources, one adapter each: the request for each endpoint
// and a parser for its answer that tells a good record from "unknown code"
// from a failure. Parsers take any bytes: a missing field, a non-number,
// broken JSON, another code or bad GBK fail the answer, never half of it.
#include "portal/Figures.h"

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

// Each address key may list several addresses, separated by commas: they
// are tried in turn, and a request starts with the one that last answered.
struct SourceSettings {
    QList<QByteArray> order{"tencent", "eastmoney", "sina"};
    QByteArray tencentQuote = "https://qt.gtimg.cn";
    QByteArray tencentData = "https://web.ifzq.gtimg.cn";
    // The daily rows' second form lives on a host of its own.
    QByteArray tencentKLine = "https://proxy.finance.qq.com/ifzqgtimg";
    // Eastmoney refuses busy addresses per host for hours: its spare hosts.
    QByteArray eastmoneyQuote = "https://push2.eastmoney.com,https://push2delay.eastmoney.com,"
                                "https://17.push2.eastmoney.com,https://29.push2.eastmoney.com,"
                                "https://79.push2.eastmoney.com,https://91.push2.eastmoney.com";
    QByteArray eastmoneyData =
        "https://push2his.eastmoney.com,https://7.push2his.eastmoney.com,"
        "https://33.push2his.eastmoney.com,https://63.push2his.eastmoney.com,"
        "https://91.push2his.eastmoney.com";
    QByteArray sinaQuote = "https://hq.sinajs.cn";
    QByteArray sinaData = "https://quotes.sina.cn";
    bool Demo() const { return order == QList<QByteArray>{"demo"}; }
};
// The [Sources] section; an absent or empty key keeps its default.
SourceSettings ReadSources(const IniFile::Index& ini);
// The addresses of one key, without blanks or trailing slashes.
QList<QByteArray> SplitBases(const QByteArray& key);

// What every request carries, as a current desktop browser sends it.
inline constexpr const char* kUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/131.0.0.0 Safari/537.36";
inline constexpr const char* kAcceptLanguage = "zh-CN,zh;q=0.9";

struct UpstreamRequest {
    QByteArray url;
    QByteArray referer; // empty: none sent
};

class Adapter
{
public:
    virtual ~Adapter() = default;
    virtual QByteArray Name() const = 0;
    // The ways of asking for an endpoint, the first tried first: 1 or 2.
    virtual int Forms(Endpoint e) const = 0;
    // The addresses a form may be asked of (one settings key's list).
    virtual QList<QByteArray> Bases(Endpoint e, int form) const = 0;
    virtual UpstreamRequest Build(Endpoint e, int form, const QByteArray& base,
                                  const Symbol& s) const = 0;
    // The first form on the first address.
    UpstreamRequest Build(Endpoint e, const Symbol& s) const
    {
        return Build(e, 0, Bases(e, 0).value(0), s);
    }
    virtual Answer<QuoteFigures> ParseQuote(const QByteArray& body, const Symbol& s) const = 0;
    virtual Answer<MinuteSeries> ParseMinutes(const QByteArray& body, const Symbol& s) const = 0;
    virtual Answer<std::vector<DailyRow>> ParseDaily(const QByteArray& body,
                                                     const Symbol& s) const = 0;

    // Several codes' quotes in one request: at most this many (0: the
    // source is asked one code at a time).
    virtual int BatchSize() const { return 0; }
    virtual UpstreamRequest BuildBatch(const QByteArray&, const std::vector<Symbol>&) const
    {
        return {};
    }
    // One answer per symbol, in their order; none at all when the source
    // voided the whole batch (Tencent does for one unknown code among them).
    virtual std::vector<Answer<QuoteFigures>> ParseBatch(const QByteArray& body,
                                                         const std::vector<Symbol>& s) const
    {
        std::vector<Answer<QuoteFigures>> out;
        for (const Symbol& one : s)
            out.push_back(ParseQuote(body, one));
        return out;
    }
};

// nullptr for a name that is no source.
std::unique_ptr<Adapter> MakeAdapter(const QByteArray& name, const SourceSettings& settings);
} // namespace Portal
