/*
 * Tests the notepad side of the program through its main window: opening, saving, dropping and
 * pasting text, the default text, and the help, about and font windows. The usual path is to put a
 * file in a temporary folder, build a TFrm_Main on that folder, trigger an action, then compare
 * the text shown, the bytes on disk and the messages caught by Messages. Temp.txt in that folder
 * holds the default text and is read as the window starts, so a test that needs one writes it
 * first. Modal windows block the trigger that opens them, so their tests queue the work inside on
 * a zero timer beforehand.
 */
#include "Files.h"
#include "Messages.h"
#include "ReadOnly.h"
#include "Slack.h"
#include "Version.h"
#include "editor/About.h"
#include "editor/Help.h"
#include "editor/LongLines.h"
#include "editor/TextFile.h"
#include "frame/Main.h"
#include "text/Codec.h"
#include "text/Error.h"
#include "widgets/Translation.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDialog>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

#include <sys/stat.h>

namespace
{
// Code-page bytes for a UTF-8 literal, so expected files can be written as readable text. It leans
// on Codec::ToGbk, the function codePageTextThatIsValidUtf8 also uses for its input.
QByteArray G(const char* s)
{
    return Codec::ToGbk(QString::fromUtf8(s));
}

// Returns the action the drop was taken as. possible: what the source
// allows; the source proposes a move where it may (a file manager's Shift).
Qt::DropAction Drop(QWidget* target, const QList<QUrl>& urls,
                    Qt::DropActions possible = Qt::CopyAction)
{
    // Both events only point at this object. It may live on the stack because sendEvent returns
    // after the target has handled the event.
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint at(10, 10);
    // The enter event comes first, as in a real drag. Its outcome is not looked at, so the drop is
    // sent even if the target refused the enter.
    QDragEnterEvent enter(at, possible, &mime, Qt::LeftButton, Qt::NoModifier);
    if (possible & Qt::MoveAction) enter.setDropAction(Qt::MoveAction);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(at, possible, &mime, Qt::LeftButton, Qt::NoModifier);
    if (possible & Qt::MoveAction) drop.setDropAction(Qt::MoveAction);
    QApplication::sendEvent(target, &drop);
    // A drop event carries a proposed action even when nobody takes it, so dropAction() alone
    // would report a refused drop as taken. Acceptance is checked first.
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}
} // namespace

class TstEditor : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> sharedDir_;
    // Built by the first row of codePageTextThatIsValidUtf8 and used again by the later rows. It
    // works in sharedDir_, so it is declared after it and is destroyed before it.
    std::unique_ptr<TFrm_Main> shared_;

