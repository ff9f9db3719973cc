#include "widgets/MessageSeam.h"

#include "widgets/WindowFrame.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace
{
MessageSeam::Hook& CurrentHook()
{
    static MessageSeam::Hook hook;
    return hook;
}

QString& CurrentTitle()
{
    static QString title;
    return title;
}
} // namespace

namespace MessageSeam
{
void SetTitle(const QString& title)
{
    CurrentTitle() = title;
}

QString Title()
{
    return CurrentTitle().isEmpty() ? QStringLiteral("Penwicket") : CurrentTitle();
}

int MinimumWidth(const QWidget& box)
{
    // The title bar's font is the window manager's, usually bolder and
    // larger than ours: half as wide again, and room for four buttons.
    return QFontMetrics(box.font()).horizontalAdvance(box.windowTitle()) * 3 / 2 + 160;
}

void Show(QWidget* parent, const QString& text)
{
    if (CurrentHook()) {
        CurrentHook()(text);
        return;
    }
    // Modal to the main window only, so that the tray icon still answers,
    // and centred on the screen rather than on that window.
    class Box : public QMessageBox
    {
    public:
        using QMessageBox::QMessageBox;

    protected:
        void showEvent(QShowEvent* e) override
        {
            QMessageBox::showEvent(e);
            WindowFrame::CentreOnScreen(this);
            WindowFrame::WhenKnown(this,
                                   [this](const QRect&) { WindowFrame::CentreOnScreen(this); });
        }
    };
    Box box(QMessageBox::NoIcon, Title(), text, QMessageBox::Ok,
            parent);
    // Wide enough for its caption in the frame's title bar, beside the
    // frame's icon and buttons: a short text alone makes a box so narrow that
    // the window manager cuts the caption.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(
            new QSpacerItem(MinimumWidth(box), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
            grid->rowCount(), 0, 1, grid->columnCount());
    if (parent) box.setWindowModality(Qt::WindowModal);
    box.exec();
}

Hook SetHook(Hook hook)
{
    Hook old = CurrentHook();
    CurrentHook() = std::move(hook);
    return old;
}
} // namespace MessageSeam
