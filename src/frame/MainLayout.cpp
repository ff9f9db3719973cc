// The window's controls at their designed places, and its menus.
#include "frame/Main.h"

#include "editor/LongLines.h"

#include "chart/ImageBox.h"
#include "frame/InfoPanel.h"
#include "tray/Icons.h"
#include "ui_MainForm.h"
#include "widgets/Fonts.h"

#include <QActionGroup>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QFrame>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QToolButton>

#include <span>
#include <tuple>
#include <utility>

namespace
{
// Paints the panel in the system window colour (clWindow).
void UseWindowColour(QWidget* w)
{
    // A child widget normally lets its parent's background show through, so without the auto fill
    // the Window colour set below would not be painted. The palette is copied, changed and set
    // back because palette() gives read-only access.
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    w->setPalette(pal);
}
} // namespace

void TFrm_Main::BuildLayout()
{
    // The controls, their names, captions and places come from the form.
    Ui::TFrm_Main form;
    // The window's font before its controls exist: each takes it as it is
    // made, rather than all of them again once they are there.
    setFont(Fonts::Window());
    form.setupUi(this);
    pnl_top = form.pnl_top;
    Label1 = form.Label1;
    CB_Stock = form.CB_Stock;
    btn_Find = form.btn_Find;
    btn_DayKLine = form.btn_DayKLine;
    pnl_Right = form.pnl_Right;
    btn_ShowInfo = form.btn_ShowInfo;
    SpeedButton2 = form.SpeedButton2;
    btn_big = form.btn_big;
    btn_small = form.btn_small;
    SpeedButton3 = form.SpeedButton3;
    btn_HideShow = form.btn_HideShow;
    SpeedButton7 = form.SpeedButton7;
    SpeedButton8 = form.SpeedButton8;
    SpeedButton6 = form.SpeedButton6;
    SpeedButton4 = form.SpeedButton4;
    Panel3 = form.Panel3;
    Pnl_Info = form.Pnl_Info;
    QLabel* const labels[] = {form.Lab0,  form.Lab1,  form.Lab2,  form.Lab3, form.Lab4,
                              form.Lab5,  form.Lab6,  form.Lab7,  form.Lab8, form.Lab9,
                              form.Lab10, form.Lab11, form.Lab12, form.Lab13};
    std::copy(std::begin(labels), std::end(labels), Lab);
    SpeedButton1 = form.SpeedButton1;
    Panel1 = form.Panel1;
    Memo1 = form.Memo1;
    Pnl_Image = form.Pnl_Image;
    Image1 = form.Image1;
    Panel2 = form.Panel2;
    WebBrowserView = form.WebBrowser1;

    // What a form cannot say: the icons, the fonts, the system colours.
    setWindowIcon(Icons::AppIcon());
    if (QApplication::windowIcon().isNull()) // the tray icon shows the application's
        QApplication::setWindowIcon(windowIcon());
    LongLines::KeepLinear(Memo1); // a line of a megabyte must not stop the window
    Memo1->setFont(Fonts::Text()); // the text comes once the window has its size
    // The watch list's note takes the text area's place while it is shown.
    WatchNote = new QPlainTextEdit(Panel1);
    WatchNote->setObjectName(QStringLiteral("WatchNote"));
    WatchNote->setFrameShape(QFrame::NoFrame);
    WatchNote->setReadOnly(true);
    // Never sideways: the note is laid out for its width, and what still
    // does not fit wraps.
    WatchNote->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    WatchNote->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    WatchNote->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    WatchNote->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    WatchNote->setFont(Memo1->font());
    WatchNote->hide();
    Panel1->layout()->addWidget(WatchNote);
    Label1->adjustSize(); // the label takes the size of its caption
    // The designed outer window, frame included, is 771 x 515 at 212,170.
    // Until the window manager says how wide its frame is, the inside takes
    // the whole size; the first show then takes the frame off once.
    move(212, 170);
    for (QWidget* panel : {pnl_top, pnl_Right, Pnl_Info, Pnl_Image})
        UseWindowColour(panel);
    const std::pair<QToolButton*, Icons::Glyph> glyphs[] = {
        {btn_ShowInfo, Icons::Glyph::Info},     {SpeedButton2, Icons::Glyph::HideBar},
        {btn_big, Icons::Glyph::Enlarge},       {btn_small, Icons::Glyph::Reduce},
        {SpeedButton3, Icons::Glyph::Refresh},  {btn_HideShow, Icons::Glyph::Picture},
        {SpeedButton7, Icons::Glyph::Shanghai}, {SpeedButton8, Icons::Glyph::Shenzhen},
        {SpeedButton6, Icons::Glyph::Mail},     {SpeedButton4, Icons::Glyph::Quit},
    };
    for (const auto& [button, glyph] : glyphs)
        button->setIcon(Icons::ButtonIcon(glyph));
    form.Pnl_Info->anchored = SpeedButton1;
    form.Pnl_Info->rightGap = 84 - 8 - 41;
    form.Pnl_Info->bottomGap = 6;
    Pnl_Image->raise(); // over the text

    using Handler = void (TFrm_Main::*)();
    const std::pair<QToolButton*, Handler> clicks[] = {
        {btn_Find, &TFrm_Main::btn_FindClick},
        {btn_DayKLine, &TFrm_Main::btn_DayKLineClick},
        {btn_ShowInfo, &TFrm_Main::btn_ShowInfoClick},
        {SpeedButton2, &TFrm_Main::SpeedButton2Click},
        {btn_big, &TFrm_Main::btn_bigClick},
        {btn_small, &TFrm_Main::btn_smallClick},
        {SpeedButton3, &TFrm_Main::SpeedButton3Click},
        {btn_HideShow, &TFrm_Main::btn_HideShowClick},
        {SpeedButton7, &TFrm_Main::SpeedButton7Click},
        {SpeedButton8, &TFrm_Main::SpeedButton8Click},
        {SpeedButton6, &TFrm_Main::SpeedButton6Click},
        {SpeedButton4, &TFrm_Main::SpeedButton4Click},
        {SpeedButton1, &TFrm_Main::SpeedButton1Click},
    };
    for (const auto& click : clicks) {
        const Handler handler = click.second; // a plain copy: clang 14 captures no bindings
        connect(click.first, &QToolButton::clicked, this,
                [this, handler] { Guard([this, handler] { (this->*handler)(); }); });
    }
    connect(Image1, &TImageBox::clicked, this, [this] { Guard([this] { Image1Click(); }); });
}

