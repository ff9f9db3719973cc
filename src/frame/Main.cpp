#include "Main.h"

#include "HotKeys.h"
#include "Icons.h"
#include "IniFile.h"
#include "MessageSeam.h"
#include "WindowFrame.h"
#include "chart/ImageBox.h"
#include "editor/DecoyText.h"
#include "editor/Help.h"
#include "portal/Adapters.h"
#include "portal/BuiltInAccess.h"
#include "portal/LiveSource.h"
#include "portal/Service.h"
#include "quote/NetPageEngine.h"
#include "text/Codec.h"
#include "tray/TrayIcon.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFontDialog>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QToolButton>

TFrm_Main* Frm_Main = nullptr;

namespace
{
QFont WindowFont()
{
    QFont f;
    f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("WenQuanYi Micro Hei"),
                   QStringLiteral("DejaVu Sans")});
    f.setPixelSize(11);
    return f;
}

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

TFrm_Main::TFrm_Main(const QString& exeDir, std::unique_ptr<PageEngine> engine)
    : exeDir_(exeDir), engine_(std::move(engine))
{
    access_ = new Portal::BuiltInAccess(this);
    if (!engine_) engine_ = std::make_unique<NetPageEngine>(access_);
    WebBrowser1 = engine_.get();
    BuildLayout();
    BuildMenus();
    // Sizes every control now, so the text area lays its text out once.
    centralWidget()->layout()->activate();
    Guard([this] { FormCreate(); });
    if (!defaultTextLoaded_) Memo1->setPlainText(Editor::DecoyText());
}

TFrm_Main::~TFrm_Main()
{
    if (!closed_) FormClose();
    delete HelpWindow.data(); // the application owns it; it goes with the program
    if (Frm_Main == this) Frm_Main = nullptr;
}

void TFrm_Main::Guard(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const EError& e) {
        MessageSeam::Show(e.Text());
    } catch (const std::exception& e) {
        MessageSeam::Show(QString::fromUtf8(e.what()));
    }
}

