/*
 * Drives the real main window, TFrm_Main, against a temporary folder and checks its layout, menus,
 * hot keys, settings, history, hiding and closing. A test that needs a System.ini writes it before
 * it constructs the window, because the window takes up its settings in the constructor. It then
 * triggers actions, clicks buttons or calls handlers directly, and compares the window's public
 * widgets and the bytes left on disk with fixed expectations. Message boxes are caught as texts,
 * so a failed write can be checked as exactly one message.
 */
#include "Files.h"
#include "Messages.h"
#include "ReadOnly.h"
#include "Slack.h"
#include "Warnings.h"
#include "chart/ImageBox.h"
#include "frame/Main.h"
#include "settings/IniFile.h"
#include "text/Codec.h"
#include "widgets/MessageSeam.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace
{

// The drop-down entries in order, empty ones included. The edit text is no part of it, so a test
// can check the list and the text in the box separately.
QStringList Items(QComboBox* cb)
{
    QStringList l;
    for (int i = 0; i < cb->count(); ++i)
        l << cb->itemText(i);
    return l;
}
} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data fills
// the rows for the slot of the same name, which then runs once per row. Tests declare the folder
// before the window: locals die in reverse order, so the window is gone before the folder is
// removed.
class TstMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other slots, so a wrong platform is found before a window
    // is made.
    void initTestCase()
    {
        // disguiseSettings expects this name back from MessageSeam::Title() once the title there
        // has been reset.
        QApplication::setApplicationName(QStringLiteral("Penwicket"));
        // The platform the runner meant (wine drops QT_ variables on their
        // way: the runner says which it set, under a name that gets through).
        const QString want = qEnvironmentVariable("PENWICKET_WANT_PLATFORM");
        // With the variable unset the check is skipped, so a run by hand accepts whichever
        // platform Qt picked.
        if (!want.isEmpty()) QCOMPARE(QGuiApplication::platformName(), want);
    }

    // [HotKeys]: each action's key in Qt's portable text, the defaults
    // without it; what cannot be a key leaves that action without one and
    // is told once on standard error. Expected keys as the text Qt writes.
    void hotKeysSection_data()
    {
        // A row must stream its values in the order and with the types of these columns, and
        // hotKeysSection fetches them by the same names. A line names only the actions it changes;
        // the others keep F1, F2 or F3.
        QTest::addColumn<QStringList>("lines"); // the section's lines
        QTest::addColumn<QStringList>("keys");  // Hide, Picture, Quit
        // Whole lines in the order they are told, because the test compares the two lists entry by
        // entry.
        QTest::addColumn<QStringList>("warnings");
        // A clash is also told in a box once the window is up.
        QTest::addColumn<QString>("told");
        // Each row with a clash fills %1 with its own sentence. An empty "told" means that no box
        // may come up: a value that is no key at all is told on standard error only.
        const QString clash = QStringLiteral("System.ini 的 [HotKeys] 里键有冲突：\n%1\n"
                                             "在“设置 → 热键…”里可以换一个。");
        QTest::newRow("no section")
            << QStringList() << QStringList{"F1", "F2", "F3"} << QStringList()
            << QString();
        QTest::newRow("chosen keys")
            << QStringList{"Hide=Ctrl+Alt+H", "Picture=F9", "Quit=Meta+Shift+2"}
            << QStringList{"Ctrl+Alt+H", "F9", "Meta+Shift+2"} << QStringList()
            << QString();
        // Blanks around the value and its letter case do not count: " ctrl+alt+h " comes back as
        // Ctrl+Alt+H.
        QTest::newRow("lower case and blanks")
            << QStringList{"Hide= ctrl+alt+h "} << QStringList{"Ctrl+Alt+H", "F2", "F3"}
            << QStringList()
            << QString();
        // An empty value is a choice and differs from a missing line: Hide and Quit end without a
        // key and without a warning, while Picture, which has no line, keeps F2.
        QTest::newRow("empty: no key")
            << QStringList{"Hide=", "Quit="} << QStringList{"", "F2", ""} << QStringList()
            << QString();
        QTest::newRow("not a key")
            << QStringList{"Hide=Ctrl+Alt+Foo"} << QStringList{"", "F2", "F3"}
            << QStringList{"penwicket: [HotKeys] Hide=Ctrl+Alt+Foo: not a key; Hide has no key"}
            << QString();
        QTest::newRow("two keys")
            << QStringList{"Picture=Ctrl+A, Ctrl+B"} << QStringList{"F1", "", "F3"}
            << QStringList{"penwicket: [HotKeys] Picture=Ctrl+A, Ctrl+B: a sequence of 2 keys; "
                           "a hot key is one; Picture has no key"}
            << QString();
        QTest::newRow("a modifier alone")
            << QStringList{"Quit=Ctrl"} << QStringList{"F1", "F2", ""}
            << QStringList{"penwicket: [HotKeys] Quit=Ctrl: not a key; Quit has no key"}
            << QString();
        // Hide comes before Quit, so it keeps the key and Quit loses it. The keys are compared,
        // not their text: f9 clashes with F9, though the warning quotes the value as it was
        // written.
        QTest::newRow("the same key twice")
            << QStringList{"Hide=F9", "Quit=f9"} << QStringList{"F9", "F2", ""}
            << QStringList{
                   "penwicket: [HotKeys] Quit=f9: already the key of Hide; Quit has no key"}
            << clash.arg("“F9”已是“全部隐藏/显示”的热键，“退出程序”没有热键。");
        // Keys that type are no hot keys alone or with Shift; with Ctrl, Alt
        // or the logo key they are, and keys that type nothing stand alone.
        QTest::newRow("keys that type")
            << QStringList{"Hide=H", "Picture=Shift+1", "Quit=Space"} << QStringList{"", "", ""}
            << QStringList{"penwicket: [HotKeys] Hide=H: a key that types; hold Ctrl, Alt or the "
                           "logo key with it; Hide has no key",
                           "penwicket: [HotKeys] Picture=Shift+1: a key that types; hold Ctrl, "
                           "Alt or the logo key with it; Picture has no key",
                           "penwicket: [HotKeys] Quit=Space: a key that types; hold Ctrl, Alt or "
                           "the logo key with it; Quit has no key"}
            << QString();
        QTest::newRow("Return, Tab, Backspace")
            << QStringList{"Hide=Return", "Picture=Tab", "Quit=Backspace"}
            << QStringList{"", "", ""}
            << QStringList{"penwicket: [HotKeys] Hide=Return: a key that types; hold Ctrl, Alt "
                           "or the logo key with it; Hide has no key",
                           "penwicket: [HotKeys] Picture=Tab: a key that types; hold Ctrl, Alt or "
                           "the logo key with it; Picture has no key",
                           "penwicket: [HotKeys] Quit=Backspace: a key that types; hold Ctrl, Alt "
                           "or the logo key with it; Quit has no key"}
            << QString();
        QTest::newRow("with Ctrl, Alt or the logo key they may")
            << QStringList{"Hide=Ctrl+H", "Picture=Alt+Space", "Quit=Meta+Return"}
            << QStringList{"Ctrl+H", "Alt+Space", "Meta+Return"} << QStringList()
            << QString();
        QTest::newRow("keys that type nothing stand alone")
            << QStringList{"Hide=Pause", "Picture=ScrollLock", "Quit=F35"}
            << QStringList{"Pause", "ScrollLock", "F35"} << QStringList()
            << QString();
        QTest::newRow("a long or binary value is cut and shown printable")
            << QStringList{"Hide=" + QString(100, u'x'), QStringLiteral("Quit=a\x01\u00e9b")}
            << QStringList{"", "F2", ""}
            << QStringList{"penwicket: [HotKeys] Hide=" + QString(40, u'x') +
                               "...: not a key; Hide has no key",
                           "penwicket: [HotKeys] Quit=a???b: not a key; Quit has no key"}
            << QString();
        // Picture has no line of its own, so there is no value to quote and the warning names its
        // default instead. It is left without a key rather than sharing F2 or moving to another.
        QTest::newRow("a later action's default")
            << QStringList{"Hide=F2"} << QStringList{"F2", "", "F3"}
            << QStringList{"penwicket: [HotKeys] Picture: its default F2 is already the key of "
                           "Hide; Picture has no key"}
            << clash.arg("“F2”已是“全部隐藏/显示”的热键，“隐藏/显示图片”没有热键。");
        // No action of [HotKeys] holds F4, but it is the shortcut of watchNoteAction, which
        // menusAsDesigned checks, so it is refused like a key already taken.
        QTest::newRow("F4, the watch list's key in the window")
            << QStringList{"Quit=F4"} << QStringList{"F1", "F2", ""}
            << QStringList{"penwicket: [HotKeys] Quit=F4: F4 shows the watch list in the window; "
                           "Quit has no key"}
            << clash.arg("“F4”是窗口里“显示自选”的键，“退出程序”没有热键。");
        // A default counts as taken even without a line in the file: Hide never mentions F1, yet
        // the F1 chosen for Quit is refused because Hide comes first.
        QTest::newRow("another action's default")
            << QStringList{"Quit=F1"} << QStringList{"F1", "F2", ""}
            << QStringList{
                   "penwicket: [HotKeys] Quit=F1: already the key of Hide; Quit has no key"}
            << clash.arg("“F1”已是“全部隐藏/显示”的热键，“退出程序”没有热键。");
    }
    // Runs one row: writes the section, starts a window on it, then compares the keys in force,
    // the boxes shown, the warnings told and the file itself.
    void hotKeysSection()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, warnings);
        QFETCH(QString, told);
        QTemporaryDir dir;
        const QString ini = dir.filePath("System.ini");
        // The row without lines makes no file at all, so it covers a missing System.ini as well as
        // a missing section.
        if (!lines.isEmpty()) {
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[HotKeys]\r\n" + lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
        }
        const QByteArray before = IniFile::ReadHead(ini);
        // Set up before the window is made, so that it also catches what the constructor tells
        // while it reads the keys.
        Warnings caught;
        {
            // The window lives only in this block, so the checks after it also cover what its
            // destruction might tell or write.
            TFrm_Main w(dir.path());
            QStringList got;
            // The ids stand for the actions in the order of the "keys" column, Hide, Picture,
            // Quit, whichever key each has now. The two characters removed are invisible marks for
            // text direction, which would make equal keys compare as different.
            for (int id : {AtomF1, AtomF2, AtomF3})
                got << QKeySequence(w.HotKeyOf(id))
                           .toString(QKeySequence::PortableText)
                           .remove(QStringLiteral("\u2068"))
                           .remove(QStringLiteral("\u2069"));
            // An action without a key reports Qt::Key_unknown. Its entry is cleared to match the
            // empty string that the rows use for no key.
            if (w.HotKeyOf(AtomF1).key() == Qt::Key_unknown) got[0].clear();
            if (w.HotKeyOf(AtomF2).key() == Qt::Key_unknown) got[1].clear();
            if (w.HotKeyOf(AtomF3).key() == Qt::Key_unknown) got[2].clear();
            QCOMPARE(got, keys);
            QStringList boxes;
            // Set after the constructor, because the box comes only once the event loop runs,
            // which the wait below lets it do. The old hook goes back before the comparison: a
            // failing QCOMPARE leaves the function at once, and the hook would then refer to a
            // list that no longer exists.
            const MessageSeam::Hook was =
                MessageSeam::SetHook([&boxes](const QString& text) { boxes << text; });
            QTest::qWait(50);
            MessageSeam::SetHook(was);
            QCOMPARE(boxes, told.isEmpty() ? QStringList() : QStringList{told});
        }
        // Only lines about this section are compared, so a warning from elsewhere does not fail
        // the row.
        QCOMPARE(caught.lines.filter(QStringLiteral("[HotKeys]")), warnings);
        QCOMPARE(IniFile::ReadHead(ini), before); // never written
    }

    // Checks a window without a settings file. Texts and fixed sizes are read straight after the
    // constructor, but the places of buttons and labels only after show(), when the layouts have
    // done their work.
    void layoutAsDesigned()
    {
        QTemporaryDir dir;
        TFrm_Main w(dir.path());
        QCOMPARE(w.windowTitle(), QStringLiteral("新建 文本文件.txt - 记事本"));
        QCOMPARE(w.pos(), QPoint(212, 170));
        QCOMPARE(w.CB_Stock->currentText(), QStringLiteral("601939"));
        // The code in the box is only its edit text: the history starts empty and the default is
        // no entry of it.
        QCOMPARE(w.CB_Stock->count(), 0);
        QVERIFY(w.Pnl_Image->isHidden());
        QCOMPARE(w.Image1->size(), QSize(1152, 864));
        QCOMPARE(w.Pnl_Info->width(), 84);
        QCOMPARE(w.pnl_top->height(), 29);
        QCOMPARE(w.Label1->text(), QStringLiteral("Code："));
        QCOMPARE(w.btn_Find->text(), QStringLiteral("时分图"));
        QCOMPARE(w.btn_DayKLine->text(), QStringLiteral("日K线"));
        const QStringList hints{"隐藏股票信息", "隐藏导航栏", "放大",     "缩小",     "刷新",
                                "显示图片",     "沪市指数",   "深市指数", "广告合作", "退出软件"};
        w.show(); // laid out at the designed size
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // In the same order as the hints above, since the loop pairs them by index. A button moved
        // in the bar has to move in both lists.
        QToolButton* bar[] = {w.btn_ShowInfo, w.SpeedButton2, w.btn_big,      w.btn_small,
                              w.SpeedButton3, w.btn_HideShow, w.SpeedButton7, w.SpeedButton8,
                              w.SpeedButton6, w.SpeedButton4};
        for (int i = 0; i < 10; ++i) {
            QCOMPARE(bar[i]->toolTip(), hints[i]);
            QVERIFY(!bar[i]->icon().isNull());
            // Top to bottom inside the bar, none over another.
            QVERIFY(w.pnl_Right->rect().contains(bar[i]->geometry()));
            if (i > 0) QVERIFY(bar[i]->y() >= bar[i - 1]->geometry().bottom());
        }
        // The fourteen figures in order down the column, each readable whole.
        for (int i = 0; i < 14; ++i) {
            QVERIFY(w.Lab[i]->text().isEmpty());
            // One pixel less than the font's full height is accepted.
            QVERIFY(w.Lab[i]->height() >= w.Lab[i]->fontMetrics().height() - 1);
            QVERIFY(w.Pnl_Info->rect().contains(w.Lab[i]->geometry()));
            // QRect::bottom() is y + height - 1, so a label right under one of 14 pixels at y 0
            // starts at 14, which is more than 13, and passes. One shared row of pixels would
            // fail.
            if (i > 0) QVERIFY(w.Lab[i]->y() > w.Lab[i - 1]->geometry().bottom());
        }
        QVERIFY(w.Memo1->toPlainText().startsWith(QStringLiteral("{ 驱动器 }")));
        // Counts the pieces between line ends, so 36 means 35 line ends; one more at the end of
        // the text would add an empty piece and fail.
        QCOMPARE(w.Memo1->toPlainText().split('\n').size(), 36);
        QVERIFY(w.windowIcon().availableSizes().contains(QSize(48, 48)));
        QVERIFY(w.windowIcon().availableSizes().contains(QSize(16, 16)));
    }

    // The volume's label holds the widest figure the portal writes; seven
    // digits, as the page once gave a bank's day, would not fit.
    void volumeLabelHoldsBigVolumes()
    {
        QTemporaryDir dir;
        TFrm_Main w(dir.path());
        const QFontMetrics fm(w.Lab[4]->font());
        // The width from the label's left edge to the right edge of the column, which is what can
        // be seen, and not the label's own width.
        const int room = w.Pnl_Info->width() - w.Lab[4]->x();
        for (const char* v : {"999999", "999.9万", "9999万", "99.99亿"}) {
            const QString text = QStringLiteral("成交:%1(手)").arg(QString::fromUtf8(v));
            QVERIFY2(fm.horizontalAdvance(text) <= room,
                     qPrintable(QStringLiteral("%1: %2 of %3")
                                    .arg(text)
                                    .arg(fm.horizontalAdvance(text))
                                    .arg(room)));
        }
        // The counter-check: if the column grew, or the font measured as nothing, the checks above
        // would pass whatever the text, and this one would fail.
        QVERIFY(fm.horizontalAdvance(QStringLiteral("成交:1234567(手)")) > room);
    }

    // Compares whole menus, so a new, renamed or moved entry has to be entered here too.
    void menusAsDesigned()
    {
        QTemporaryDir dir;
        TFrm_Main w(dir.path());
        QStringList tops;
        for (QAction* a : w.menuBar()->actions())
            tops << a->text();
        QCOMPARE(tops, QStringList({"文件", "编辑", "格式", "查看", "设置", "帮助"}));
        // Gives the raw texts: a mark such as (&E) is part of what is compared, and a separator
        // would turn up as an empty text in its place.
        auto captions = [](QMenu* m) {
            QStringList l;
            for (QAction* a : m->actions())
                l << a->text();
            return l;
        };
        QCOMPARE(captions(w.aaaaaaaaaaaa1), QStringList({"打开", "保存", "退出"}));
        QCOMPARE(captions(w.N1), QStringList({"剪切", "复制", "粘贴", "删除", "全选"}));
        QCOMPARE(captions(w.N2), QStringList({"自动换行", "字体"}));
        QCOMPARE(captions(w.N7),
                 QStringList({"全部隐藏(&E)", "保存默认文本", "工具栏", "初始比例", "图片颜色",
                              "图片透明度", "显示导航栏", "自动刷新", "办公模式", "价格提醒…",
                              "自选股…", "显示自选", "自选排序", "托盘显示自选", "托盘显示全部分组", "热键…",
                              "窗口标题", "启动时全部隐藏"}));
        QCOMPARE(captions(w.captionMenu), (QStringList{"新建 文本文件.txt - 记事本",
                                                       "无标题 - 记事本", "新建文本文档 - 记事本"}));
        QCOMPARE(captions(w.watchSortMenu), (QStringList{"自选顺序", "按涨跌幅", "按今日盈亏"}));
        QCOMPARE(w.watchNoteAction->shortcut(), QKeySequence(Qt::Key_F4));
        QVERIFY(w.officeModeAction->isCheckable() && !w.officeModeAction->isChecked());
        QCOMPARE(w.alertsAction->toolTip(), QStringLiteral("提醒会在交易时段每分钟查询一次"));
        QCOMPARE(captions(w.refreshMenu), QStringList({"关闭", "5 秒", "15 秒", "60 秒"}));
        QVERIFY(w.refreshOffAction->isChecked()); // off unless System.ini says otherwise
        QCOMPARE(captions(w.N20), QStringList({"150%", "120%", "100%", "80%", "50%"}));
        QCOMPARE(captions(w.N22), QStringList({"黑白色", "彩色"}));
        QCOMPARE(captions(w.N23), QStringList({"100%", "80%", "50%", "20%"}));
        QCOMPARE(captions(w.N4), QStringList({"帮助(&Help)", "关于"}));
        QCOMPARE(captions(w.PopupMenu1), QStringList({"显示", "退出"}));
        QVERIFY(!w.s1->isEnabled());
        QVERIFY(w.N15->isChecked() && w.N19->isChecked() && w.N_ShowRight->isChecked());
    }

    // Without a System.ini the window must start on full size, colour and full opacity, with one
    // tick in each of the three menus that agrees with the state behind it. PngImage exists but
    // holds no picture yet; closing the window is what drops it.
    void startWithoutSettings()
    {
        QTemporaryDir dir;
        TFrm_Main w(dir.path());
        QVERIFY(w.MultiColor);
        QCOMPARE(w.ScaleText, QByteArray("1.0"));
        QCOMPARE(w.TransText, QByteArray("1.0"));
        QVERIFY(w.N100->isChecked() && w.NColor->isChecked() && w.N_T100->isChecked());
        QVERIFY(!w.N150->isChecked() && !w.NSingle->isChecked() && !w.N_T50->isChecked());
        QVERIFY(w.PngImage && w.PngImage->isNull());
        QVERIFY(!QFile::exists(dir.filePath("System.ini"))); // nothing written at start
    }

    // The last three columns hold the object name of the action that must be ticked in the size,
    // colour and transparency menus.
    void startWithSettings_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("boxText");
        QTest::addColumn<QString>("scaleItem");
        QTest::addColumn<QString>("colourItem");
        QTest::addColumn<QString>("transItem");
        // The # at the end closes the last item and adds no empty one, so a#b# gives two. The box
        // starts on the last item, and 0x0 is read as zero, which ticks NSingle.
        QTest::newRow("history and values")
            << QByteArray("[Stock]\r\nCodeList=a#b#\r\n[Size]\r\nScale=0.5\r\n[Color]"
                          "\r\nIsMultiColor=0x0\r\n"
                          "[Transparent]\r\nTransValue=0.2\r\n")
            << QStringList({"a", "b"}) << "b"
            << "N50"
            << "NSingle"
            << "N_T20";
        // Lines may end in a bare line feed. A scale of 2.0 is none of those the menu offers and
        // ticks N100, and "yes" ticks NColor.
        QTest::newRow("one item, odd values")
            << QByteArray(
                   "[Stock]\nCodeList=601939 | X\n[Size]\nScale=2.0\n[Color]\nIsMultiColor=yes\n"
                   "[Transparent]\nTransValue=1.00\n")
            << QStringList({"601939 | X"}) << "601939 | X"
            << "N100"
            << "NColor"
            << "N_T100";
        // A # at the start or two in a row do make empty items: #a##b splits into an empty one, a,
        // another empty one and b. The three missing sections leave their menus on the defaults.
        QTest::newRow("empty items")
            << QByteArray("[Stock]\nCodeList=#a##b\n") << QStringList({"", "a", "", "b"}) << "b"
            << "N100"
            << "NColor"
            << "N_T100";
    }
    void startWithSettings()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QStringList, items);
        QFETCH(QString, boxText);
        QFETCH(QString, scaleItem);
        QFETCH(QString, colourItem);
        QFETCH(QString, transItem);
        QTemporaryDir dir;
        WriteFile(dir.filePath("System.ini"), ini);
        TFrm_Main w(dir.path());
        QCOMPARE(Items(w.CB_Stock), items);
        QCOMPARE(w.CB_Stock->currentText(), boxText);
        // Every action of the menu is checked, not just the expected one, so a second tick fails
        // as well as a missing one.
        for (QAction* a : w.N20->actions())
            QCOMPARE(a->isChecked(), a->objectName() == scaleItem);
        for (QAction* a : w.N22->actions())
            QCOMPARE(a->isChecked(), a->objectName() == colourItem);
        for (QAction* a : w.N23->actions())
            QCOMPARE(a->isChecked(), a->objectName() == transItem);
    }

    // A settings file of any size or kind: the window is up quickly with
    // what the first 4 MB hold, and nothing beyond them is lost on a write.
    void hugeOrEndlessSettingsFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("System.ini");
        // The settings stand at the very start, within the part that is read. The filler gets a
        // section of its own, so its lines cannot be taken for keys of [Size].
        QByteArray ini = "[Stock]\r\nCodeList=601939 | X#600000 | Y\r\n[Size]\r\nScale=1.2\r\n"
                         "[Junk]\r\n";
        // One line is 2 + 60 + 2 = 64 bytes, so it is repeated 819200 times to fill exactly 50 MB.
        const QByteArray line = "k=" + QByteArray(60, 'j') + "\r\n";
        ini += line.repeated(50 * 1024 * 1024 / line.size());
        WriteFile(path, ini);
        QElapsedTimer t;
        t.start();
        {
            // The window is gone before the file is compared and before the path is given to an
            // endless file.
            TFrm_Main w(dir.path());
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            qInfo("50 MB System.ini: window shown after %lld ms", t.elapsed());
            QVERIFY2(t.elapsed() < 30000 * kTimeSlack, qPrintable(QString::number(t.elapsed())));
            QCOMPARE(w.CB_Stock->count(), 2);
            QCOMPARE(w.ScaleText, QByteArray("1.2"));
            Messages m;
            w.N50->trigger();
            QCOMPARE(m.texts, QStringList());
        }
        // The one change that N50 may make. The rest of the 50 MB must match byte for byte,
        // including what lies past the part that was read.
        ini.replace("Scale=1.2", "Scale=0.5");
        QVERIFY(ReadAll(path) == ini); // not QCOMPARE: it would print 50 MB

