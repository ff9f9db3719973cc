#pragma once
// What the three sources' parsers share: numbers, times and names as the
// sources write them, JSON and JSONP unwrapping, and the session rules.
#include "board/Board.h"
#include "portal/Adapters.h"
#include "portal/Figures.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>

#include <initializer_list>
#include <optional>

namespace Portal::Sources
{
using Fields = QList<QByteArray>;

// A finite decimal number and nothing else.
std::optional<double> Num(const QByteArray& text);
// A name as the label shows it: three-character names come padded with
// blanks between the characters, and nothing but what real names carry stays.
QString CleanName(const QString& name);
// Figures a real quote can have: prices from 0 (not traded) to below
// 100,000, a previous close above 0, no negative volume or turnover.
bool Plausible(const QuoteFigures& q);
// Drops daily rows no session can have (high below the open or close, low
// above them, prices outside 0 to 100,000, a negative volume); false when
// fewer than 2 rows are left, which is no series.
bool KeepPlausible(std::vector<DailyRow>& rows);
bool Plausible(const DailyRow& r);
QDateTime Beijing(const QDate& d, const QTime& t);
// hhmm of "09:31", "0931" or "09:31:00"; -1 when it is none.
int HhMm(QByteArray t);
// Keeps the session's points and fills the running average where the source
// gives none or one in other units.
void Finish(MinuteSeries& s, bool haveAverage);
QJsonObject Child(const QJsonObject& o, const QString& key);
// "name=" or "(...)" around a JSON document, as some sources send it.
QByteArray Unwrap(const QByteArray& body, char open, char close);
std::optional<QJsonDocument> Json(const QByteArray& body);
// A JSON value as a number: a number, or a decimal in a string.
std::optional<double> JNum(const QJsonValue& v);
// A delisted or withdrawn stock: every figure 0, the previous close too.
// The source is fine; it just has nothing for the code.
bool Withdrawn(std::initializer_list<std::optional<double>> figures);
// The unit check every source's stock figures pass: turnover over volume is
// the session's average price, so it lies within the day's low and high
// (3 % either side, for rounded figures) unless a volume or a turnover is in
// another unit than the parser reads it in (shares taken for lots, yuan for
// 10,000 yuan): a source that changed its units, which is a failed answer.
// `rounding` is how far the source may have rounded the turnover, in yuan.
// Nothing to check (true) when a figure is 0.
bool AverageFits(double yuan, double shares, double low, double high, double rounding = 0);
// The change and change % as the shown figures are: price - previous close
// to the code's decimals, and its per cent of the previous close to 2. A
// source's own change fields (given when it sends them) that disagree by
// more than their rounding make the record unusable: false.
bool SetChange(QuoteFigures& q, const Symbol& s, std::optional<double> givenChange,
               std::optional<double> givenPct);
// The failure that names the figure whose unit the check doubts.
template <class T> Answer<T> UnitFail(const char* field);

// One session of a daily series from its fields; nothing when the date
// ("yyyy-MM-dd") or a figure is not one.
std::optional<DailyRow> DailyRowOf(const QString& date, std::optional<double> open,
                                   std::optional<double> close, std::optional<double> high,
                                   std::optional<double> low, std::optional<double> volume);

// The record of one code as Tencent and Sina send it: the GBK text from head
// to the next `";`. Empty means the source does not know the code; the code
// sent twice with different records is a record that cannot be used.
Answer<QByteArray> QuotedRecord(const QByteArray& body, const QByteArray& head);

// A transport-level failure: no record at all (HTML, not JSON, cut short,
// refused), or one for another code. The address rests.
template <class T> Answer<T> Fail(const char* why)
{
    return Answer<T>::Fail(QString::fromLatin1(why));
}
// A record for the code that cannot be used: this code fails at this source
// only.
template <class T> Answer<T> Reject(const char* why)
{
    return Answer<T>::Reject(QString::fromLatin1(why));
}

// The board facts the parsers need: the kind of a symbol, and the units
// (shares or bonds) in one lot.
inline Board::Kind KindOf(const Symbol& s)
{
    return Board::KindOf(s.market, s.code, s.index);
}
inline double UnitsPerLot(const Symbol& s)
{
    return Board::UnitsPerLot(KindOf(s));
}
// Tencent counts the STAR market's volumes in shares.
inline bool StarMarket(const Symbol& s)
{
    return KindOf(s) == Board::Kind::Star;
}

template <class T> Answer<T> UnitFail(const char* field)
{
    // The kind of failure and the field, never the figures: they are of a
    // code somebody asked, and /healthz and the logs show what rests.
    return Answer<T>::Reject(QStringLiteral("units check failed: %1").arg(QLatin1String(field)));
}

// One factory per source.
std::unique_ptr<Adapter> MakeTencent(const SourceSettings& s);
std::unique_ptr<Adapter> MakeEastmoney(const SourceSettings& s);
std::unique_ptr<Adapter> MakeSina(const SourceSettings& s);
} // namespace Portal::Sources
