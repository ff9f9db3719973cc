// What the window passes for: its caption (one of the editor's own, or the
// user's), the message boxes' caption, and a start with everything hidden.
#include "frame/Main.h"
#include "text/Codec.h"
#include "widgets/MessageSeam.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace
{
// The editor's captions a window may carry: ours, and Notepad's own two.
const char* const kCaptions[] = {"新建 文本文件.txt - 记事本", "无标题 - 记事本",
                                 "新建文本文档 - 记事本"};
} // namespace

void TFrm_Main::BuildDisguiseMenus()
{
    captionMenu = N7->addMenu(QStringLiteral("窗口标题"));
    captionMenu->setObjectName(QStringLiteral("captionMenu"));
    captionGroup_ = new QActionGroup(captionMenu);
    captionGroup_->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    for (const char* caption : kCaptions) {
        QAction* a = captionMenu->addAction(QString::fromUtf8(caption));
        a->setCheckable(true);
        a->setData(QString::fromUtf8(caption));
        captionGroup_->addAction(a);
    }
    captionGroup_->actions().first()->setChecked(true);
    connect(captionGroup_, &QActionGroup::triggered, this,
            [this](QAction* a) { Guard([this, a] { onCaptionChoice(a); }); });
    startHiddenAction = N7->addAction(QStringLiteral("启动时全部隐藏"));
    startHiddenAction->setObjectName(QStringLiteral("startHiddenAction"));
    startHiddenAction->setCheckable(true);
    connect(startHiddenAction, &QAction::triggered, this,
            [this] { Guard([this] { onStartHidden(); }); });
}

void TFrm_Main::LoadDisguiseSettings(const IniFile::Index& ini)
{
    const QString title = Codec::FromGbkKeeping(ini.Find("Disguise", "Title").value_or(""));
    MessageSeam::SetTitle(title.trimmed());
    const QString caption = Codec::FromGbkKeeping(ini.Find("Disguise", "Caption").value_or(""));
    SetCaption(caption.trimmed().isEmpty() ? QString::fromUtf8(kCaptions[0]) : caption.trimmed());
    startHidden_ = ini.Find("Disguise", "StartHidden").value_or("0").trimmed() == "1";
    startHiddenAction->setChecked(startHidden_);
}

void TFrm_Main::SetCaption(const QString& caption)
{
    // A caption of the user's own is ticked nowhere.
    for (QAction* a : captionGroup_->actions())
        a->setChecked(a->data().toString() == caption);
    // The editor's unsaved mark, which a new alert puts there, stays.
    const bool marked = windowTitle().startsWith(QLatin1Char('*'));
    setWindowTitle(marked ? QLatin1Char('*') + caption : caption);
}

void TFrm_Main::onCaptionChoice(QAction* chosen)
{
    QString before = windowTitle();
    if (before.startsWith(QLatin1Char('*'))) before.remove(0, 1);
    const QString caption = chosen->data().toString();
    try {
        WriteSetting("Disguise", "Caption", Codec::ToGbk(caption));
    } catch (...) {
        SetCaption(before); // the file still says so
        throw;
    }
    SetCaption(caption);
}

void TFrm_Main::onStartHidden()
{
    WriteTick(startHiddenAction, startHidden_, "Disguise", "StartHidden");
}