#ifndef Q_OS_WIN // an endless file: Windows has no /dev/zero to link to
        QFile::remove(path);
        // The link never reaches an end of file, so the constructor returns only because reading
        // stops at a cap. It finds no settings and takes the defaults, and a later write must be
        // refused with one message.
        QVERIFY(QFile::link("/dev/zero", path));
        t.restart();
        TFrm_Main w(dir.path());
        QVERIFY(t.elapsed() < 30000 * kTimeSlack); // read to its cap, not forever
        QCOMPARE(w.ScaleText, QByteArray("1.0"));
        Messages m;
        w.N50->trigger();
        QCOMPARE(m.texts.size(), 1);
        QVERIFY2(ChineseAboutFile(m.texts[0], QStringLiteral("无法保存设置文件"), path),
                 qPrintable(m.texts[0]));
#endif
    }

    // No dialog is built before it is used, so none costs start-up time and
    // Qt keeps no record of one (QtProject.conf) unless a file dialog ran.
    void dialogsMadeOnFirstUse()
    {
#ifdef Q_OS_WIN
        QSKIP("Qt keeps its record in the registry on Windows, not in a file");
#endif
        QTemporaryDir config;
        // Set before the first window is made, so that Qt looks for its record in this folder and
        // neither finds nor changes the one of the user who runs the test.
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        const QString record = config.filePath("QtProject.conf");
        QTemporaryDir dir;
        {
            TFrm_Main w(dir.path());
            QVERIFY(w.findChildren<QDialog*>().isEmpty());
        }
        QVERIFY(!QFile::exists(record));
        {
            // Qt's file dialog saves its record when it is destroyed, and the window owns the
            // dialog. The block therefore has to end before the file can be looked for.
            TFrm_Main w(dir.path());
            QFileDialog* open = w.OpenDialog1();
            QCOMPARE(w.OpenDialog1(), open); // one, kept
            QCOMPARE(w.findChildren<QDialog*>().size(), 1);
        }
        QVERIFY(QFile::exists(record)); // so the check above can see one
        qunsetenv("XDG_CONFIG_HOME");
    }

    // Follows the history through RecordCode in the box and on disk: how an item is added, what is
    // left out on writing, and what counts as already there.
    void recordCodeRules()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath("System.ini");
        const QByteArray hand = Codec::ToGbk(QStringLiteral(
            "; 手写\r\n[Unknown]\r\nx=1\r\n[Stock]\r\nCodeList=#600000 | 浦发银行\r\n"));
        WriteFile(ini, hand);
        TFrm_Main w(dir.path());
        w.RecordCode("601939", Codec::ToGbk(QStringLiteral("建设银行")));
        // The # at the start of the list gave an empty first item. It stays in the box, and the
        // new code goes to the end.
        QCOMPARE(Items(w.CB_Stock), QStringList({"", "600000 | 浦发银行", "601939 | 建设银行"}));
        // The selection and the edit text stay where they were.
        QCOMPARE(w.CB_Stock->currentText(), QStringLiteral("600000 | 浦发银行"));
        QFile f(ini);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray after = f.readAll();
        f.close();
        // On disk the empty item is dropped, while the comment and the unknown section stay as
        // they were, byte for byte.
        QCOMPARE(after, Codec::ToGbk(QStringLiteral(
                            "; 手写\r\n[Unknown]\r\nx=1\r\n[Stock]\r\nCodeList=600000 | "
                            "浦发银行#601939 | 建设银行\r\n")));
        // Already there, letter case aside: no change and no write.
        QFile::remove(ini);
        // 600000 is in the list and adds nothing. ABC is new and makes the removed file again, now
        // with [Stock] alone, and abc counts as ABC. The box then holds the empty item and three
        // codes, four in all. An empty name still leaves the separator after the code.
        w.RecordCode("600000", Codec::ToGbk(QStringLiteral("浦发银行")));
        w.RecordCode("ABC", "");
        w.RecordCode("abc", "");
        QCOMPARE(Items(w.CB_Stock).size(), 4);
        QCOMPARE(Items(w.CB_Stock).last(), QStringLiteral("ABC | "));
        QFile g(ini);
        QVERIFY(g.open(QIODevice::ReadOnly));
        QCOMPARE(g.readAll(),
                 Codec::ToGbk(QStringLiteral(
                     "[Stock]\r\nCodeList=600000 | 浦发银行#601939 | 建设银行#ABC | \r\n")));
    }

    // A System.ini of 5 MB keeps the history from one start to the next: the
    // code recorded in each of three sessions is there at the next, under one
    // [Stock] section.
    void historyKeptInAHugeSettingsFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("System.ini");
        // The file has no [Stock] and is larger than the 4 MB that are read, so a section put at
        // its end would not be seen at the next start.
        QByteArray big = "[Notes]\r\n";
        while (big.size() < 5 * 1024 * 1024)
            big += "note=" + QByteArray(90, 'n') + "\r\n";
        WriteFile(path, big);
        const QStringList items = {"601939 | 建设银行", "600519 | 贵州茅台", "000002 | 万科A"};
        for (int session = 0; session < 3; ++session) {
            TFrm_Main w(dir.path());
            // Session n must start with the n codes recorded before it: none, then one, then two.
            // A write that the next start could not read fails here.
            QCOMPARE(Items(w.CB_Stock), items.mid(0, session));
            const QStringList parts = items[session].split(QStringLiteral(" | "));
            w.RecordCode(parts[0].toLatin1(), Codec::ToGbk(parts[1]));
        }
        TFrm_Main w(dir.path());
        QCOMPARE(Items(w.CB_Stock), items);
        QCOMPARE(ReadAll(path).count("[Stock]"), 1);
        QVERIFY(ReadAll(path).endsWith(big.right(200))); // the rest kept
    }

    // The history holds 16 items. It starts full with 100 to 115, so recording 999 pushes out the
    // oldest, 100, and leaves 101 first and 999 last.
    void recordCodeSixteenItems()
    {
        QTemporaryDir dir;
        QByteArray list;
        for (int i = 0; i < 16; ++i)
            list += (i ? "#" : "") + QByteArray::number(100 + i);
        WriteFile(dir.filePath("System.ini"), "[Stock]\nCodeList=" + list + "\n");
        TFrm_Main w(dir.path());
        w.RecordCode("999", "N");
        const QStringList items = Items(w.CB_Stock);
        QCOMPARE(items.size(), 16);
        QCOMPARE(items.first(), QStringLiteral("101"));
        QCOMPARE(items.last(), QStringLiteral("999 | N"));
    }

    // When the write fails, RecordCode throws and Guard turns that into one message. The code
    // stays in the box all the same, so it can be chosen until the program ends.
    void recordCodeReadOnlyFolder()
    {
        QTemporaryDir dir;
        TFrm_Main w(dir.path());
        MakeUnwritable(dir.path(), "System.ini");
        Messages m;
        w.Guard([&] { w.RecordCode("601939", "X"); });
        // Undone before the checks, because a failing one leaves the function at once and
        // QTemporaryDir could then not remove a locked folder.
        MakeWritable(dir.path());
        QCOMPARE(m.texts.size(), 1);
        QVERIFY2(ChineseAboutFile(m.texts[0], QStringLiteral("无法保存设置文件"),
                                  dir.filePath("System.ini")),
                 qPrintable(m.texts[0]));
        QCOMPARE(Items(w.CB_Stock), QStringList{"601939 | X"});
    }

    // Choosing an item must change three things together: the state in memory, the single tick in
    // its menu and the key in System.ini.
    void settingMenusWriteTheirKey()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath("System.ini");
        TFrm_Main w(dir.path());
        w.N80->trigger();
        QCOMPARE(w.ScaleText, QByteArray("0.8"));
        QVERIFY(w.N80->isChecked() && !w.N100->isChecked());
        w.NSingle->trigger();
        QVERIFY(!w.MultiColor && w.NSingle->isChecked() && !w.NColor->isChecked());
        // Triggering a checkable action flips its tick, so choosing the same item twice would
        // clear it if the handler did not set it again.
        w.NSingle->trigger(); // choosing the ticked item keeps it ticked
        QVERIFY(w.NSingle->isChecked());
        w.N_T50->trigger();
        QCOMPARE(w.TransText, QByteArray("0.5"));
        // The last argument is the answer for a missing key. It is empty here, so a key that was
        // not written cannot pass for the right value.
        QCOMPARE(IniFile::ReadString(ini, "Size", "Scale", ""), QByteArray("0.8"));
        QCOMPARE(IniFile::ReadString(ini, "Color", "IsMultiColor", ""), QByteArray("0"));
        QCOMPARE(IniFile::ReadString(ini, "Transparent", "TransValue", ""), QByteArray("0.5"));
        // Nothing of our own beyond the four sections is ever written.
        QFile f(ini);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(!f.readAll().contains("Portal"));
    }

    // A settings menu whose write fails keeps its tick on what the file
    // holds, and the state with it: the folder is gone, so nothing can be
    // written (root may write anything else).
    void settingsMenusTellTheTruth()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath("System.ini");
        // Values other than the defaults, so that a fall back to the defaults after a failed write
        // would not pass for keeping the old state.
        IniFile::WriteString(ini, "Size", "Scale", "0.8");
        IniFile::WriteString(ini, "Transparent", "TransValue", "0.5");
        TFrm_Main w(dir.path());
        QVERIFY(w.N80->isChecked() && w.NColor->isChecked() && w.N_T50->isChecked());
        // Removed only after the window has read its settings, so that just the three writes below
        // fail.
        QVERIFY(QDir(dir.path()).removeRecursively());
        Messages m;
        w.N150->trigger();
        w.NSingle->trigger();
        w.N_T20->trigger();
        QCOMPARE(m.texts.size(), 3); // each says so
        QVERIFY(w.N80->isChecked() && !w.N150->isChecked());
        QVERIFY(w.NColor->isChecked() && !w.NSingle->isChecked());
        QVERIFY(w.N_T50->isChecked() && !w.N_T20->isChecked());
        QCOMPARE(w.ScaleText, QByteArray("0.8"));
        QCOMPARE(w.MultiColor, true);
        QCOMPARE(w.TransText, QByteArray("0.5"));
    }

    // Guard shows the text of an error as it is. The local object proves that the stack is unwound
    // on the way, so work inside Guard may rely on destructors to release what it holds.
    void errorBoxAndCleanUp()
    {
        QTemporaryDir dir;
        TFrm_Main w(dir.path());
        Messages m;
        bool cleaned = false;
        w.Guard([&] {
            struct Cleanup {
                bool& flag;
                ~Cleanup() { flag = true; }
            } c{cleaned};
            throw EError(QStringLiteral("boom"));
        });
        QVERIFY(cleaned);
        QCOMPARE(m.texts, QStringList{"boom"});
    }

    void exitCommandsRunFormCloseOnce_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("N9") << 0;
        QTest::newRow("SpeedButton4") << 1;
        QTest::newRow("N21") << 2;
        QTest::newRow("close box") << 3;
    }
    // Each way out must end in the same state: Closed() is true, the picture is released and the
    // window is no longer visible. It is shown first, since a window that never was visible would
    // pass the last check for nothing.
    void exitCommandsRunFormCloseOnce()
    {
        QFETCH(int, how);
        QTemporaryDir dir;
        TFrm_Main w(dir.path());
        w.show();
        QVERIFY(w.PngImage);
        switch (how) {
        case 0:
            w.N9->trigger();
            break;
        case 1:
            w.SpeedButton4->click();
            break;
        case 2:
            w.N21->trigger();
            break;
        default:
            w.close();
            break;
        }
        QVERIFY(w.Closed());
        QVERIFY(!w.PngImage);
        QVERIFY(!w.isVisible());
    }

    // ---- concealment ----
    void hideAllTwice()
    {
        // The second call shows all four panels, whatever their state before: the two hidden by
        // hand here, and the picture too, which is hidden when the program starts.
        QTemporaryDir dir;
        TFrm_Main w(dir.path());
        w.show();
        w.SpeedButton1Click(); // column hidden one by one first
        w.SpeedButton2Click();
        w.WMHotKey(AtomF1);
        QVERIFY(w.pnl_top->isHidden() && w.pnl_Right->isHidden() && w.Pnl_Info->isHidden() &&
                w.Pnl_Image->isHidden());
        QCOMPARE(w.N_HideAll->text(), QStringLiteral("全部显示(&E)"));
        QCOMPARE(w.btn_ShowInfo->toolTip(), QStringLiteral("显示股票信息"));
        w.WMHotKey(AtomF1);
        QVERIFY(!w.pnl_top->isHidden() && !w.pnl_Right->isHidden() && !w.Pnl_Info->isHidden() &&
                !w.Pnl_Image->isHidden());
        QCOMPARE(w.N_HideAll->text(), QStringLiteral("全部隐藏(&E)"));
        QCOMPARE(w.btn_ShowInfo->toolTip(), QStringLiteral("隐藏股票信息"));
        // Show all leaves the picture hint and the two ticks alone.
        QCOMPARE(w.btn_HideShow->toolTip(), QStringLiteral("显示图片"));
        QVERIFY(!w.N_ShowRight->isChecked() && w.N19->isChecked());
    }

    // Hide-all takes the note and every window of ours along, and brings
    // back exactly those: the user's text in the note's place meanwhile,
    // untouched, and a dialog with what was typed in it, still running.
    void hideAllTakesEverythingOfOurs()
    {
        QTemporaryDir dir;
        WriteFile(dir.filePath("System.ini"), "[Watch]\r\n600519=100,1450\r\n");
        TFrm_Main w(dir.path());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.Memo1->setPlainText(QStringLiteral("会议纪要"));
        // setPlainText clears the undo history and leaves the cursor at the start. This insertion
        // therefore gives 一会议纪要 and one step that can be undone, both of which must survive the
        // hiding.
        w.Memo1->textCursor().insertText(QStringLiteral("一"));
        w.Memo1->document()->setModified(true);
        w.ShowWatch(true);
        QVERIFY(w.WatchShown() && w.Memo1->isHidden());

        // A dialog of ours, running, with a line typed into it; what is seen
        // while it runs is noted and checked once it has ended.
        auto* dialog = new QDialog(&w);
        dialog->setWindowModality(Qt::WindowModal);
        auto* typed = new QLineEdit(dialog);
        typed->setText(QStringLiteral("600519"));
        // The results are only noted while the dialog runs, because a failing QVERIFY in a timer
        // would leave just that function and the dialog would never be closed. othersGone starts
        // true as it is narrowed window by window; the rest start false, so a timer that did not
        // run fails the test.
        struct Seen {
            bool shownAtFirst = false, hidden = false, noteGone = false, textKept = false,
                 othersGone = true, unblocked = false, back = false, noteBack = false,
                 typedKept = false, modalAgain = false;
        } seen;
        // The timers go with this scope, should the test end early.
        QObject scope;
        // Fires once exec() below has started its event loop, when the dialog is up.
        QTimer::singleShot(0, &scope, [&] {
            seen.shownAtFirst = dialog->isVisible();
            w.WMHotKey(AtomF1);
            seen.hidden = !dialog->isVisible();
            seen.noteGone = !w.WatchShown() && !w.Memo1->isHidden() &&
                            !w.watchNoteAction->isChecked();
            seen.textKept = w.Memo1->toPlainText() == QStringLiteral("一会议纪要") &&
                            w.Memo1->document()->isModified() &&
                            w.Memo1->document()->isUndoAvailable();
            for (QWidget* top : QApplication::topLevelWidgets())
                seen.othersGone = seen.othersGone && (top == &w || !top->isVisible());
            // The user's text takes keys meanwhile.
            seen.unblocked = !QApplication::activeModalWidget();
            // The dialog's own loop runs on meanwhile: it is still there when
            // the hide key brings it back.
            QTimer::singleShot(50, &scope, [&] {
                w.WMHotKey(AtomF1);
                seen.back = dialog->isVisible();
                seen.noteBack = w.WatchShown() && w.watchNoteAction->isChecked();
                seen.typedKept = typed->text() == QStringLiteral("600519");
                seen.modalAgain = QApplication::activeModalWidget() == dialog;
                dialog->accept();
            });
        });
        // Hiding a QDialog normally ends its exec() with Rejected. Accepted can only come from the
        // accept() in the timer, so the loop has outlived the hiding.
        QCOMPARE(dialog->exec(), int(QDialog::Accepted)); // not cancelled by going
        QVERIFY(seen.shownAtFirst);
        QVERIFY(seen.hidden);
        QVERIFY(seen.noteGone);
        QVERIFY(seen.textKept);
        QVERIFY(seen.othersGone);
        QVERIFY(seen.unblocked);
        QVERIFY(seen.back);
        QVERIFY(seen.noteBack);
        QVERIFY(seen.typedKept);
        QVERIFY(seen.modalAgain);

        // The note shown by hand while hidden is the user's choice: F1 again
        // leaves it as it is.
        w.WMHotKey(AtomF1);
        w.WMHotKey(AtomWatch);
        QVERIFY(w.WatchShown());
        w.WMHotKey(AtomWatch);
        w.WMHotKey(AtomF1);
        QVERIFY(!w.WatchShown());
        delete dialog;
    }

    // What the window passes for: a caption chosen from the editor's own,
    // written to the file; the boxes' caption and a hidden start from it.
    void disguiseSettings()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath("System.ini");
        // The comment and the [Size] section after it show where new keys go: Caption and
        // StartHidden must land at the end of [Disguise], with the rest of the file untouched.
        WriteFile(ini, "; mine\r\n[Disguise]\r\nTitle=" + Codec::ToGbk(QStringLiteral("记事本")) +
                           "\r\n[Size]\r\nScale=1.2\r\n");
        {
            // Both choices are made in this window, which is gone before the file is compared and
            // before the next window starts from it.
            TFrm_Main w(dir.path());
            QCOMPARE(w.windowTitle(), QStringLiteral("新建 文本文件.txt - 记事本"));
            QCOMPARE(MessageSeam::Title(), QStringLiteral("记事本"));
            QVERIFY(w.captionMenu->actions().at(0)->isChecked());
            w.captionMenu->actions().at(1)->trigger();
            QCOMPARE(w.windowTitle(), QStringLiteral("无标题 - 记事本"));
            QVERIFY(!w.startHiddenAction->isChecked());
            w.startHiddenAction->trigger();
        }
        QCOMPARE(ReadAll(ini), "; mine\r\n[Disguise]\r\nTitle=" + Codec::ToGbk(QStringLiteral("记事本")) +
                                   "\r\nCaption=" + Codec::ToGbk(QStringLiteral("无标题 - 记事本")) +
                                   "\r\nStartHidden=1\r\n[Size]\r\nScale=1.2\r\n");
        // Started hidden: nothing but the editor from the first frame on.
        TFrm_Main w(dir.path());
        QCOMPARE(w.windowTitle(), QStringLiteral("无标题 - 记事本"));
        QVERIFY(w.captionMenu->actions().at(1)->isChecked());
        QVERIFY(w.startHiddenAction->isChecked());
        QCOMPARE(w.N_HideAll->text(), QStringLiteral("全部显示(&E)"));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.pnl_top->isHidden() && w.pnl_Right->isHidden() && w.Pnl_Info->isHidden());
        w.WMHotKey(AtomF1);
        QVERIFY(!w.pnl_top->isHidden() && !w.pnl_Right->isHidden() && !w.Pnl_Info->isHidden());
        // The title belongs to MessageSeam and not to the window, so it outlives each window and
        // would reach later tests if it were not reset.
        MessageSeam::SetTitle(QString());
        QCOMPARE(MessageSeam::Title(), QStringLiteral("Penwicket"));
        // A caption of the user's own is shown and ticked nowhere.
        WriteFile(ini, "[Disguise]\r\nCaption=" + Codec::ToGbk(QStringLiteral("周报.txt - 记事本")) +
                           "\r\n");
        TFrm_Main own(dir.path());
        QCOMPARE(own.windowTitle(), QStringLiteral("周报.txt - 记事本"));
        for (QAction* a : own.captionMenu->actions())
            QVERIFY(!a->isChecked());
    }

    // Office mode: the index buttons' lines lose their red and green.
    void officeModeIconsPlain()
    {
        QTemporaryDir dir;
        TFrm_Main w(dir.path());
        // Counts pixels that are mostly opaque and whose red and green differ by more than 60.
        // Pure red differs by 255 and counts, while a grey has equal parts and does not. More than
        // five are asked for, so a few stray edge pixels do not pass for a coloured line.
        const auto coloured = [](QToolButton* b) {
            const QImage img = b->icon().pixmap(16, 16).toImage();
            int n = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) {
                    const QColor c = img.pixelColor(x, y);
                    if (c.alpha() > 128 && std::abs(c.red() - c.green()) > 60) ++n;
                }
            return n;
        };
        QVERIFY(coloured(w.SpeedButton7) > 5 && coloured(w.SpeedButton8) > 5);
        w.officeModeAction->trigger();
        QCOMPARE(coloured(w.SpeedButton7), 0);
        QCOMPARE(coloured(w.SpeedButton8), 0);
        // The second trigger switches the mode off, and the coloured icon must come back.
        w.officeModeAction->trigger();
        QVERIFY(coloured(w.SpeedButton7) > 5);
    }

    // The column and the bar can each be hidden from more than one place, and this pins down which
    // hints and ticks follow.
    void columnAndBarCommands()
    {
        QTemporaryDir dir;
        TFrm_Main w(dir.path());
        w.show();
        // SpeedButton1 hides the column but leaves the hint of btn_ShowInfo alone. The next click
        // on btn_ShowInfo still shows the column, so it goes by what is on the screen and not by
        // its hint.
        w.SpeedButton1->click();
        QVERIFY(w.Pnl_Info->isHidden());
        QCOMPARE(w.btn_ShowInfo->toolTip(), QStringLiteral("隐藏股票信息"));
        w.btn_ShowInfo->click();
        QVERIFY(!w.Pnl_Info->isHidden());
        QCOMPARE(w.btn_ShowInfo->toolTip(), QStringLiteral("隐藏股票信息"));
        w.btn_ShowInfo->click();
        QCOMPARE(w.btn_ShowInfo->toolTip(), QStringLiteral("显示股票信息"));

        // Hiding the bar clears the tick of N_ShowRight only. N19 then flips its own tick without
        // bringing the bar back, and N_ShowRight does bring it back.
        w.SpeedButton2->click();
        QVERIFY(w.pnl_Right->isHidden());
        QVERIFY(!w.N_ShowRight->isChecked() && w.N19->isChecked());
        w.N19->trigger();
        QVERIFY(!w.N19->isChecked() && w.pnl_Right->isHidden());
        w.N_ShowRight->trigger();
        QVERIFY(w.N_ShowRight->isChecked() && !w.pnl_Right->isHidden());
        QCOMPARE(w.N_HideAll->text(), QStringLiteral("全部隐藏(&E)"));
    }

    // The picture key must work while the bar that holds btn_HideShow is hidden, and the button's
    // hint must follow, so that it is right when the bar returns.
    void f2TogglesPictureWhileBarHidden()
    {
        QTemporaryDir dir;
        TFrm_Main w(dir.path());
        w.show();
        w.SpeedButton2Click();
        w.WMHotKey(AtomF2);
        QVERIFY(!w.Pnl_Image->isHidden());
        QCOMPARE(w.btn_HideShow->toolTip(), QStringLiteral("隐藏图片"));
        w.WMHotKey(AtomF2);
        QVERIFY(w.Pnl_Image->isHidden());
        QCOMPARE(w.btn_HideShow->toolTip(), QStringLiteral("显示图片"));
        w.WMHotKey(AtomF3);
        QVERIFY(w.Closed());
    }
};

// Makes a main() that creates the QApplication before the first test, as widgets need one. The moc
// output is included after it because the class with Q_OBJECT is defined in a source file and not
// in a header.
QTEST_MAIN(TstMainWindow)
#include "tst_mainwindow.moc"
