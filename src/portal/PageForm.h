#pragma once
// The portal's page form: which path asks for what, and the page and chart
// addresses the program reads. Any portal that answers these serves it.
#include "portal/Figures.h"

#include <QByteArray>

#include <optional>

namespace Portal
{
enum class Resource { Page, Intraday, Daily };

struct Target {
    Resource resource = Resource::Page;
    QByteArray market; // "sh", "sz", "bj" or "zs" (an index)
    QByteArray code;
    // A page's StockCode, when it names a market ("sh000300"): the code as
    // the user typed it, lower case. Empty for a plain code.
    QByteArray typed;
    bool operator==(const Target&) const = default;
};
// The target of a request path: /sh601939.html?StockCode=601939,
// /zs000001.html, /r/sh601939.png, /k/sz000001.png; the query is read for
// StockCode alone. nullopt for any other path.
std::optional<Target> ParsePath(const QByteArray& path);

// What a page asks for: the code's board decides, whatever market the path
// names (older programs sent every code not starting with 6 on a Shenzhen
// path), unless StockCode carries a market, which always decides. `instead`
// is the Shanghai index to ask when no source knows a Shenzhen stock of
// that number (000300: the CSI 300). nullopt for no code at all.
struct PageSymbols {
    Symbol first;
    std::optional<Symbol> instead;
};
std::optional<PageSymbols> PageSymbolsFor(const Target& page);

// The chart key of a symbol: "zs" and the code for an index ("zs000300"),
// else its market and code. SymbolFor reads it back.
QByteArray ChartKey(const Symbol& s);

// Decimals of a symbol's prices (3 for funds and bonds).
int DecimalsOf(const Symbol& s);

// The page for target: GBK HTML with the quote elements when quote is given
// (stocks), the name markers and both chart addresses on chartHost. An
// index page carries no quote; a stock page without one means "no such code".
// shown is the symbol the figures and charts are of (the page's own when
// null); its board gives the decimals, and an index shows no turnover rate,
// P/E or volume ratio.
QByteArray WritePage(const Target& target, const QuoteFigures* quote, const QString& indexName,
                     const QByteArray& chartHost, int day, const Symbol* shown = nullptr);

// A list of codes in one page, for a watch list and the quiet alerts:
// /list.html?codes=600519,sh000300,510300, each code as the user typed it
// (lower case), at most kListMost. nullopt for any other path or a list
// that is empty, too long or holds a code longer than 8 characters.
inline constexpr int kListMost = 60;
std::optional<QList<QByteArray>> ParseListPath(const QByteArray& path);
// The list's path for codes (percent-encoded as a page's code is).
QByteArray ListPath(const QList<QByteArray>& codes);
// The target a typed code's page would have.
std::optional<Target> TargetOf(const QByteArray& typed);

// One row of a list page: the code as asked, the symbol its figures are of
// (null when it is no code), and what the sources said.
struct ListRow {
    QByteArray typed;
    std::optional<Symbol> shown;
    Answer<QuoteFigures> answer;
};
// GBK HTML, one table row per code: id "<code>_state" says "ok",
// "unknown" or "failed"; with figures "<code>_name", "<code>_itaa" (the
// price), "_itab" (change), "_itac" (change %), "_itbb" (previous close),
// "_date" (the session's date) and "_time" (the quote's, Beijing), at the
// code's own decimals.
QByteArray WriteList(const std::vector<ListRow>& rows);

// "<", "&" and quotes as entities.
QString EscapeHtml(const QString& text);
} // namespace Portal
