/*
 * Lays out a fixed-size dialog at hard-coded pixel positions, fills it from a contact record and
 * opens the contact's addresses on request. The constructor builds the widgets and installs the
 * dialog as event filter on the link labels; a mouse release there goes through eventFilter to the
 * label's click handler, and from there to OpenAddress, which checks the scheme before the desktop
 * gets the address. Showing the dialog sets the window hints and centres it, then does both again
 * once the window frame is known.
 */
#include "editor/About.h"

#include "Version.h"
#include "platform/Activate.h"
#include "widgets/Fonts.h"
#include "widgets/WindowFrame.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <QUrl>

namespace
{
// The width is a minimum: text that needs more widens the label, while the height stays as given.
// The text is measured with the font the label has here, inherited from the parent, so a font the
// caller sets later does not change the size.
QLabel* AddLabel(QWidget* parent, const char* name, const QRect& r, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(r);
    // The contact strings are shown literally; Qt's automatic format would render anything in them
    // that looks like rich text.
    l->setTextFormat(Qt::PlainText);
    // Captions size themselves to their text, as the designed labels do.
    if (!text.isEmpty() && l->sizeHint().width() > r.width())
        l->resize(l->sizeHint().width(), r.height());
    return l;
}

QFrame* AddBevel(QWidget* parent, const char* name, const QRect& r)
{
    auto* b = new QFrame(parent);
    b->setObjectName(QLatin1String(name));
    b->setFrameShape(QFrame::HLine);
    b->setFrameShadow(QFrame::Sunken);
    b->setGeometry(r);
    return b;
}

// A banner in the style of the desktop's own About box, drawn by us.
QPixmap Banner()
{
    QPixmap pm(404, 76);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 404, 0);
    g.setColorAt(0, QColor(10, 36, 106));
    g.setColorAt(1, QColor(166, 202, 240));
    p.fillRect(pm.rect(), g);
    p.setPen(QColor(255, 255, 255, 90));
    // Each line leans 40 pixels to the right on its way up. The last runs from x = 370 to x = 410,
    // so its tip is cut off by the 404-pixel edge.
    for (int i = 0; i < 6; ++i)
        p.drawLine(20 + i * 70, 76, 60 + i * 70, 0);
    return pm;
}
} // namespace

// The dialog keeps its own copy of the contact, because the click handlers read it long after the
// constructor has returned.
TFrm_About::TFrm_About(const Settings::Contact& contact, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      contact_(contact)
{
    setObjectName(QStringLiteral("Frm_About"));
    setWindowTitle(QStringLiteral("关于"));
    const QFont f = Fonts::Window();
    // Set before any child exists, so that AddLabel measures its captions in this font.
    setFont(f);
    setFixedSize(324, 237);

    QLabel* title = AddLabel(this, "Label1", {83, 9, 166, 20}, QStringLiteral("Tallowin"));
    QFont tf = f;
    tf.setPixelSize(16);
    tf.setBold(true);
    title->setFont(tf);
    // Starts left of the dialog and ends at x = 345, past its 324 pixels, so the line runs from
    // edge to edge.
    AddBevel(this, "Bevel1", {-25, 29, 370, 2});
    AddLabel(this, "Lbl_Version", {13, 31, 185, 20},
             QStringLiteral("Version:     " PENWICKET_VERSION));
    AddLabel(this, "Label2", {13, 54, 247, 18}, QStringLiteral("Author:      ") + contact.author);
    AddLabel(this, "Label3", {13, 72, 196, 13}, QStringLiteral("QQ:           ") + contact.qq);
    AddLabel(this, "Label4", {13, 93, 28, 13}, QStringLiteral("Email:"));
    // A QLabel has no clicked signal, so the event filter stands in for one. A new link also needs
    // its own branch in eventFilter.
    auto link = [&](const char* name, const QRect& r, const QString& text) {
        QLabel* l = AddLabel(this, name, r, text);
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, Qt::blue);
        l->setPalette(pal);
        QFont lf = f;
        lf.setUnderline(true);
        l->setFont(lf);
        l->setCursor(Qt::PointingHandCursor);
        l->installEventFilter(this);
        return l;
    };
    Label8 = link("Label8", {65, 91, 129, 16}, contact.email);
    AddLabel(this, "Label5", {13, 113, 56, 16}, QStringLiteral("E-Shop:"));
    Label9 = link("Label9", {66, 112, 191, 16}, contact.shop1);
    Label9->setToolTip(contact.shopHint);
    Label6 = link("Label6", {66, 135, 191, 16}, contact.shop2);
    Label6->setToolTip(contact.shopHint);
    AddBevel(this, "Bevel2", {-30, 153, 375, 2});
    QLabel* credit = AddLabel(this, "Label7", {14, 158, 267, 28}, contact.credit);
    credit->setWordWrap(true);
    // The banner fills the bottom 46 pixels, y = 191 to 237, and scaledContents shrinks the 404 x
    // 76 pixmap to fit.
    QLabel* banner = AddLabel(this, "Image2", {0, 237 - 46, 324, 46}, QString());
    banner->setPixmap(Banner());
    banner->setScaledContents(true);
    // Created after the banner, so it is stacked above it; its 22 rows from y = 196 lie inside the
    // banner's area.
    auto* ok = new QToolButton(this);
    ok->setObjectName(QStringLiteral("SpeedButton1"));
    ok->setText(QStringLiteral("&OK"));
    ok->setAutoRaise(true);
    ok->setGeometry(268, 196, 50, 22);
    connect(ok, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    FormCreate();
}

void TFrm_About::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    Activate::FixedDialogHints(this); // before the window is mapped
    FormCreate();
    // Again by the outer frame, once the window manager has put one on.
    WindowFrame::WhenKnown(this, [this](const QRect&) {
        // Qt writes its own hints when it maps the window; ours go after.
        Activate::FixedDialogHints(this);
        FormCreate();
    });
}

void TFrm_About::FormCreate()
{
    WindowFrame::CentreOnScreen(this);
}

void TFrm_About::SpeedButton1Click()
{
    accept();
}

bool TFrm_About::OpenAddress(const QString& address)
{
    // A text without a scheme gives an empty one here and is refused like a foreign scheme. False
    // therefore means either refused or not opened by the desktop.
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("mailto") && scheme != QLatin1String("http") &&
                           scheme != QLatin1String("https")))
        return false;
    return QDesktopServices::openUrl(url);
}

void TFrm_About::Label8Click()
{
    // The empty check has to come before the prefix is added: with it, even an empty address would
    // carry an accepted scheme.
    if (!contact_.email.isEmpty()) OpenAddress(QStringLiteral("MailTo:") + contact_.email);
}

void TFrm_About::Label9Click()
{
    OpenAddress(contact_.shop1);
}

void TFrm_About::Label6Click()
{
    OpenAddress(contact_.shop2);
}

bool TFrm_About::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == Label8)
            Label8Click();
        else if (watched == Label9)
            Label9Click();
        else if (watched == Label6)
            Label6Click();
    }
    // The release is passed on even after a link has been handled, so the label still gets its
    // event.
    return QDialog::eventFilter(watched, event);
}
