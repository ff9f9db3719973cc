// The window's controls at their designed places, and its menus.
#include "frame/Main.h"

#include "chart/ImageBox.h"
#include "frame/Fonts.h"
#include "tray/Icons.h"

#include <QActionGroup>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QFrame>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QToolButton>

#include <span>
#include <utility>

namespace
{
// Paints the panel in the system window colour (clWindow).
void UseWindowColour(QWidget* w)
{
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    w->setPalette(pal);
}

QFrame* MakePanel(QWidget* parent, const char* name, bool windowColour)
{
    auto* p = new QFrame(parent);
    p->setObjectName(QLatin1String(name));
    if (windowColour) UseWindowColour(p);
    return p;
}

QToolButton* MakeButton(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoRaise(true); // flat until the mouse is over it
    b->setText(text);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// Bevelled panel that keeps its bottom-right anchored child in place.
class InfoPanel : public QFrame
{
public:
    using QFrame::QFrame;
    QWidget* anchored = nullptr;
    int rightGap = 0, bottomGap = 0;

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QFrame::resizeEvent(e);
        if (anchored)
            anchored->move(width() - rightGap - anchored->width(),
                           height() - bottomGap - anchored->height());
    }
};
} // namespace

void TFrm_Main::BuildLayout()
{
    setWindowTitle(QStringLiteral("新建 文本文件.txt - 记事本"));
    setWindowIcon(Icons::AppIcon());
    if (QApplication::windowIcon().isNull()) // the tray icon shows the application's
        QApplication::setWindowIcon(windowIcon());
    setFont(Fonts::Window());
    // The designed outer window, frame included, is 771 x 515 at 212,170.
    // Until the window manager says how wide its frame is, the inside takes
    // the whole size; the first show then takes the frame off once.
    move(212, 170);
    resize(771, 515);

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("client"));
    setCentralWidget(central);
    auto* v = new QVBoxLayout(central);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    auto* top = MakePanel(central, "pnl_top", true);
    top->setFrameShape(QFrame::Panel);
    top->setFrameShadow(QFrame::Sunken);
    top->setFixedHeight(29);
    pnl_top = top;
    v->addWidget(pnl_top);
    Label1 = new QLabel(QStringLiteral("Code："), pnl_top);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(8, 8);
    CB_Stock = new QComboBox(pnl_top);
    CB_Stock->setObjectName(QStringLiteral("CB_Stock"));
    CB_Stock->setEditable(true);
    CB_Stock->setInsertPolicy(QComboBox::NoInsert);
    CB_Stock->setGeometry(75, 5, 151, 21);
    CB_Stock->setEditText(QStringLiteral("601939"));
    btn_Find = MakeButton(pnl_top, "btn_Find", QStringLiteral("时分图"));
    btn_Find->setGeometry(231, 3, 41, 25);
    btn_DayKLine = MakeButton(pnl_top, "btn_DayKLine", QStringLiteral("日K线"));
    btn_DayKLine->setGeometry(281, 4, 47, 24);

    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    v->addLayout(row, 1);

    Panel3 = MakePanel(central, "Panel3", false);
    row->addWidget(Panel3, 1);
    pnl_Right = MakePanel(central, "pnl_Right", true);
    pnl_Right->setFixedWidth(24);
    row->addWidget(pnl_Right);

    struct Bar {
        QToolButton** button;
        const char* name;
        int top;
        const char* hint;
        Icons::Glyph glyph;
    };
    const Bar bar[] = {
        {&btn_ShowInfo, "btn_ShowInfo", 0, "隐藏股票信息", Icons::Glyph::Info},
        {&SpeedButton2, "SpeedButton2", 26, "隐藏导航栏", Icons::Glyph::HideBar},
        {&btn_big, "btn_big", 52, "放大", Icons::Glyph::Enlarge},
        {&btn_small, "btn_small", 78, "缩小", Icons::Glyph::Reduce},
        {&SpeedButton3, "SpeedButton3", 104, "刷新", Icons::Glyph::Refresh},
        {&btn_HideShow, "btn_HideShow", 131, "显示图片", Icons::Glyph::Picture},
        {&SpeedButton7, "SpeedButton7", 157, "沪市指数", Icons::Glyph::Shanghai},
        {&SpeedButton8, "SpeedButton8", 183, "深市指数", Icons::Glyph::Shenzhen},
        {&SpeedButton6, "SpeedButton6", 209, "广告合作", Icons::Glyph::Mail},
        {&SpeedButton4, "SpeedButton4", 236, "退出软件", Icons::Glyph::Quit},
    };
    for (const Bar& b : bar) {
        QToolButton* btn = MakeButton(pnl_Right, b.name, QString());
        btn->setGeometry(0, b.top, 20, 20);
        btn->setIcon(Icons::ButtonIcon(b.glyph));
        btn->setIconSize(QSize(16, 16));
        btn->setToolTip(QString::fromUtf8(b.hint));
        *b.button = btn;
    }

    auto* inner = new QHBoxLayout(Panel3);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    auto* info = new InfoPanel(Panel3);
    info->setObjectName(QStringLiteral("Pnl_Info"));
    UseWindowColour(info);
    info->setFixedWidth(84);
    Pnl_Info = info;
    inner->addWidget(Pnl_Info);
    static const int tops[14] = {4, 24, 44, 64, 84, 104, 124, 144, 164, 184, 204, 224, 244, 265};
    for (int i = 0; i < 14; ++i) {
        Lab[i] = new QLabel(Pnl_Info);
        Lab[i]->setObjectName(QStringLiteral("Lab%1").arg(i));
        Lab[i]->setGeometry(3, tops[i], 81, 13);
        Lab[i]->setTextFormat(Qt::PlainText);
    }
    SpeedButton1 = MakeButton(Pnl_Info, "SpeedButton1", QStringLiteral("隐藏"));
    SpeedButton1->setGeometry(8, 400, 41, 22);
    info->anchored = SpeedButton1;
    info->rightGap = 84 - 8 - 41;
    info->bottomGap = 6;

    Panel1 = MakePanel(Panel3, "Panel1", false);
    inner->addWidget(Panel1, 1);
    auto* memoLayout = new QVBoxLayout(Panel1);
    memoLayout->setContentsMargins(0, 0, 0, 0);
    Memo1 = new QPlainTextEdit(Panel1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setFont(Fonts::Text());
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memoLayout->addWidget(Memo1); // the text comes once the window has its size

    Pnl_Image = MakePanel(Panel1, "Pnl_Image", true);
    Pnl_Image->setGeometry(5, 88, 436, 161);
    Image1 = new TImageBox(Pnl_Image);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 1152, 864);
    Pnl_Image->hide();
    Pnl_Image->raise();

    Panel2 = MakePanel(Panel1, "Panel2", false);
    Panel2->setGeometry(312, 2000, 393, 137);
    WebBrowserView = new QWidget(Panel2);
    WebBrowserView->setObjectName(QStringLiteral("WebBrowser1"));
    WebBrowserView->setGeometry(0, 8, 300, 150);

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
    }
    return saveDialog_;
}