private slots:
    // Help names the keys in force, and says so where an action has none.
    void helpNamesTheKeys()
    {
        // The keys go by position: show or hide, pictures, quit. The middle one is empty here and
        // must give the "not set" sentence. With no folder passed, the line about where settings
        // are stored must be absent.
        const QStringList lines = TFrm_Help::HelpLines(
            QStringLiteral("x"), {QStringLiteral("Ctrl+Alt+H"), QString(), QStringLiteral("F3")});
        QVERIFY(
            lines.contains(QStringLiteral("通过快捷键Ctrl+Alt+H,可以快速的显示隐藏炒股信息；")));
        QVERIFY(lines.contains(QStringLiteral("隐藏图片的快捷键未设置")));
        QVERIFY(lines.contains(QStringLiteral("快捷键F3,快速退出程序")));
        QVERIFY(!lines.join(QString()).contains(QStringLiteral("F1")));
        QVERIFY(!lines.join(QString()).contains(QStringLiteral("设置和默认文本保存在")));
        // Settings away from the program: Help says where.
        const QString folder = QDir::homePath() + QStringLiteral("/AppData/Roaming/Penwicket");
        const QStringList away = TFrm_Help::HelpLines(QStringLiteral("x"), {}, folder);
        QCOMPARE(away.size(), lines.size());
        QCOMPARE(away[14], QStringLiteral("如需帮助，或定制功能请联系：x"));
        QCOMPARE(away[15],
                 QStringLiteral("设置和默认文本保存在：") + QDir::toNativeSeparators(folder));
        QCOMPARE(away[16], QStringLiteral("使用前，保证IE能够正常上网."));
    }

    // Qt Test runs this slot before the tests wherever it stands in the class.
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("Penwicket")); }

    void roundTrip_data()
    {
        // file is what lies on disk, text what the window must show with plain \n breaks, and
        // saved what must be written back. They differ where the breaks were not CRLF, since
        // saving writes every break as \r\n.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("saved");
        QTest::newRow("gbk crlf, lf, cr")
            << G("甲\r\n乙\n丙\r丁") << QStringLiteral("甲\n乙\n丙\n丁")
            << G("甲\r\n乙\r\n丙\r\n丁");
        QTest::newRow("no final break")
            << QByteArray("a\nb") << QStringLiteral("a\nb") << QByteArray("a\r\nb");
        QTest::newRow("final break kept")
            << QByteArray("a\n") << QStringLiteral("a\n") << QByteArray("a\r\n");
        QTest::newRow("lf lf") << QByteArray("\n\n") << QStringLiteral("\n\n")
                               << QByteArray("\r\n\r\n");
        QTest::newRow("utf-8") << QStringLiteral("中文\nx").toUtf8() << QStringLiteral("中文\nx")
                               << QStringLiteral("中文\r\nx").toUtf8();
        // The mark is not part of the text shown, yet it must be there again after saving.
        QTest::newRow("utf-8 bom")
            << "\xEF\xBB\xBF" + QStringLiteral("中").toUtf8() << QStringLiteral("中")
            << "\xEF\xBB\xBF" + QStringLiteral("中").toUtf8();
        QTest::newRow("empty") << QByteArray() << QString() << QByteArray();
        // Found by fuzzing: a U+FEFF right after the byte-order mark was lost.
        const QByteArray bomBom("\xEF\xBB\xBF\xEF\xBB\xBF\xE4\xB8\xAD");
        // Only the first U+FEFF is the mark; the second belongs to the text, so it must show up in
        // the window and be saved after the mark.
        QTest::newRow("utf-8 bom, then U+FEFF") << bomBom << QStringLiteral("\uFEFF中") << bomBom;
        // Code-page text whose bytes happen to be valid UTF-8 stays code page.
        QTest::newRow("gbk 同学 (valid utf-8)") << G("同学") << QStringLiteral("同学") << G("同学");
        QTest::newRow("gbk 通知 hello (valid utf-8)")
            << G("通知 hello") << QStringLiteral("通知 hello") << G("通知 hello");
        // Bytes that are no character come back as they were.
        static const char odd[] = "ok \x81\x20\xFF\x80 \x84\x31\xA5\x30 \xD6\xD0";
        // A byte b that starts no character is kept as the lone surrogate 0xDC00 + b: 0x81 becomes
        // U+DC81 and the space after it stays a space. The run 84 31 A5 30 comes apart as U+DC84,
        // "1", U+DCA5, "0", while D6 D0 is an ordinary 中. sizeof less one drops the terminating
        // NUL.
        QTest::newRow("bytes outside the code page")
            << QByteArray(odd, sizeof odd - 1)
            << QStringLiteral("ok ") + QChar(0xDC81) + QStringLiteral(" ") + QChar(0xDCFF) +
                   QChar(0xDC80) + QStringLiteral(" ") + QChar(0xDC84) + QStringLiteral("1") +
                   QChar(0xDCA5) + QStringLiteral("0 中")
            << QByteArray(odd, sizeof odd - 1);
        // Guards against the no-break space turning into a plain space between opening and saving.
        QTest::newRow("utf-8 no-break space")
            << QStringLiteral("中\u00A0文").toUtf8() << QStringLiteral("中\u00A0文")
            << QStringLiteral("中\u00A0文").toUtf8();
    }
    void roundTrip()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, text);
        QFETCH(QByteArray, saved);
        QTemporaryDir dir;
        TFrm_Main w(dir.path());
        const QString in = dir.filePath("in.txt"), out = dir.filePath("out");
        WriteFile(in, file);
        w.LoadTextFrom(in);
        // toPlainText() would turn U+00A0 into a space and hide the very loss the last row looks
        // for. The raw text keeps it, but separates paragraphs with U+2029, which is mapped back
        // to \n here.
        QCOMPARE(w.Memo1->document()->toRawText().replace(QChar::ParagraphSeparator, u'\n'), text);
        // No encoding is passed in, so the window has to carry it over from the load: the row with
        // a byte-order mark passes only if the mark is remembered.
        w.SaveTextTo(out);
        QCOMPARE(ReadAll(out), saved);
        // Neither opening nor saving puts the file's name in the title.
        QCOMPARE(w.windowTitle(), QStringLiteral("新建 文本文件.txt - 记事本"));
    }

    // Every code-page character whose two bytes also form valid UTF-8: opened
    // and saved, and kept as the default text and read back at the next start,
    // each comes back as itself, byte for byte.
    void codePageTextThatIsValidUtf8_data()
    {
        QTest::addColumn<QString>("text");
        QStringDecoder dec("GB18030");
        int rows = 0;
        // Leads C2 to DF with trails 80 to BF are exactly the two-byte forms of UTF-8.
        for (int lead = 0xC2; lead <= 0xDF; ++lead)
            for (int trail = 0x80; trail <= 0xBF; ++trail) {
                const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                const QString c = dec.decode(QByteArray(pair, 2));
                // Pairs that do not decode to one character would be left out, and the count below
                // would then fail.
                if (c.size() != 1 || c[0] == QChar(0xFFFD)) continue;
                ++rows;
                QTest::addRow("%02X%02X U+%04X", lead, trail, c[0].unicode())
                    << c + QStringLiteral("同学") + c;
            }
        // 30 leads times 64 trails make 1920, so not one pair may have been skipped.
        QCOMPARE(rows, 1920);
    }
    void codePageTextThatIsValidUtf8()
    {
        QFETCH(QString, text);
        const QByteArray bytes = Codec::ToGbk(text);
        QVERIFY(Codec::LooksLikeUtf8(bytes)); // the ambiguity this is about
        // The window lives on from row to row, and so does its state. Rows stay independent
        // because each one rewrites in.txt, out.txt and Temp.txt before reading them back.
        if (!shared_) {
            sharedDir_ = std::make_unique<QTemporaryDir>();
            shared_ = std::make_unique<TFrm_Main>(sharedDir_->path());
        }
        TFrm_Main& w = *shared_;
        const QString in = sharedDir_->filePath("in.txt"), out = sharedDir_->filePath("out.txt");
        WriteFile(in, bytes);
        w.LoadTextFrom(in);
        QCOMPARE(w.Memo1->toPlainText(), text);
        w.SaveTextTo(out);
        QCOMPARE(ReadAll(out), bytes);
        // Must exist before the trigger, because saving the default text reports success in a
        // message box.
        Messages m;
        w.N17->trigger();
        QCOMPARE(ReadAll(sharedDir_->filePath("Temp.txt")), bytes);
        // Without this the text from the load above would still be there, and the comparison would
        // pass even if LoadDefaultText did nothing.
        w.Memo1->clear();
        w.LoadDefaultText(); // what the next start does
        QCOMPARE(w.Memo1->toPlainText(), text);
    }
    void cleanupTestCase()
    {
        // The window goes first, because deleting the QTemporaryDir removes the folder it works
        // in.
        shared_.reset();
        sharedDir_.reset();
    }

    // Qt's own words in the notepad's language: the text area's menu holds
    // no English once the translation is loaded.
    void qtTextsInChinese()
    {
        // Has to come before the menu is made: the action texts are translated when
        // createStandardContextMenu builds them.
        QVERIFY2(Translation::InstallQtChinese(), "qtbase_zh_CN.qm not found");
        QTemporaryDir dir;
        TFrm_Main w(dir.path());
        std::unique_ptr<QMenu> menu(w.Memo1->createStandardContextMenu());
        QStringList texts;
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) texts << a->text().remove(u'&');
        // Keeps the loop below from passing on an empty or nearly empty menu.
        QVERIFY(texts.size() >= 6);
        for (const char* english : {"Undo", "Redo", "Cut", "Copy", "Paste", "Delete", "Select"})
            for (const QString& t : texts)
                QVERIFY2(!t.contains(QLatin1String(english)), qPrintable(t));
        QVERIFY2(texts.join(u' ').contains(QStringLiteral("剪切")) &&
                     texts.join(u' ').contains(QStringLiteral("全选")),
                 qPrintable(texts.join(u' ')));
    }

    void defaultText()
    {
        QTemporaryDir dir;
        {
            // The inner block destroys this window before the next one starts, so w2 can know the
            // text only from Temp.txt.
            TFrm_Main w(dir.path());
            Messages m;
            w.Memo1->setPlainText(QStringLiteral("我的文本\nline"));
            w.N17->trigger();
            QCOMPARE(m.texts, QStringList{"默认文本保存成功！"});
            QCOMPARE(ReadAll(dir.filePath("Temp.txt")), G("我的文本\r\nline"));
        }
        TFrm_Main w2(dir.path());
        QCOMPARE(w2.Memo1->toPlainText(), QStringLiteral("我的文本\nline"));
        // An empty file counts as a saved default text: the window opens blank, not with the
        // built-in text that unreadableDefaultText expects.
        WriteFile(dir.filePath("Temp.txt"), QByteArray());
        TFrm_Main w3(dir.path());
        QCOMPARE(w3.Memo1->toPlainText(), QString());
    }

    // A line with no break in it, as the default text or opened, shows at
    // once and wraps anywhere while it is there; gone, the text wraps at
    // word boundaries again. (Wrapped at word boundaries, a 1 MB line took
    // 35 s to show and 4 MB over a minute.)
    void longLinesStayQuick_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("1 MB of a") << QByteArray(1024 * 1024, 'a');
        QTest::newRow("1 MB of NUL") << QByteArray(1024 * 1024, '\0');
        // 4194288 bytes, just under the limit, so the file is still read as the default text
        // rather than refused.
        QTest::newRow("4 MB of a, the limit") << QByteArray(4 * 1024 * 1024 - 16, 'a');
    }
    void longLinesStayQuick()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        WriteFile(dir.filePath("Temp.txt"), bytes);
        QElapsedTimer t;
        // Started before the window is built, since the constructor already loads Temp.txt.
        // repaint() then paints synchronously and processEvents() runs what was queued, so layout
        // falls inside the measured time.
        t.start();
        TFrm_Main w(dir.path());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.Memo1->repaint();
        QCoreApplication::processEvents();
        const qint64 shown = t.elapsed();
        qInfo("shown after %lld ms", shown);
        QVERIFY2(shown < 20000 * kTimeSlack, qPrintable(QString::number(shown)));
        // The document counts its closing paragraph separator too: 1048576 bytes give 1048577
        // characters. This also shows that NUL bytes are neither dropped nor end the text.
        QCOMPARE(w.Memo1->document()->characterCount(), bytes.size() + 1);
        QVERIFY(LongLines::WrapsAnywhere(w.Memo1));
        // Opened with 文件 → 打开, a 2 MB line is as quick.
        const QString two = dir.filePath("two.txt");
        WriteFile(two, QByteArray(2 * 1024 * 1024, 'b'));
        // Back to word boundaries first, so that the check after the load proves that LoadTextFrom
        // itself switched the mode.
        w.Memo1->setPlainText(QStringLiteral("short text"));
        QVERIFY(!LongLines::WrapsAnywhere(w.Memo1));
        t.restart();
        w.LoadTextFrom(two);
        w.Memo1->repaint();
        QCoreApplication::processEvents();
        qInfo("2 MB opened and shown after %lld ms", t.elapsed());
        QVERIFY2(t.elapsed() < 20000 * kTimeSlack, qPrintable(QString::number(t.elapsed())));
        QVERIFY(LongLines::WrapsAnywhere(w.Memo1));
        // The long line deleted by hand: word boundaries again.
        w.Memo1->selectAll();
        // Typing replaces the selection, so the long line goes through ordinary editing and not
        // through setPlainText.
        QTest::keyClicks(w.Memo1, QStringLiteral("hello world"));
        QVERIFY(!LongLines::WrapsAnywhere(w.Memo1));
        // Dropped: as quick, and as a copy even where the source proposes a
        // move, which would have it delete the file.
        t.restart();
        QCOMPARE(Drop(w.Memo1->viewport(), {QUrl::fromLocalFile(two)},
                      Qt::CopyAction | Qt::MoveAction),
                 Qt::CopyAction);
        // Polls while events run, so the text may also arrive after the drop event has returned.
        QTRY_COMPARE(w.Memo1->document()->characterCount(), 2 * 1024 * 1024 + 1);
        w.Memo1->repaint();
        qInfo("2 MB dropped and shown after %lld ms", t.elapsed());
        QVERIFY2(t.elapsed() < 20000 * kTimeSlack, qPrintable(QString::number(t.elapsed())));
        // The CopyAction returned above is what tells the source to keep its file. This checks
        // that the window did not delete it either.
        QVERIFY(QFile::exists(two));
        // A source that allows a move only: refused, the text untouched.
        QCOMPARE(Drop(w.Memo1->viewport(), {QUrl::fromLocalFile(two)}, Qt::MoveAction),
                 Qt::IgnoreAction);
        // Leaves 11 characters with the cursor behind them, ready for the paste.
        w.Memo1->selectAll();
        QTest::keyClicks(w.Memo1, QStringLiteral("hello world"));
        // Pasted into the text: as quick.
        QApplication::clipboard()->setText(QString(1024 * 1024, QLatin1Char('c')));
        t.restart();
        w.Memo1->paste();
        w.Memo1->repaint();
        QCoreApplication::processEvents();
        QVERIFY2(t.elapsed() < 20000 * kTimeSlack, qPrintable(QString::number(t.elapsed())));
        QVERIFY(LongLines::WrapsAnywhere(w.Memo1));
        // 11 characters of "hello world", 1048576 pasted ones and the closing separator: 1024 *
        // 1024 + 12.
        QCOMPARE(w.Memo1->document()->characterCount(), 1024 * 1024 + 12);
    }

    // Whatever lies at Temp.txt, the start ends with the window and one
    // message naming the file: a folder, a pipe (which would block an open
    // for ever), a link to an endless device, a file past the 4 MB limit.
    void unreadableDefaultText_data()
    {
        // kind tells the test what to put at Temp.txt; reason is the part of the message that must
        // explain the refusal.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder") << "folder" << QStringLiteral("它不是普通的文件");
#ifndef Q_OS_WIN // Windows has neither named pipes in a folder nor /dev/zero
        QTest::newRow("pipe") << "fifo" << QStringLiteral("它不是普通的文件");
        QTest::newRow("link to /dev/zero") << "zero" << QStringLiteral("它不是普通的文件");
#endif
        QTest::newRow("4 MB and a byte") << "big" << QStringLiteral("文件太大（超过 4 兆字节）");
    }
    void unreadableDefaultText()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath("Temp.txt");
        if (kind == "folder") QVERIFY(QDir(dir.path()).mkdir("Temp.txt"));