void TFrm_Main::BuildLayout()
{
    setWindowTitle(QStringLiteral("新建 文本文件.txt - 记事本"));
    setWindowIcon(Icons::AppIcon());
    if (QApplication::windowIcon().isNull()) // the tray icon shows the application's
        QApplication::setWindowIcon(windowIcon());
    setFont(WindowFont());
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
    // Keys reach the box itself or its edit field, depending on the platform.
    CB_Stock->installEventFilter(this);
    CB_Stock->lineEdit()->installEventFilter(this);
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
    QFont memoFont;
    // Fixedsys is a Windows face; the fallback is fixed-width with Chinese glyphs.
    memoFont.setFamilies({QStringLiteral("Fixedsys"), QStringLiteral("WenQuanYi Micro Hei Mono"),
                          QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("Monospace")});
    memoFont.setStyleHint(QFont::TypeWriter);
    memoFont.setPixelSize(27);
    Memo1->setFont(memoFont);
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

    connect(btn_Find, &QToolButton::clicked, this, [this] { Guard([this] { btn_FindClick(); }); });
    connect(btn_DayKLine, &QToolButton::clicked, this,
            [this] { Guard([this] { btn_DayKLineClick(); }); });
    connect(btn_ShowInfo, &QToolButton::clicked, this,
            [this] { Guard([this] { btn_ShowInfoClick(); }); });
    connect(SpeedButton2, &QToolButton::clicked, this,
            [this] { Guard([this] { SpeedButton2Click(); }); });
    connect(btn_big, &QToolButton::clicked, this, [this] { Guard([this] { btn_bigClick(); }); });
    connect(btn_small, &QToolButton::clicked, this,
            [this] { Guard([this] { btn_smallClick(); }); });
    connect(SpeedButton3, &QToolButton::clicked, this,
            [this] { Guard([this] { SpeedButton3Click(); }); });
    connect(btn_HideShow, &QToolButton::clicked, this,
            [this] { Guard([this] { btn_HideShowClick(); }); });
    connect(SpeedButton7, &QToolButton::clicked, this,
            [this] { Guard([this] { SpeedButton7Click(); }); });
    connect(SpeedButton8, &QToolButton::clicked, this,
            [this] { Guard([this] { SpeedButton8Click(); }); });
    connect(SpeedButton6, &QToolButton::clicked, this,
            [this] { Guard([this] { SpeedButton6Click(); }); });
    connect(SpeedButton4, &QToolButton::clicked, this,
            [this] { Guard([this] { SpeedButton4Click(); }); });
    connect(SpeedButton1, &QToolButton::clicked, this,
            [this] { Guard([this] { SpeedButton1Click(); }); });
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
        fontDialog_->setCurrentFont(WindowFont()); // then its own last font, each time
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
        if (handler)
            connect(a, &QAction::triggered, this,
                    [this, handler] { Guard([this, handler] { (this->*handler)(); }); });
    };
    auto radio = [&](QMenu* m, QAction*& a, const char* name, const char* caption,
                     void (TFrm_Main::*handler)(QObject*)) {
        a = m->addAction(QString::fromUtf8(caption));
        a->setObjectName(QLatin1String(name));
        a->setCheckable(true);
        QAction* self = a;
        // The shared handler sets the ticks itself; Qt's own toggle is undone.
        connect(a, &QAction::triggered, this, [this, handler, self] {
            Guard([this, handler, self] { (this->*handler)(self); });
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
    // Qt toggles a checkable item before triggered() is sent; the handlers
    // keep the ticks themselves, so the toggle is put back first.
    item(N2, N15, "N15", "自动换行", nullptr);
    N15->setCheckable(true);
    N15->setChecked(true);
    connect(N15, &QAction::triggered, this, [this] {
        N15->setChecked(!N15->isChecked());
        Guard([this] { N15Click(); });
    });
    item(N2, N16, "N16", "字体", &TFrm_Main::N16Click);
    menu(N3, "N3", "查看");
    item(N3, s1, "s1", "状态栏(&s)", nullptr);
    s1->setEnabled(false);
    menu(N7, "N7", "设置");
    item(N7, N_HideAll, "N_HideAll", "全部隐藏(&E)", &TFrm_Main::N_HideAllClick);
    item(N7, N17, "N17", "保存默认文本", &TFrm_Main::N17Click);
    item(N7, N19, "N19", "工具栏", nullptr);
    N19->setCheckable(true);
    N19->setChecked(true);
    connect(N19, &QAction::triggered, this, [this] {
        N19->setChecked(!N19->isChecked());
        Guard([this] { N19Click(); });
    });
    menu(N20, "N20", "初始比例", N7);
    radio(N20, N150, "N150", "150%", &TFrm_Main::N150Click);
    radio(N20, N120, "N120", "120%", &TFrm_Main::N150Click);
    radio(N20, N100, "N100", "100%", &TFrm_Main::N150Click);
    radio(N20, N80, "N80", "80%", &TFrm_Main::N150Click);
    radio(N20, N50, "N50", "50%", &TFrm_Main::N150Click);
    N100->setChecked(true);
    menu(N22, "N22", "图片颜色", N7);
    radio(N22, NSingle, "NSingle", "黑白色", &TFrm_Main::NColorClick);
    radio(N22, NColor, "NColor", "彩色", &TFrm_Main::NColorClick);
    NColor->setChecked(true);
    menu(N23, "N23", "图片透明度", N7);
    radio(N23, N_T100, "N_T100", "100%", &TFrm_Main::N_T100Click);
    radio(N23, N_T80, "N_T80", "80%", &TFrm_Main::N_T100Click);
    radio(N23, N_T50, "N_T50", "50%", &TFrm_Main::N_T100Click);
    radio(N23, N_T20, "N_T20", "20%", &TFrm_Main::N_T100Click);
    N_T100->setChecked(true);
    item(N7, N_ShowRight, "N_ShowRight", "显示导航栏", nullptr);
    N_ShowRight->setCheckable(true);
    N_ShowRight->setChecked(true);
    connect(N_ShowRight, &QAction::triggered, this, [this] {
        N_ShowRight->setChecked(!N_ShowRight->isChecked());
        Guard([this] { N_ShowRightClick(); });
    });
    menu(N4, "N4", "帮助");
    item(N4, N5, "N5", "帮助(&Help)", &TFrm_Main::N5Click);
    item(N4, N6, "N6", "关于", &TFrm_Main::N6Click);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    item(PopupMenu1, N14, "N14", "显示", &TFrm_Main::N14Click);
    item(PopupMenu1, N21, "N21", "退出", &TFrm_Main::N21Click);
}

void TFrm_Main::FormCreate()
{
    // 1. minimise handler: changeEvent() sends minimising to AppMinimize.
    // 2.
    InstallMemoDropHandler();
    // 3.
    TrayIcon = new TTrayIcon(this);
    TrayIcon->SetPopupMenu(PopupMenu1);
    TrayIcon->OnDblClick = [this](QObject*) { Guard([this] { TrayIconDoubleClick(); }); };
    TrayIcon->SetActive(true);
    // 4.
    PngImage = std::make_unique<QImage>();
    // 5.
    LoadSettings();
    // 6.
    TickSettingsMenus();
    // 7.
    hotKeys_ = HotKeys::Create(this, [this](int id) { Guard([this, id] { WMHotKey(id); }); });
    held_[0] = hotKeys_->Register(AtomF1, HotKeys::F1);
    held_[1] = hotKeys_->Register(AtomF2, HotKeys::F2);
    held_[2] = hotKeys_->Register(AtomF3, HotKeys::F3);
    InstallPopupHotKeys();
    // 8.
    LoadDefaultText();
}

void TFrm_Main::FormClose()
{
    if (closed_) return;
    closed_ = true;
    if (hotKeys_) {
        hotKeys_->Unregister(AtomF1);
        hotKeys_->Unregister(AtomF2);
        hotKeys_->Unregister(AtomF3);
        hotKeys_.reset();
    }
    PngImage.reset();
    // Leave the notification area now: the process may end before the
    // window is destroyed.
    if (TrayIcon) TrayIcon->SetActive(false);
}

void TFrm_Main::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (framePlaced_) return;
    framePlaced_ = true;
    WindowFrame::WhenKnown(this, [this](const QRect& frame) {
        const QSize extra = frame.size() - size();
        if (extra.isEmpty()) return; // no frame: the inside is the window
        resize(QSize(771, 515) - extra);
        move(212, 170);
    });
}

void TFrm_Main::closeEvent(QCloseEvent* event)
{
    // A dialog of ours that is open ends first (退出 from the tray can come
    // while one is), so that nothing waits on it once the window is gone.
    while (QWidget* modal = QApplication::activeModalWidget()) {
        if (modal == this || !modal->close()) break;
        if (QApplication::activeModalWidget() == modal) break;
    }
    Guard([this] { FormClose(); });
    event->accept();
    QApplication::quit();
}

void TFrm_Main::N9Click()
{
    close();
}
void TFrm_Main::SpeedButton4Click()
{
    close();
}
void TFrm_Main::N21Click()
{
    close();
}

QString TFrm_Main::IniPath() const
{
    return QDir(exeDir_).filePath(QStringLiteral("System.ini"));
}

void TFrm_Main::LoadSettings()
{
    const IniFile::Index ini(IniFile::ReadHead(IniPath()));
    const QByteArray codeList = ini.Find("Stock", "CodeList").value_or(QByteArray());
    ScaleText = ini.Find("Size", "Scale").value_or("1.0");
    MultiColor =
        Settings::ParseMultiColor(ini.Find("Color", "IsMultiColor").value_or(QByteArray()));
    TransText = ini.Find("Transparent", "TransValue").value_or("1.0");
    portal_ = Settings::ReadPortal(ini);
    contact_ = Settings::ReadContact(ini);
    UseBuiltInPortal(ini);

    const QString keep = CB_Stock->currentText();
    CB_Stock->clear();
    QStringList items;
    for (const QByteArray& item : Settings::SplitCodeList(codeList))
        items << Codec::FromGbkKeeping(item);
    CB_Stock->addItems(items);
    if (CB_Stock->count() > 0)
        CB_Stock->setCurrentIndex(CB_Stock->count() - 1);
    else
        CB_Stock->setEditText(keep);
}

void TFrm_Main::UseBuiltInPortal(const IniFile::Index& ini)
{
    access_->SetService(nullptr);
    portalService_.reset();
    portalSource_.reset();
    if (!portal_.pageHost.isEmpty()) return; // a portal of its own, over HTTP
    const Portal::SourceSettings sources = Portal::ReadSources(ini);
    if (sources.Demo())
        portalSource_ = std::make_unique<Portal::DemoSource>();
    else
        portalSource_ = std::make_unique<Portal::LiveSource>(sources);
    portalService_ = std::make_unique<Portal::Service>(*portalSource_);
    access_->SetService(portalService_.get());
    portal_.pageHost = portal_.intradayChartHost = portal_.klineChartHost = Portal::kBuiltInHost;
}

void TFrm_Main::TickSettingsMenus()
{
    NColor->setChecked(MultiColor);
    NSingle->setChecked(!MultiColor);
    QAction* scale[] = {N150, N120, N100, N80, N50};
    for (QAction* a : scale)
        a->setChecked(false);
    scale[Settings::ScaleItemIndex(ScaleText)]->setChecked(true);
    QAction* trans[] = {N_T100, N_T80, N_T50, N_T20};
    for (QAction* a : trans)
        a->setChecked(false);
    trans[Settings::TransItemIndex(TransText)]->setChecked(true);
}

void TFrm_Main::RecordCode(const QByteArray& code, const QByteArray& name)
{
    const QString item = Codec::FromGbkKeeping(Settings::HistoryItem(code, name));
    QStringList items;
    for (int i = 0; i < CB_Stock->count(); ++i)
        items << CB_Stock->itemText(i);
    bool changed = false;
    const QStringList next = Settings::RecordItem(items, item, &changed);
    if (!changed) return;
    // Changing the list must leave the selection and the edit text alone;
    // Qt moves both when items come and go.
    const QString text = CB_Stock->currentText();
    const int index = CB_Stock->currentIndex();
    if (next.size() == items.size()) CB_Stock->removeItem(0);
    CB_Stock->addItem(item);
    CB_Stock->setCurrentIndex(index < CB_Stock->count() ? index : -1);
    CB_Stock->setEditText(text);
    QList<QByteArray> bytes;
    for (const QString& s : next)
        bytes << Codec::ToGbkKeeping(s);
    WriteSetting("Stock", "CodeList", Settings::JoinCodeList(bytes));
}

void TFrm_Main::WriteSetting(const char* section, const char* key, const QByteArray& value)
{
    IniFile::WriteString(IniPath(), section, key, value);
}

bool TFrm_Main::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == CB_Stock || watched == CB_Stock->lineEdit()) &&
        event->type() == QEvent::KeyPress) {
        const auto* ke = static_cast<QKeyEvent*>(event);
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            Guard([this] { CB_StockKeyDown(13); });
            return true; // the combo box would otherwise add the text as an item
        }
    }
    if (watched == Memo1 || watched == Memo1->viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* de = static_cast<QDragMoveEvent*>(event);
            if (de->mimeData()->hasUrls()) {
                de->acceptProposedAction();
                return true;
            }
            break;
        }
        case QEvent::Drop: {
            auto* de = static_cast<QDropEvent*>(event);
            if (!de->mimeData()->hasUrls()) break;
            QStringList paths;
            for (const QUrl& u : de->mimeData()->urls())
                if (u.isLocalFile()) paths << u.toLocalFile();
            MemoDropFiles(paths);
            de->acceptProposedAction();
            return true;
        }
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