QFontDialog* TFrm_Main::FontDialog1()
{
    if (!fontDialog_) {
        fontDialog_ = new QFontDialog(this);
        fontDialog_->setObjectName(QStringLiteral("FontDialog1"));
        fontDialog_->setWindowModality(Qt::WindowModal);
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
    item(N1, N12, "N12", "剪切", &TFrm_Main::N12Click);
    item(N1, N10, "N10", "复制", &TFrm_Main::N10Click);
    item(N1, N11, "N11", "粘贴", &TFrm_Main::N11Click);
    item(N1, N13, "N13", "删除", &TFrm_Main::N13Click);
    item(N1, N18, "N18", "全选", &TFrm_Main::N18Click);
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
    menu(N_Refresh, "N_Refresh", "自动刷新", N7);
    choices(N_Refresh, refreshGroup_, Settings::kRefreshChoices, {&N_R0, &N_R5, &N_R15, &N_R60},
            &TFrm_Main::N_R0Click);
    N_R0->setChecked(true);
    menu(N4, "N4", "帮助");
    item(N4, N5, "N5", "帮助(&Help)", &TFrm_Main::N5Click);
    item(N4, N6, "N6", "关于", &TFrm_Main::N6Click);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    item(PopupMenu1, N14, "N14", "显示", &TFrm_Main::N14Click);
    item(PopupMenu1, N21, "N21", "退出", &TFrm_Main::N21Click);
}