#ifndef Q_OS_WIN
        if (kind == "fifo") QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
#endif
        if (kind == "zero") QVERIFY(QFile::link("/dev/zero", path));
        if (kind == "big") WriteFile(path, QByteArray(TextFile::kOwnLimit + 1, 'a'));
        // Set up before the window, since the failure is reported during the start.
        Messages m;
        TFrm_Main w(dir.path());
        w.show();
        QTRY_COMPARE(m.texts.size(), 1);
        QVERIFY2(ChineseAboutFile(m.texts[0], QStringLiteral("无法打开文件"), path) &&
                     m.texts[0].contains(reason),
                 qPrintable(m.texts[0]));
        QVERIFY(w.isVisible());
        // With nothing readable at Temp.txt, the window falls back to its built-in text.
        QVERIFY(w.Memo1->toPlainText().startsWith(QStringLiteral("{ 驱动器 }")));
    }

    // 文件 → 打开 and a dropped file read the same way: a pipe is refused
    // before it is opened, a file past 16 MB is refused whole, one at the
    // limit is read.
    void openedFilesBounded()
    {
        QTemporaryDir dir;
        const QString fifo = dir.filePath("pipe.txt"), big = dir.filePath("big.txt");
#ifndef Q_OS_WIN
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
#endif
        // Gives the error text, or an empty string if the file was read. A file wrongly accepted
        // therefore fails the contains() checks.
        auto refusal = [](const QString& path) {
            try {
                TextFile::Read(path);
            } catch (const EError& e) {
                return e.Text();
            }
            return QString();
        };
#ifndef Q_OS_WIN
        QVERIFY(refusal(fifo).contains(QStringLiteral("它不是普通的文件")));
#endif
        WriteFile(big, QByteArray(TextFile::kOpenedLimit + 1, 'a'));
        QVERIFY(refusal(big).contains(QStringLiteral("文件太大（超过 16 兆字节）")));
        // The same file, one byte shorter, sits exactly on the limit and must be read in full: one
        // character for each byte.
        WriteFile(big, QByteArray(TextFile::kOpenedLimit, 'a'));
        QCOMPARE(TextFile::Read(big).text.size(), TextFile::kOpenedLimit);
        TFrm_Main w(dir.path());
        w.show();
        Messages m;
        // A pipe (on Windows a name that is nothing) is ignored, as ever.
        Drop(w.Memo1->viewport(), {QUrl::fromLocalFile(fifo)});
        QCOMPARE(m.texts, QStringList());
    }

    void failedSaveDefaultText()
    {
        QTemporaryDir dir;
        TFrm_Main w(dir.path());
        MakeUnwritable(dir.path(), "Temp.txt");
        Messages m;
        w.N17->trigger();
        // Undone before the checks, because a failing QCOMPARE leaves the function at once and the
        // temporary folder could then not be cleaned up.
        MakeWritable(dir.path());
        QCOMPARE(m.texts.size(), 1);
        QVERIFY2(
            ChineseAboutFile(m.texts[0], QStringLiteral("无法保存文件"), dir.filePath("Temp.txt")),
            qPrintable(m.texts[0]));
    }

    void drops()
    {
        QTemporaryDir dir;
        TFrm_Main w(dir.path());
        w.show();
        const QString a = dir.filePath("a.txt"), b = dir.filePath("b.txt");
        WriteFile(a, "first");
        WriteFile(b, "second");
        Messages m;
        // Drops go to the viewport, the child widget that receives them in a scroll area. Of
        // several files only the first is opened.
        Drop(w.Memo1->viewport(),
             {QUrl::fromLocalFile(a), QUrl::fromLocalFile(b), QUrl::fromLocalFile(b)});
        QCOMPARE(w.Memo1->toPlainText(), QStringLiteral("first"));
        // A folder and a name that does not exist are passed over: the text stays and no message
        // appears.
        Drop(w.Memo1->viewport(), {QUrl::fromLocalFile(dir.path())});
        Drop(w.Memo1->viewport(), {QUrl::fromLocalFile(dir.filePath("missing.txt"))});
        QCOMPARE(w.Memo1->toPlainText(), QStringLiteral("first"));
        QCOMPARE(m.texts, QStringList());
        // A long name is used whole.
        QString longDir = dir.path();
        // Grows the path by whole folders, since file systems limit a single name to about 255
        // characters. The result is longer than the 260 of the classic Windows path limit.
        while (longDir.size() < 320)
            longDir += QStringLiteral("/dddddddddddddddddddddddddddddddddddddddd");
        QVERIFY(QDir().mkpath(longDir));
        const QString longName = longDir + QStringLiteral("/long.txt");
        WriteFile(longName, "long");
        QVERIFY(longName.size() > 300);
        Drop(w.Memo1->viewport(), {QUrl::fromLocalFile(longName)});
        QCOMPARE(w.Memo1->toPlainText(), QStringLiteral("long"));
        // Still taken after word wrap was toggled twice.
        w.N15->trigger();
        QVERIFY(!w.N15->isChecked());
        QCOMPARE(w.Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(w.Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        w.N15->trigger();
        QVERIFY(w.N15->isChecked());
        QCOMPARE(w.Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(w.Memo1->toPlainText(), QStringLiteral("long"));
        Drop(w.Memo1->viewport(), {QUrl::fromLocalFile(b)});
        QCOMPARE(w.Memo1->toPlainText(), QStringLiteral("second"));
    }

    void editCommands()
    {
        QTemporaryDir dir;
        TFrm_Main w(dir.path());
        w.Memo1->setPlainText(QStringLiteral("hello world"));
        w.N18->trigger();
        w.N10->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("hello world"));
        QTextCursor c = w.Memo1->textCursor();
        // Selects positions 0 to 6, that is "hello " with its space, so that "world" remains.
        c.setPosition(0);
        c.setPosition(6, QTextCursor::KeepAnchor);
        w.Memo1->setTextCursor(c);
        w.N13->trigger();
        QCOMPARE(w.Memo1->toPlainText(), QStringLiteral("world"));
        // N13 removes the selection without touching the clipboard, which still holds the earlier
        // copy. N12 below removes it and does replace the clipboard.
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("hello world"));
        w.N18->trigger();
        w.N12->trigger();
        QCOMPARE(w.Memo1->toPlainText(), QString());
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("world"));
        w.N11->trigger();
        QCOMPARE(w.Memo1->toPlainText(), QStringLiteral("world"));
    }

    void fontDialogKeepsItsOwnFont()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows shows its own font dialog, which a test cannot fill in");
