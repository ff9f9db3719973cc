// One quote request, from the code to the shown chart, and the quote column.
#include "browser/PageEngine.h"
#include "chart/ChartOps.h"
#include "frame/Main.h"
#include "portal/BuiltInAccess.h"
#include "portal/ChartDraw.h"
#include "quote/Download.h"
#include "quote/QuoteText.h"
#include "quote/RefreshClock.h"
#include "text/Codec.h"
#include "widgets/MessageSeam.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QTimer>

namespace
{
constexpr char kNetworkDownText[] = "无法连接行情服务器，请检查网络！";

// Marks a request as waiting for as long as the scope lasts.
class Waiting
{
public:
    explicit Waiting(int& depth) : depth_(depth) { ++depth_; }
    ~Waiting() { --depth_; }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;

private:
    int& depth_;
};
} // namespace

bool TFrm_Main::QueryStock(const QByteArray& code, Quote::QueryKind kind, bool quiet,
                           QSize keepSize)
{
    const Waiting waiting(requestDepth_);
    // A refresh says nothing: it greys the figures, unless a user's
    // request took its place.
    auto fail = [&](const QString& text) {
        if (!quiet)
            MessageSeam::Show(this, text);
        else if (!refreshDropped_)
            GreyFigures();
        return false;
    };
    if (!quiet)
        for (QLabel* l : Lab)
            l->clear();
    const QByteArray address = Quote::PageAddress(quoteHosts_.pageHost, code, kind);
    CurCode = Quote::CurCodeFor(code, kind);
    CurKind = kind;
    const quint64 serial = ++requestSerial_;

    WebBrowser1->Navigate(Codec::FromGbk(address));
    int n = 0;
    while (WebBrowser1->ReadyState() != PageEngine::kComplete) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // The 10 ms between polls keep handling events rather than blocking
        // the thread: the page keeps loading and the window keeps painting,
        // and the next poll sees a page that arrived meanwhile.
        {
            // The pause ends early when the page engine finishes the load.
            QEventLoop pause;
            QTimer::singleShot(pollSleepMs_, &pause, &QEventLoop::quit);
            WebBrowser1->OnComplete = [&pause] { pause.quit(); };
            if (WebBrowser1->ReadyState() != PageEngine::kComplete) pause.exec();
            WebBrowser1->OnComplete = nullptr;
        }
        if (closed_) return false; // the window closed while we waited
        if (++n > pollLimit_) break;
    }
    // A request started inside our wait owns the browser and the picture now.
    if (serial != requestSerial_ || closed_) return false;
    if (n > pollLimit_) {
        WebBrowser1->Navigate(QStringLiteral("about:blank")); // stop the transfer too
        return fail(QStringLiteral("访问超时，请重试！"));
    }

    QByteArray html;
    try {
        html = WebBrowser1->GetPageHtml();
        if (kind == Quote::QueryKind::Stock) {
            FillQuoteFields();
            StampTopLine();
            bool ok = false;
            const double price = WebBrowser1->GetElementText("itaa").trimmed().toDouble(&ok);
            if (ok) SeePrice(code, price, true);
        }
        NoteSessionDate();
        WebBrowser1->Navigate(QStringLiteral("about:blank"));
    } catch (const std::exception&) {
        // The truth: a network that is down is not a code that is unknown.
        return fail(WebBrowser1->NetworkDown()
                        ? QString::fromUtf8(kNetworkDownText)
                        : QStringLiteral("获取失败，可能对应的代码不存在！"));
    }

    const QString tempPath = places_.Chart();
    QFile::remove(tempPath);
    const QByteArray name = Quote::ExtractStockName(html);
    const QByteArray url =
        Quote::ExtractChartUrl(html, IsKLine, quoteHosts_.intradayChartHost,
                               quoteHosts_.klineChartHost, Quote::RandomFraction());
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
    Download::Limits limits;
    limits.cancelled = [this, quiet] { return closed_ || (quiet && refreshDropped_); };
    const Download::Result downloaded = Download::ToFile(*access_, asked, tempPath, limits);
    if (closed_ || (quiet && refreshDropped_)) return false;
    if (downloaded != Download::Result::Ok)
        return fail(downloaded == Download::Result::NetworkDown
                        ? QString::fromUtf8(kNetworkDownText)
                        : QStringLiteral("下载实时图片失败!"));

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
    anyGood_ = true;
    lastGoodCode_ = code;
    lastGoodKind_ = kind;
    return true;
}

void TFrm_Main::FillQuoteFields()
{
    figuresGrey_ = false; // a refresh may have greyed them
    shownName_ = QLatin1String("");
    shownNegative_.reset();
    shownStamp_.clear();
    shownCode_ = CurCode;
    ShowColours(); // the window's text colour until the change is read
    auto read = [this](const char* id) { return WebBrowser1->GetElementText(id); };
    for (const Quote::Field& f : Quote::kFields) {
        const QByteArray text = read(f.id);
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
    if (RefreshText.toInt() > 0) {
        const QDateTime now = Refresh::Beijing(clock_ ? clock_() : QDateTime::currentDateTimeUtc());
        shownStamp_ = QLatin1Char(' ') + now.time().toString(QStringLiteral("HH:mm:ss"));
    }
    ShowName();
}