QFileDialog* TFrm_Main::OpenDialog1()
{
    if (!openDialog_) {
        openDialog_ = new QFileDialog(this);
        openDialog_->setObjectName(QStringLiteral("OpenDialog1"));
        openDialog_->setFileMode(QFileDialog::AnyFile);
        openDialog_->setAcceptMode(QFileDialog::AcceptOpen);
        openDialog_->setWindowModality(Qt::WindowModal);
        // Qt's own dialog: a desktop's native one cannot be taken off the
        // screen by the hide key and brought back as it was.
        openDialog_->setOption(QFileDialog::DontUseNativeDialog);
    }
    return openDialog_;
}

QFileDialog* TFrm_Main::SaveDialog1()
{
    if (!saveDialog_) {
        saveDialog_ = new QFileDialog(this);
        saveDialog_->setObjectName(QStringLiteral("SaveDialog1"));
        saveDialog_->setAcceptMode(QFileDialog::AcceptSave);
        saveDialog_->setOption(QFileDialog::DontConfirmOverwrite);
        saveDialog_->setWindowModality(Qt::WindowModal);
        saveDialog_->setOption(QFileDialog::DontUseNativeDialog);
    }
    return saveDialog_;
}

QFontDialog* TFrm_Main::FontDialog1()
{
    if (!fontDialog_) {
        fontDialog_ = new QFontDialog(this);
        fontDialog_->setObjectName(QStringLiteral("FontDialog1"));
        fontDialog_->setWindowModality(Qt::WindowModal);
        fontDialog_->setOption(QFontDialog::DontUseNativeDialog);
        fontDialog_->setCurrentFont(Fonts::Window()); // then its own last font, each time
    }
    return fontDialog_;
}