#endif
        QTemporaryDir dir;
        TFrm_Main w(dir.path());
        QFont chosen(QStringLiteral("DejaVu Sans"));
        chosen.setPixelSize(19);
        // N16->trigger() returns only once the dialog is closed, so the choice has to be queued
        // beforehand. The timer fires inside the dialog's own event loop.
        QTimer::singleShot(0, &w, [&] {
            w.FontDialog1()->setCurrentFont(chosen);
            w.FontDialog1()->accept();
        });
        w.N16->trigger();
        // Compared with what the dialog reports and not with 19, since the font system decides
        // which font is really used.
        QCOMPARE(w.Memo1->font().pixelSize(), w.FontDialog1()->selectedFont().pixelSize());
        QTimer::singleShot(0, &w, [&] {
            // The dialog opens on its own last font, not on "Fixedsys".
            QCOMPARE(w.FontDialog1()->currentFont().family(),
                     w.FontDialog1()->selectedFont().family());
            w.FontDialog1()->reject();
        });
        w.N16->trigger();
        QCOMPARE(w.Memo1->font().pixelSize(), w.FontDialog1()->selectedFont().pixelSize());
    }

    void helpWindow()
    {
        QTemporaryDir dir;
        TFrm_Main w(dir.path());
        w.N5->trigger();
        // The QPointer becomes null when the window is destroyed, which lets the test tell closing
        // from mere hiding.
        QPointer<TFrm_Help> first = w.HelpWindow;
        QVERIFY(first && first->isVisible());
        QCOMPARE(first->pos(), QPoint(381, 208));
        const QStringList lines = first->Memo1->toPlainText().split('\n');
        QCOMPARE(lines.size(), 24);
        QCOMPARE(lines[0], QStringLiteral("Scrivlet V" PENWICKET_VERSION "  使用帮助："));
        QCOMPARE(lines[23], QStringLiteral("如有问题或建议欢迎反馈！"));
        // This window's settings are not beside the program: Help says where.
        QCOMPARE(lines[15], QStringLiteral("设置和默认文本保存在：") +
                                QDir::toNativeSeparators(dir.path()));
        QCOMPARE(first->Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(first->Memo1->isReadOnly());
        // While the window is open, a second trigger must reuse it and not open another.
        w.N5->trigger();
        QCOMPARE(w.HelpWindow.data(), first.data());
        // Moved away first, so that the last check shows a new window at the fixed position and
        // not at the place where the old one was left.
        first->move(10, 10);
        first->close();
        QTRY_VERIFY(!first); // destroyed on close
        QVERIFY(!w.HelpWindow);
        w.N5->trigger();
        QVERIFY(w.HelpWindow);
        QCOMPARE(w.HelpWindow->pos(), QPoint(381, 208));
    }

    void aboutWindow_data()
    {
        QTest::addColumn<bool>("okButton");
        QTest::newRow("OK") << true;
        QTest::newRow("close box") << false;
    }
    void aboutWindow()
    {
        QFETCH(bool, okButton);
        QTemporaryDir dir;
        TFrm_Main w(dir.path());
        // The timer's code only records what it sees, and the checks follow after the trigger. A
        // failing check in there would return before the window is closed, and the trigger would
        // never come back.
        bool seen = false, modal = false;
        QPoint pos, want;
        QTimer::singleShot(0, &w, [&] {
            TFrm_About* a = w.AboutWindow;
            // seen then stays false and the test fails on it below.
            if (!a) return;
            seen = true;
            modal = a->isModal();
            const QSize screen = a->screen()->geometry().size();
            const QSize outer = a->frameGeometry().size();
            pos = a->frameGeometry().topLeft();
            // Centred by the outer frame, title bar included: a 400 x 300 frame on a 1920 x 1080
            // screen belongs at (760, 390).
            want = QPoint((screen.width() - outer.width()) / 2,
                          (screen.height() - outer.height()) / 2);
            if (okButton)
                a->SpeedButton1Click();
            else
                a->close();
        });
        w.N6->trigger();
        QVERIFY(seen);
        QVERIFY(modal);
        QCOMPARE(pos, want);
        // Either way of closing must leave the pointer null.
        QVERIFY(!w.AboutWindow);
    }

    void addressesHandedOut()
    {
        // OpenAddress must answer false for a local file, a script, a bare path and an empty
        // string. No address it would accept is tried, so running the test opens no browser.
        QVERIFY(!TFrm_About::OpenAddress(QStringLiteral("file:///etc/passwd")));
        QVERIFY(!TFrm_About::OpenAddress(QStringLiteral("javascript:alert(1)")));
        QVERIFY(!TFrm_About::OpenAddress(QStringLiteral("/bin/sh")));
        QVERIFY(!TFrm_About::OpenAddress(QString()));
    }

    void cooperationNote()
    {
        QTemporaryDir dir;
        WriteFile(
            dir.filePath("System.ini"),
            G("[Contact]\r\nEmail=me@example.com\r\nQQ=12345\r\nBlog=http://blog.example\r\n"));
        TFrm_Main w(dir.path());
        Messages m;
        w.SpeedButton6Click();
        // The three values from the [Contact] section arrive in one single message, with CRLF
        // breaks after the second and third.
        QCOMPARE(
            m.texts,
            QStringList{QStringLiteral(
                "欢迎广告合作：E-mail:me@example.com;QQ:12345\r\nBlog:http://blog.example\r\n")});
    }
};

// Makes the QApplication the widgets need and runs the private slots. Because the Q_OBJECT class
// is defined in a .cpp file, the generated moc file has to be included after it.
QTEST_MAIN(TstEditor)
#include "tst_editor.moc"
