/*
 * Sorts security codes by their leading digits alone, with no lookup and no shared state. Read
 * checks the typed text, settles the market from the prefix or else the digits, then derives the
 * kind from both. Price decimals and lot size are worked out from that result, and IndexInstead
 * gives a bare code a second reading.
 */
#include "board/Board.h"

namespace Board
{
bool SixDigits(const QByteArray& code)
{
    if (code.size() != 6) return false;
    for (char c : code)
        if (c < '0' || c > '9') return false;
    return true;
}

namespace
{
// The market of six digits without a prefix.
QByteArray MarketOf(const QByteArray& code)
{
    // The code must not be empty here. No number is refused: what neither test below takes, such
    // as 700001, goes to sz.
    const char first = code[0];
    if (first == '6' || first == '5' || code.startsWith("11") || code.startsWith("900"))
        return "sh";
    if (first == '4' || first == '8' || code.startsWith("92")) return "bj";
    return "sz";
}
} // namespace

Kind KindOf(const QByteArray& market, const QByteArray& code, bool asIndex)
{
    if (asIndex) return Kind::Index;
    // The same digits differ by market: 000300 is an index on sh but a stock on sz.
    if (market == "sh") {
        if (code.startsWith("688") || code.startsWith("689")) return Kind::Star;
        if (code.startsWith('5')) return Kind::Fund;
        if (code.startsWith("11")) return Kind::Bond;
        if (code.startsWith("900")) return Kind::BShare;
        if (code.startsWith("000")) return Kind::Index;
        return Kind::Stock;
    }
    if (market == "sz") {
        if (code.startsWith("15") || code.startsWith("16") || code.startsWith("18"))
            return Kind::Fund;
        if (code.startsWith("12")) return Kind::Bond;
        if (code.startsWith("200")) return Kind::BShare;
        if (code.startsWith("399")) return Kind::Index;
        return Kind::Stock;
    }
    if (market == "bj" && code.startsWith("899")) return Kind::Index;
    return Kind::Stock;
}

std::optional<Security> Read(const QByteArray& typed)
{
    const QByteArray t = typed.trimmed();
    Security s;
    if (t.size() == 8) {
        s.market = t.left(2).toLower();
        if (s.market != "sh" && s.market != "sz" && s.market != "bj") return std::nullopt;
        s.code = t.mid(2);
        s.prefixed = true;
    } else {
        s.code = t;
    }
    // Has to run before MarketOf, which reads the first character and would find none in empty
    // input.
    if (!SixDigits(s.code)) return std::nullopt;
    if (!s.prefixed) s.market = MarketOf(s.code);
    s.kind = KindOf(s.market, s.code);
    return s;
}

std::optional<Security> IndexInstead(const Security& s)
{
    // The result is on sh, so passing it back in gives nullopt.
    if (s.prefixed || s.market != "sz" || !s.code.startsWith("000")) return std::nullopt;
    return Security{"sh", s.code, Kind::Index, false};
}

int Decimals(const QByteArray& market, Kind kind)
{
    switch (kind) {
    case Kind::Fund:
    case Kind::Bond:
        return 3;
    case Kind::BShare:
        // The one kind whose decimals depend on the market.
        return market == "sh" ? 3 : 2;
    default:
        return 2;
    }
}

int UnitsPerLot(Kind kind)
{
    return kind == Kind::Bond ? 10 : 100;
}
} // namespace Board