void TFrm_Main::BuildMenus()
{
    QMenuBar* bar = menuBar();
    auto menu = [&](QMenu*& m, const char* name, const char* caption, QMenu* parent = nullptr) {
        m = parent ? parent->addMenu(QString::fromUtf8(caption))
                   : bar->addMenu(QString::fromUtf8(caption));
        m->setObjectName(QLatin1String(name));
    };
    auto item = [&](QMenu* m, QAction*& a, const char* name, const char* caption,
                    void (TFrm_Main::*handler)()) {
        a = m->addAction(QString::fromUtf8(caption));
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this,
                [this, handler] { Guard([this, handler] { (this->*handler)(); }); });
    };
    // An item of the edit menu that is the text area's own command.
    auto edit = [&](QAction*& a, const char* name, const char* caption,
                    void (QPlainTextEdit::*slot)()) {
        a = N1->addAction(QString::fromUtf8(caption));
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this,
                [this, slot] { ((WatchShown() ? WatchNote : Memo1)->*slot)(); });
    };
    // A ticked item: Qt toggles it before triggered(); the handler reads it.
    auto tick = [&](QMenu* m, QAction*& a, const char* name, const char* caption,
                    void (TFrm_Main::*handler)()) {
        item(m, a, name, caption, handler);
        a->setCheckable(true);
        a->setChecked(true);
    };
    // One exclusive group per table of choices; each item carries its value.
    auto choices = [&](QMenu* m, QActionGroup*& group, std::span<const Settings::Choice> table,
                       std::initializer_list<QAction**> items,
                       void (TFrm_Main::*handler)(QObject*)) {
        group = new QActionGroup(m);
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
        auto slot = items.begin();
        for (const Settings::Choice& c : table) {
            QAction* a = m->addAction(QString::fromUtf8(c.caption));
            a->setObjectName(QLatin1String(c.item));
            a->setCheckable(true);
            a->setData(QByteArray(c.value));
            group->addAction(a);
            **slot++ = a;
        }
        connect(group, &QActionGroup::triggered, this, [this, handler](QAction* a) {
            Guard([this, handler, a] { (this->*handler)(a); });
        });
    };

    menu(aaaaaaaaaaaa1, "aaaaaaaaaaaa1", "文件");
    item(aaaaaaaaaaaa1, aaa1, "aaa1", "打开", &TFrm_Main::aaa1Click);
    item(aaaaaaaaaaaa1, ccc1, "ccc1", "保存", &TFrm_Main::ccc1Click);
    item(aaaaaaaaaaaa1, N9, "N9", "退出", &TFrm_Main::N9Click);
    menu(N1, "N1", "编辑");
    edit(N12, "N12", "剪切", &QPlainTextEdit::cut);
    edit(N10, "N10", "复制", &QPlainTextEdit::copy);
    edit(N11, "N11", "粘贴", &QPlainTextEdit::paste);
    item(N1, N13, "N13", "删除", &TFrm_Main::N13Click);
    edit(N18, "N18", "全选", &QPlainTextEdit::selectAll);
    menu(N2, "N2", "格式");
    tick(N2, N15, "N15", "自动换行", &TFrm_Main::N15Click);
    item(N2, N16, "N16", "字体", &TFrm_Main::N16Click);
    menu(N3, "N3", "查看");
    s1 = N3->addAction(QStringLiteral("状态栏(&s)"));
    s1->setObjectName(QStringLiteral("s1"));
    s1->setEnabled(false);
    menu(N7, "N7", "设置");
    item(N7, N_HideAll, "N_HideAll", "全部隐藏(&E)", &TFrm_Main::N_HideAllClick);
    item(N7, N17, "N17", "保存默认文本", &TFrm_Main::N17Click);
    tick(N7, N19, "N19", "工具栏", &TFrm_Main::N19Click);
    menu(N20, "N20", "初始比例", N7);
    choices(N20, scaleGroup_, Settings::kScaleChoices, {&N150, &N120, &N100, &N80, &N50},
            &TFrm_Main::N150Click);
    menu(N22, "N22", "图片颜色", N7);
    choices(N22, colourGroup_, Settings::kColourChoices, {&NSingle, &NColor},
            &TFrm_Main::NColorClick);
    menu(N23, "N23", "图片透明度", N7);
    choices(N23, transGroup_, Settings::kTransChoices, {&N_T100, &N_T80, &N_T50, &N_T20},
            &TFrm_Main::N_T100Click);
    TickChartMenus();
    tick(N7, N_ShowRight, "N_ShowRight", "显示导航栏", &TFrm_Main::N_ShowRightClick);
    menu(refreshMenu, "refreshMenu", "自动刷新", N7);
    choices(refreshMenu, refreshGroup_, Settings::kRefreshChoices,
            {&refreshOffAction, &refresh5Action, &refresh15Action, &refresh60Action},
            &TFrm_Main::onRefreshChoice);
    refreshOffAction->setChecked(true);
    tick(N7, officeModeAction, "officeModeAction", "办公模式", &TFrm_Main::onOfficeMode);
    officeModeAction->setChecked(false);
    item(N7, alertsAction, "alertsAction", "价格提醒…", &TFrm_Main::onAlertsDialog);
    alertsAction->setToolTip(QStringLiteral("提醒会在交易时段每分钟查询一次"));
    item(N7, watchListAction, "watchListAction", "自选股…", &TFrm_Main::onWatchList);
    tick(N7, watchNoteAction, "watchNoteAction", "显示自选", &TFrm_Main::onWatchNote);
    watchNoteAction->setChecked(false);
    // A key of this window only: other programs keep their F4.
    watchNoteAction->setShortcut(QKeySequence(Qt::Key_F4));
    watchNoteAction->setShortcutContext(Qt::WindowShortcut);
    watchNoteAction->setAutoRepeat(false); // a key held down switches once
    menu(watchSortMenu, "watchSortMenu", "自选排序", N7);
    watchSortGroup_ = new QActionGroup(watchSortMenu);
    for (const auto& [name, caption, value] :
         {std::tuple{"watchSortOrder", "自选顺序", "order"},
          std::tuple{"watchSortChange", "按涨跌幅", "change"},
          std::tuple{"watchSortToday", "按今日盈亏", "today"}}) {
        QAction* a = watchSortMenu->addAction(QString::fromUtf8(caption));
        a->setObjectName(QLatin1String(name));
        a->setCheckable(true);
        a->setData(QByteArray(value));
        a->setChecked(QByteArray(value) == "order");
        watchSortGroup_->addAction(a);
    }
    connect(watchSortGroup_, &QActionGroup::triggered, this,
            [this](QAction* a) { Guard([this, a] { onWatchSort(a); }); });
    tick(N7, watchTrayAction, "watchTrayAction", "托盘显示自选", &TFrm_Main::onWatchTray);
    watchTrayAction->setChecked(false);
    tick(N7, watchTrayAllAction, "watchTrayAllAction", "托盘显示全部分组",
         &TFrm_Main::onWatchTrayAll);
    watchTrayAllAction->setChecked(false);
    item(N7, hotKeysAction, "hotKeysAction", "热键…", &TFrm_Main::onHotKeysDialog);
    BuildDisguiseMenus();
    N7->setToolTipsVisible(true);
    menu(N4, "N4", "帮助");
    item(N4, N5, "N5", "帮助(&Help)", &TFrm_Main::N5Click);
    item(N4, N6, "N6", "关于", &TFrm_Main::N6Click);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    item(PopupMenu1, N14, "N14", "显示", &TFrm_Main::N14Click);
    item(PopupMenu1, N21, "N21", "退出", &TFrm_Main::N21Click);
}
