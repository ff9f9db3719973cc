#pragma once
// The exchanges' boards, in one table: which market a code belongs to, how
// many decimals its prices have and how many units make a lot. The code box,
// the portal and the relay all read codes through it.
//
//   Shanghai  600 601 603 605 stocks, 688 689 STAR, 5... funds and ETFs,
//             11... convertible bonds, 900... B shares (US dollars),
//             000... indexes (always, on "sh")
//   Shenzhen  000 001 002 003 300 301 stocks, 15... 16... 18... funds,
//             12... convertible bonds, 200... B shares (HK dollars),
//             399... indexes
//   Beijing   4... 8... 92... stocks, 899... indexes
#include <QByteArray>

#include <optional>

namespace Board
{
enum class Kind {
    Stock,  // main board, ChiNext, Beijing
    Star,   // Shanghai's STAR market (688, 689)
    Fund,   // funds, ETFs, LOFs, REITs
    Bond,   // convertible bonds
    BShare, // B shares
    Index,
};

struct Security {
    QByteArray market; // "sh", "sz" or "bj"
    QByteArray code;   // six digits
    Kind kind = Kind::Stock;
    // The market was written by the user ("sh000300"): it decides, and no
    // other board is tried.
    bool prefixed = false;
    QByteArray Text() const { return market + code; }
    bool operator==(const Security&) const = default;
};

// Exactly six ASCII digits.
bool SixDigits(const QByteArray& code);

// The kind of a code on a market; asIndex for a code asked as an index.
Kind KindOf(const QByteArray& market, const QByteArray& code, bool asIndex = false);

// A code as typed: six digits, or a market prefix ("sh", "sz", "bj" in any
// case) and six digits, blanks around them ignored. Six digits alone go to
// their board: 000... to the Shenzhen stock (IndexInstead gives the
// Shanghai index of that number). nullopt for anything else.
std::optional<Security> Read(const QByteArray& typed);

// The Shanghai index of a number that is also a Shenzhen stock number
// (000300, 000905): what to ask when no source knows such a stock.
// nullopt when the security was prefixed or is no such number.
std::optional<Security> IndexInstead(const Security& s);

// Decimals in every price: 3 for funds, bonds and Shanghai's B shares
// (quoted in US dollars to 0.001), 2 for the rest.
int Decimals(const QByteArray& market, Kind kind);
inline int Decimals(const Security& s)
{
    return Decimals(s.market, s.kind);
}

// Units in one lot (手): 10 bonds, 100 shares of anything else.
int UnitsPerLot(Kind kind);
} // namespace Board
