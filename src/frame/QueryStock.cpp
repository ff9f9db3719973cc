// One quote request, from the code to the shown chart, and the quote column.
#include "chart/ChartOps.h"
#include "frame/Main.h"
#include "portal/ChartDraw.h"
#include "quote/QuoteText.h"
#include "session/AlertMonitor.h"
#include "session/QuoteSession.h"
#include "text/Codec.h"
#include "widgets/MessageSeam.h"

#include <QFile>
#include <QLabel>

namespace
{
constexpr char kNetworkDownText[] = "无法连接行情服务器，请检查网络！";
} // namespace

bool TFrm_Main::QueryStock(const QByteArray& code, Quote::QueryKind kind, bool quiet,
                           QSize keepSize)
{
    Session::QuoteSession& quotes = *quotes_;
    const auto request = quotes.Begin(quiet);
    // A refresh says nothing: it greys the figures, unless a user's
    // request took its place.
    auto fail = [&](const QString& text) {
        if (!quiet)
            MessageSeam::Show(this, text);
        else if (!quotes.RefreshDropped())
            GreyFigures();
        return false;
    };
    if (!quiet)
        for (QLabel* l : Lab)
            l->clear();
    CurCode = Quote::CurCodeFor(code, kind);
    CurKind = kind;

    const Session::Page page = quotes.AskPage(request, code, kind);
    // The figures as they came; a page that lacks one shows those before it.
    if (kind == Quote::QueryKind::Stock && !page.fields.empty()) FillQuoteFields(page.fields);
    switch (page.outcome) {
    case Session::Outcome::Ok:
        break;
    case Session::Outcome::Superseded:
        return false; // shows nothing, touches nothing
    case Session::Outcome::TimedOut:
        return fail(QStringLiteral("访问超时，请重试！"));
    case Session::Outcome::NetworkDown:
        return fail(QString::fromUtf8(kNetworkDownText));
    case Session::Outcome::Failed:
        return fail(QStringLiteral("获取失败，可能对应的代码不存在！"));
    }
    if (kind == Quote::QueryKind::Stock) {
        StampTopLine();
        if (page.price) monitor_->SeePrice(code, *page.price, true);
    }

    const QString tempPath = places_.Chart();
    QFile::remove(tempPath);
    const Settings::QuoteHosts& hosts = quotes.Hosts();
    const QByteArray name = Quote::ExtractStockName(page.html);
    const QByteArray url = Quote::ExtractChartUrl(page.html, IsKLine, hosts.intradayChartHost,
                                                  hosts.klineChartHost, Quote::RandomFraction());
    // The built-in portal draws the chart at the size it will be shown: the
    // one a refresh keeps, or the standard one at the chosen scale.
    chartAddress_ = url;
    QSize units = keepSize;
    if (units.isEmpty()) {
        try {
            units = QSize(Chart::ScaleSide(Portal::kChartWidth, ScaleText),
                          Chart::ScaleSide(Portal::kChartHeight, ScaleText));
        } catch (const std::exception&) { // said when the picture is scaled
            units = QSize(Portal::kChartWidth, Portal::kChartHeight);
        }
    }
    const QByteArray asked = SizedChartAddress(url, units);
    if (asked == url) units = QSize();
    switch (quotes.AskChart(request, asked, tempPath)) {
    case Session::ChartOutcome::Ok:
        break;
    case Session::ChartOutcome::Superseded:
        return false;
    case Session::ChartOutcome::NetworkDown:
        return fail(QString::fromUtf8(kNetworkDownText));
    case Session::ChartOutcome::Failed:
        return fail(QStringLiteral("下载实时图片失败!"));
    }

    QByteArray chartBytes;
    {
        QFile f(tempPath);
        if (f.open(QIODevice::ReadOnly)) chartBytes = f.readAll();
    }
    QString why;
    const QImage chart = Chart::LoadChart(chartBytes, &why);
    if (chart.isNull()) throw EError(QStringLiteral("Chart image is not a valid PNG: %1").arg(why));
    ShowChart(chart, units);
    if (kind == Quote::QueryKind::Stock && !quiet) RecordCode(code, name);
    quotes.Succeeded(code, kind);
    return true;
}

void TFrm_Main::FillQuoteFields(const std::vector<QByteArray>& texts)
{
    figuresGrey_ = false; // a refresh may have greyed them
    shownName_ = QLatin1String("");
    shownNegative_.reset();
    shownStamp_.clear();
    shownCode_ = CurCode;
    ShowColours(); // the window's text colour until the change is read
    size_t i = 0;
    for (const Quote::Field& f : Quote::kFields) {
        if (i == texts.size()) break; // a page that failed there
        const QByteArray& text = texts[i++];
        if (f.role == Quote::FieldRole::TopLine) {
            shownName_ = Codec::FromGbk(Quote::TopLineText(text));
            ShowName();
            continue;
        }
        Lab[f.label]->setText(QString::fromUtf8(f.caption) + Codec::FromGbk(text) +
                              QString::fromUtf8(f.suffix));
        if (f.role == Quote::FieldRole::ColourSource) {
            shownNegative_ = Quote::ChangeIsNegative(text);
            ShowColours();
        }
    }
}

void TFrm_Main::StampTopLine()
{
    // With the automatic refresh on, the top line ends with the time the
    // figures were asked (Beijing time), so that a refresh that brought the
    // same figures still shows it ran. The name gives way where both do not
    // fit; the whole line is the label's tool tip.
    shownStamp_.clear();
    if (quotes_->RefreshSeconds() > 0) {
        const QDateTime now = quotes_->BeijingNow();
        shownStamp_ = QLatin1Char(' ') + now.time().toString(QStringLiteral("HH:mm:ss"));
    }
    ShowName();
}
