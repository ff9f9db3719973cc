/*
 * Tests the settings code on three levels: pure functions that parse or build lists, menu indices
 * and INI text, reads and writes of real System.ini files, and the choice of the folder those
 * files live in. A slot whose name ends in _data fills a table, and the slot of the same name
 * without it runs once per row. Tests that touch the disk work in a QTemporaryDir of their own, so
 * they share no files. What they do share is the process environment: the folder tests point HOME,
 * APPDATA or the XDG variables at temporary folders around the call to FilePlaces::Choose and must
 * put them back before they compare.
 */
#include "settings/FilePlaces.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"
#include "text/Codec.h"
#include "text/Error.h"

#include "Files.h"
#include "ReadOnly.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>

#include <QTest>
#ifdef Q_OS_WIN
#include <windows.h>
#include <aclapi.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

using Items = QList<QByteArray>;

class TstSettings : public QObject
{
    Q_OBJECT

private slots:
    void split_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<Items>("items");
        QTest::newRow("empty") << QByteArray() << Items{};
        QTest::newRow("one") << QByteArray("601939 | A") << Items{"601939 | A"};
        // A # closes the item before it and does not open a new one at the end of the text: a#b#
        // is two items, not three. By the same rule a lone # is one empty item, and an empty text
        // has none at all.
        QTest::newRow("trailing #") << QByteArray("a#b#") << Items{"a", "b"};
        QTest::newRow("middle empty") << QByteArray("a##b") << Items{"a", "", "b"};
        QTest::newRow("leading #") << QByteArray("#a") << Items{"", "a"};
        QTest::newRow("only #") << QByteArray("#") << Items{""};
    }
    void split()
    {
        QFETCH(QByteArray, value);
        QFETCH(Items, items);
        QCOMPARE(Settings::SplitCodeList(value), items);
    }

    // Joining is not the exact inverse of splitting. An empty item at the front vanishes, one in
    // the middle is kept as ##, and one at the end leaves a closing #, which SplitCodeList then
    // reads as no item: {"a", ""} becomes a# and comes back as {"a"}.
    void joinDropsLeadingEmptyItems()
    {
        QCOMPARE(Settings::JoinCodeList({"", "a"}), QByteArray("a"));
        QCOMPARE(Settings::JoinCodeList({"a", "", "b"}), QByteArray("a##b"));
        QCOMPARE(Settings::JoinCodeList({"a", ""}), QByteArray("a#"));
    }

    // Only a value that reads as zero, in decimal or with a 0x or $ prefix, turns colour off. Text
    // that is no number, and an empty value, count as on.
    void multiColor_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("colour");
        QTest::newRow("0") << QByteArray("0") << false;
        QTest::newRow("0x0") << QByteArray("0x0") << false;
        QTest::newRow("$0") << QByteArray("$0") << false;
        QTest::newRow("1") << QByteArray("1") << true;
        QTest::newRow("2") << QByteArray("2") << true;
        QTest::newRow("-1") << QByteArray("-1") << true;
        QTest::newRow("yes") << QByteArray("yes") << true;
        QTest::newRow("empty") << QByteArray("") << true;
    }
    void multiColor()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, colour);
        QCOMPARE(Settings::ParseMultiColor(value), colour);
    }

    // The match is on the text, not on the number: 1.5 is item 0, but 1.50 gives 2, the same as
    // 2.0. Code that writes these values must therefore keep the exact spelling the menu knows.
    void menuIndex()
    {
        QCOMPARE(Settings::ScaleItemIndex("1.5"), 0);
        QCOMPARE(Settings::ScaleItemIndex("0.5"), 4);
        QCOMPARE(Settings::ScaleItemIndex("2.0"), 2);
        QCOMPARE(Settings::ScaleItemIndex("1.50"), 2);
        QCOMPARE(Settings::TransItemIndex("0.2"), 3);
        QCOMPARE(Settings::TransItemIndex("1.00"), 0);
    }

    void recordItem()
    {
        // Starts as true so that the check below proves RecordItem clears it, and not merely that
        // it left it alone.
        bool changed = true;
        QStringList l{QStringLiteral("abc | X")};
        // An item that differs only in letter case counts as already present: the list comes back
        // the same, with the old spelling and order.
        QCOMPARE(Settings::RecordItem(l, QStringLiteral("ABC | x"), &changed), l);
        QVERIFY(!changed);
        QStringList many;
        for (int i = 0; i < 20; ++i)
            many << QString::number(i);
        // A hand-written list over 16 loses only its first item per new code.
        const QStringList next = Settings::RecordItem(many, QStringLiteral("new"), &changed);
        // The flag is still false from the first call, so this shows that it gets set. The list
        // held 0 to 19: 0 goes from the front and the new code is added at the end, which leaves
        // 20 items starting at 1.
        QVERIFY(changed);
        QCOMPARE(next.size(), 20);
        QCOMPARE(next.first(), QStringLiteral("1"));
        QCOMPARE(next.last(), QStringLiteral("new"));
    }

    void iniFind_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("expected"); // "<none>" when absent
        QTest::newRow("plain") << QByteArray("[Size]\r\nScale=1.5\r\n") << QByteArray("1.5");
        QTest::newRow("case") << QByteArray("[size]\nSCALE=1.5\n") << QByteArray("1.5");
        // Blanks are dropped around the section name inside its brackets, around the key and
        // around the value.
        QTest::newRow("blanks") << QByteArray(" [ Size ] \n  Scale =  1.5  \n")
                                << QByteArray("1.5");
        QTest::newRow("quotes") << QByteArray("[Size]\nScale=\"1.5\"\n") << QByteArray("1.5");
        QTest::newRow("first wins") << QByteArray("[Size]\nScale=1\nScale=2\n") << QByteArray("1");
        QTest::newRow("other section") << QByteArray("[Color]\nScale=1\n") << QByteArray("<none>");
        QTest::newRow("comment") << QByteArray("[Size]\n;Scale=9\nScale=3\n") << QByteArray("3");
        // An empty value is a found value: it must not be mistaken for a missing key, and so must
        // not give way to the caller's default.
        QTest::newRow("empty value") << QByteArray("[Size]\nScale=\n") << QByteArray("");
        // Guards against a value being cut to the size of some fixed buffer.
        QTest::newRow("long value")
            << QByteArray("[Size]\nScale=" + QByteArray(5000, 'x') + "\n") << QByteArray(5000, 'x');
    }
    void iniFind()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, expected);
        // The result is optional, and value_or turns its empty state into the marker the table
        // uses, so one comparison covers found, empty and absent.
        const auto v = IniFile::Find(content, "Size", "Scale");
        QCOMPARE(v.value_or("<none>"), expected);
        // The index that reads every key at once answers the same.
        QCOMPARE(IniFile::Index(content).Find("size", " SCALE ").value_or("<none>"), expected);
    }

    // A section's keys in file order, as Find reads each; and a section as
    // large as the read cap is read in one pass, not key against key.
    void iniSection()
    {
        // The section occurs twice in different letter case, with another one between. The second
        // part repeats the key 600519, repeats AB as ab, and has a line without an equals sign.
        const QByteArray content = "[Alerts]\r\n600519=1400,1250\r\n; a note\r\n"
                                   "[Other]\r\n000001=9,\r\n"
                                   "[alerts]\r\n 601939 = \"10,\" \r\nNoValue\r\n"
                                   "600519=1,1\r\nAB=x\r\nab=y\r\n";
        using Keys = QList<std::pair<QByteArray, QByteArray>>;
        // Both parts are read as one section. The later 600519=1,1 and ab=y lose to the first key
        // of that name, the comment and NoValue give no entry, 000001 belongs to the other
        // section, and 601939 loses its blanks and quotes but keeps its comma.
        QCOMPARE(IniFile::Section(content, "ALERTS"),
                 Keys({{"600519", "1400,1250"}, {"601939", "10,"}, {"AB", "x"}}));
        QCOMPARE(IniFile::Section(content, "Missing"), Keys());

        QByteArray big = "[Alerts]\r\n";
        // A line is 11 bytes while the number has six digits, so stopping 32 bytes short of the
        // cap keeps the last line whole and below it. The keys all differ, which is the costliest
        // case for a search for duplicates: none is found early.
        for (int i = 0; big.size() < IniFile::kReadCap - 32; ++i)
            big += QByteArray::number(100000 + i) + "=1,\r\n";
        QElapsedTimer t;
        t.start();
        const Keys keys = IniFile::Section(big, "Alerts");
        QVERIFY2(t.elapsed() < 30000, QByteArray::number(t.elapsed())); // against a hang
        QVERIFY(keys.size() > 300000);
        QCOMPARE(keys.first(), (std::pair<QByteArray, QByteArray>("100000", "1,")));
    }

    // The section, key and new value are the same for all rows; only the text before the change
    // varies. With no text to take line ends from, as in the first row, CRLF is used.
    void iniPut_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("new file") << QByteArray() << QByteArray("[Size]\r\nScale=0.8\r\n");
        QTest::newRow("replace keeps rest")
            << QByteArray("; mine\r\n[Size]\r\nScale=1.0\r\nOther=x\r\n")
            << QByteArray("; mine\r\n[Size]\r\nScale=0.8\r\nOther=x\r\n");
        QTest::newRow("LF file") << QByteArray("[Size]\nScale=1.0\n")
                                 << QByteArray("[Size]\nScale=0.8\n");
        // The new key goes after the last line with text in its section, ahead of the blank line,
        // so the gap before [Color] stays where it was.
        QTest::newRow("add key to section")
            << QByteArray("[Size]\r\nOther=x\r\n\r\n[Color]\r\nIsMultiColor=1\r\n")
            << QByteArray("[Size]\r\nOther=x\r\nScale=0.8\r\n\r\n[Color]\r\nIsMultiColor=1\r\n");
        // The missing break has to be added first, or the new section header would be glued to the
        // value 1.
        QTest::newRow("append section no final break")
            << QByteArray("[Color]\r\nIsMultiColor=1")
            << QByteArray("[Color]\r\nIsMultiColor=1\r\n[Size]\r\nScale=0.8\r\n");
        // Find answers with the first duplicate, so that is the one to change; changing the second
        // would have no effect on what is read.
        QTest::newRow("only first duplicate") << QByteArray("[Size]\nScale=1\nScale=2\n")
                                              << QByteArray("[Size]\nScale=0.8\nScale=2\n");
        // What is added uses the line ends the file already has.
        QTest::newRow("new section, LF file")
            << QByteArray("[Color]\nIsMultiColor=1\n")
            << QByteArray("[Color]\nIsMultiColor=1\n[Size]\nScale=0.8\n");
        QTest::newRow("new section, CR file")
            << QByteArray("[Color]\rIsMultiColor=1")
            << QByteArray("[Color]\rIsMultiColor=1\r[Size]\rScale=0.8\r");
        // Section names match whatever their letter case, as the reader's do:
        // a hand-written [size] gets no second [Size].
        QTest::newRow("lower-case section")
            << QByteArray("[size]\r\nScale=1.0\r\n") << QByteArray("[size]\r\nScale=0.8\r\n");
        QTest::newRow("upper-case section, new key")
            << QByteArray("[SIZE]\r\nOther=x\r\n")
            << QByteArray("[SIZE]\r\nOther=x\r\nScale=0.8\r\n");
        QTest::newRow("new key after a last line without break, LF file")
            << QByteArray("[Size]\nOther=x") << QByteArray("[Size]\nOther=x\nScale=0.8\n");
    }
    void iniPut()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QCOMPARE(IniFile::Put(before, "Size", "Scale", "0.8"), after);
    }

    // The write must work on bytes and never decode the file. The second byte of a GBK character
    // can have the value of an ASCII sign such as | or ], and the comment and the key in [Mine]
    // are not ASCII either, yet both must come through unchanged.
    void gbkFileSurvivesWriteByteForByte()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("System.ini");
        const QByteArray before = Codec::ToGbk(QStringLiteral(
            "; 我的设置\r\n[Stock]\r\nCodeList=601939 | 建设银行\r\n\r\n[Mine]\r\n名字=值\r\n"
            "[Size]\r\nScale=1.2\r\n"));
        {
            // The inner block closes the file, and so flushes it, before WriteString reads it.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(before);
        }
        const QByteArray newList =
            Codec::ToGbk(QStringLiteral("601939 | 建设银行#600000 | 浦发银行"));
        IniFile::WriteString(path, "Stock", "CodeList", newList);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray after = f.readAll();
        QByteArray expected = before;
        // Built from the old bytes with just the one line exchanged, so a change anywhere else in
        // the file fails the comparison.
        expected.replace(Codec::ToGbk(QStringLiteral("CodeList=601939 | 建设银行\r\n")),
                         "CodeList=" + newList + "\r\n");
        QCOMPARE(after, expected);
        // The names are given in lower case on purpose, and the value comes back as the GBK bytes
        // that were written.
        QCOMPARE(IniFile::ReadString(path, "stock", "codelist", ""), newList);
    }

    void writeToReadOnlyFolderRaises()
    {
        QTemporaryDir dir;
        MakeUnwritable(dir.path(), "System.ini");
        const QString path = dir.filePath("System.ini");
        try {
            IniFile::WriteString(path, "Size", "Scale", "1.5");
            QFAIL("no error");
        } catch (const EError& e) {
            QVERIFY2(ChineseAboutFile(e.Text(), QStringLiteral("无法保存设置文件"), path),
                     qPrintable(e.Text()));
        }
        // Done before dir goes out of scope, because its destructor deletes the folder.
        MakeWritable(dir.path());
    }

    void historyItemStaysOneItem_data()
    {
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("item");
        QTest::newRow("plain") << QByteArray("601939") << QByteArray("NAME")
                               << QByteArray("601939 | NAME");
        // The signs that have a meaning in the list, | and #, and line breaks each become one
        // blank. The replacement is one for one, so a CR LF pair leaves two blanks, as the next
        // row shows.
        QTest::newRow("bar and hash in the name")
            << QByteArray("600000") << QByteArray("A|B#C") << QByteArray("600000 | A B C");
        QTest::newRow("line breaks")
            << QByteArray("600000") << QByteArray("A\r\nB\n") << QByteArray("600000 | A  B ");
        QTest::newRow("hash in the code")
            << QByteArray("60#0") << QByteArray("X") << QByteArray("60 0 | X");
    }
    void historyItemStaysOneItem()
    {
        QFETCH(QByteArray, code);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, item);
        QCOMPARE(Settings::HistoryItem(code, name), item);
        // Two copies joined must split into exactly two again. A # left inside the item would give
        // more.
        QCOMPARE(Settings::SplitCodeList(Settings::JoinCodeList({item, item})).size(), 2);
    }

    // Another copy holds the lock for longer than a write may wait: the write
    // fails and says so, and the file is untouched.
    void lockNotTakenFailsTheWrite()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("System.ini");
        WriteFile(path, "[Size]\r\nScale=1.0\r\n");
        // The lock is a file beside the settings file, with .lock added to its name. The name here
        // must match the one WriteString uses, or the two would not exclude each other.
        QLockFile other(path + ".lock");
        QVERIFY(other.lock());
        try {
            // The last argument limits the wait for the lock, which keeps the test short.
            IniFile::WriteString(path, "Size", "Scale", "1.5", 200);
            QFAIL("no error");
        } catch (const EError& e) {
            QCOMPARE(e.Text(), QStringLiteral("无法保存设置文件“") +
                                   QDir::toNativeSeparators(path) +
                                   QStringLiteral("”：另一个程序正在写入它。"));
        }
        QCOMPARE(ReadAll(path), QByteArray("[Size]\r\nScale=1.0\r\n"));
        other.unlock();
        // The same call succeeds once the lock is free, so the failure above came from the lock
        // alone.
        IniFile::WriteString(path, "Size", "Scale", "1.5", 200);
        QCOMPARE(ReadAll(path), QByteArray("[Size]\r\nScale=1.5\r\n"));
    }

    // Past the read cap nothing is read, and everything is kept on write.
    void fileLargerThanTheReadCap()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("System.ini");
        QByteArray head = "[Size]\r\nScale=1.0\r\n[Notes]\r\n";
        const QByteArray line = "note=" + QByteArray(90, 'n') + "\r\n";
        // A line is 97 bytes, so head ends somewhere from 50 bytes before the cap to 46 bytes
        // after it. The thousand lines in tail then put [Late] well past the cap in either case.
        while (head.size() < IniFile::kReadCap - 50)
            head += line;
        const QByteArray tail = line.repeated(1000) + "[Late]\r\nKey=beyond\r\n";
        WriteFile(path, head + tail);
        QCOMPARE(IniFile::ReadString(path, "Late", "Key", "<none>"), QByteArray("<none>"));
        QCOMPARE(IniFile::ReadString(path, "Size", "Scale", ""), QByteArray("1.0"));
        IniFile::WriteString(path, "Size", "Scale", "0.5");
        QByteArray expected = head + tail;
        // The new value is as long as the old one, and the filler holds no such text, so this
        // changes one place only.
        expected.replace("Scale=1.0", "Scale=0.5");
        QCOMPARE(ReadAll(path), expected);
        // A section that is not in the part read goes before the first
        // section, where the next read finds it; a second write changes it
        // there.
        IniFile::WriteString(path, "Color", "IsMultiColor", "0");
        QCOMPARE(ReadAll(path), "[Color]\r\nIsMultiColor=0\r\n" + expected);
        QCOMPARE(IniFile::ReadString(path, "Color", "IsMultiColor", ""), QByteArray("0"));
        IniFile::WriteString(path, "Color", "IsMultiColor", "1");
        QCOMPARE(ReadAll(path), "[Color]\r\nIsMultiColor=1\r\n" + expected);
    }

    // A settings file that is a link to an endless device reads as empty and
    // is never written through.
    void linkToDevice()
    {
#ifdef Q_OS_WIN
        QSKIP("a link to a device is a Unix thing (a Windows link is a .lnk file)");
#endif
        QTemporaryDir dir;
        const QString path = dir.filePath("System.ini");
        // A read of /dev/zero never reaches an end, and what it yields is zero bytes. The empty
        // result below shows that the device's content was not taken at all, not even up to the
        // cap.
        QVERIFY(QFile::link("/dev/zero", path));
        QCOMPARE(IniFile::ReadHead(path), QByteArray());
        QVERIFY_THROWS_EXCEPTION(EError, IniFile::WriteString(path, "Size", "Scale", "1.5"));
        // The link itself must survive as well: a write that puts a new file in place by renaming
        // would have replaced it.
        QVERIFY(QFileInfo(path).isSymLink());
    }

    void portalDefaultsAndOverrides()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("System.ini");
        // Nothing has written System.ini yet, and the hosts are expected to be empty: there is no
        // built-in host name to fall back on.
        Settings::QuoteHosts p = Settings::ReadQuoteHosts(IniFile::Index(ReadAll(path)));
        QCOMPARE(p.pageHost, QByteArray());
        QCOMPARE(p.klineChartHost, QByteArray());
        IniFile::WriteString(path, "Portal", "IntradayChartHost", "Image.Example.com");
        p = Settings::ReadQuoteHosts(IniFile::Index(ReadAll(path)));
        // Host names do not depend on letter case, so reading gives them in lower case however
        // they were typed.
        QCOMPARE(p.intradayChartHost, QByteArray("image.example.com"));
        QCOMPARE(Settings::ReadContact(IniFile::Index(ReadAll(path))).email, QString());
    }

    // Where the files live: beside a copy in a folder of its own that it may
    // write, else in the XDG folders, made private; an installed copy never
    // writes beside itself, even as root.
#ifndef Q_OS_WIN
    // A copy in a folder others may write, or beside a planted link or a
    // file of another user's, keeps its files in the user's own folders:
    // nothing is read from there, nothing written through.
    void sharedFolderIsNotUsed_data()
    {
        // The text is both the case and the recipe for it: a mode or a word, then, where a file is
        // concerned, a blank and the name of that file.
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder 0777") << "0777";
        QTest::newRow("folder writable by a group of others") << "0775";
        QTest::newRow("System.ini a link to a private file") << "link System.ini";
        QTest::newRow("Temp.txt a link to a private file") << "link Temp.txt";
        QTest::newRow("System.ini writable by all") << "0666 System.ini";
        // Giving a file to another user takes root's rights, so the row exists only for root.
        if (geteuid() == 0) QTest::newRow("Temp.txt of another user") << "nobody Temp.txt";
        QTest::newRow("the user's own folder and files") << "own";
    }
    void sharedFolderIsNotUsed()
    {
        QFETCH(QString, kind);
        QTemporaryDir root;
        const QString exe = root.filePath("shared"), home = root.filePath("home");
        QVERIFY(QDir().mkpath(exe) && QDir().mkpath(home));
        const QString secret = home + "/notes.txt";
        WriteFile(secret, "private");
        QFile::setPermissions(secret, QFile::ReadOwner | QFile::WriteOwner);
        // The file that is to be a link is left out here, since QFile::link fails when the name is
        // already taken.
        for (const char* name : {"System.ini", "Temp.txt"})
            if (!kind.startsWith("link") || !kind.endsWith(QLatin1String(name)))
                WriteFile(exe + "/" + name, "[Portal]\r\nPageHost=127.0.0.9\r\n");
        chmod(QFile::encodeName(exe).constData(), 0755);
        // Modes are set outright so that the umask has no say in the result. The link is made only
        // further down: chmod follows links and would otherwise change the mode of notes.txt.
        chmod(QFile::encodeName(exe + "/System.ini").constData(), 0644);
        if (kind == "0777") chmod(QFile::encodeName(exe).constData(), 0777);
        if (kind == "0775") {
            chmod(QFile::encodeName(exe).constData(), 0775);
            // A group that is not the user's own: root's or the user's first.
            QVERIFY(chown(QFile::encodeName(exe).constData(), geteuid(),
                          geteuid() == 0 ? 100 /* users */ : getegid()) == 0);
        }
        if (kind.startsWith("link"))
            QVERIFY(QFile::link(secret, exe + "/" + kind.section(' ', 1)));
        if (kind == "0666 System.ini") chmod(QFile::encodeName(exe + "/System.ini").constData(), 0666);
        if (kind == "nobody Temp.txt")
            QVERIFY(chown(QFile::encodeName(exe + "/Temp.txt").constData(), 65534, 65534) == 0);
        // Choose looks at the environment, so both variables are saved and then pointed at the
        // temporary home. They are restored right after the call and before any check, because a
        // failed QCOMPARE returns at once and would leave them changed for the tests that follow.
        const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", home.toUtf8());
        qunsetenv("XDG_CONFIG_HOME");
        const FilePlaces p = FilePlaces::Choose(exe, FilePlaces::SystemDirs());
        qputenv("HOME", oldHome);
        // A null array means the variable was not set. It is removed again in that case, as a
        // variable that is set but empty is a different state.
        oldConfig.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", oldConfig);
        chmod(QFile::encodeName(exe).constData(), 0755);
        if (kind == "own") {
            QCOMPARE(p.Ini(), exe + "/System.ini");
            return;
        }
        // A 0775 folder of the user's private group would be fine; of
        // another group, not.
        if (kind == "0775" && geteuid() != 0) QSKIP("no group here that is not the user's");
        QCOMPARE(p.Ini(), home + "/.config/penwicket/System.ini");
        QCOMPARE(p.DefaultText(), home + "/.config/penwicket/Temp.txt");
        QCOMPARE(ReadAll(secret), QByteArray("private"));
    }
#else
    // The same on Windows: a folder, or a file in it, that its access list
    // lets others write sends the files to the user's application data.
    void sharedFolderIsNotUsed_data()
    {
        QTest::addColumn<QString>("grant"); // what Everyone may write
        QTest::newRow("Everyone may write the folder") << "folder";
        QTest::newRow("Everyone may write System.ini") << "System.ini";
        QTest::newRow("the user's own folder and files") << "";
    }
    void sharedFolderIsNotUsed()
    {
        QFETCH(QString, grant);
        QTemporaryDir root;
        const QString exe = root.filePath("shared"), appData = root.filePath("appdata");
        QVERIFY(QDir().mkpath(exe) && QDir().mkpath(appData));
        WriteFile(exe + "/System.ini", "[Portal]\r\nPageHost=127.0.0.9\r\n");
        if (!grant.isEmpty()) {
            const std::wstring target =
                QDir::toNativeSeparators(grant == "folder" ? exe : exe + "/" + grant)
                    .toStdWString();
            PACL old = nullptr, granted = nullptr;
            PSECURITY_DESCRIPTOR sd = nullptr;
            // The present access list is read first so that the new entry is merged into it and
            // the owner keeps the rights already there. The pointer old points into sd, which is
            // why only sd and granted are freed below.
            QCOMPARE(GetNamedSecurityInfoW(target.c_str(), SE_FILE_OBJECT,
                                           DACL_SECURITY_INFORMATION, nullptr, nullptr, &old,
                                           nullptr, &sd),
                     DWORD(ERROR_SUCCESS));
            EXPLICIT_ACCESS_W everyone{};
            everyone.grfAccessPermissions = GENERIC_ALL;
            everyone.grfAccessMode = GRANT_ACCESS;
            // The entry applies to the named object alone. In the folder row System.ini does not
            // inherit it, so the folder's own list must be enough to refuse the place.
            everyone.grfInheritance = NO_INHERITANCE;
            everyone.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
            everyone.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
            // The trustee name is taken through a non-const pointer, so it needs an array and not
            // a literal, and the array must live until SetEntriesInAclW has run.
            wchar_t name[] = L"Everyone";
            everyone.Trustee.ptstrName = name;
            QCOMPARE(SetEntriesInAclW(1, &everyone, old, &granted), DWORD(ERROR_SUCCESS));
            QCOMPARE(SetNamedSecurityInfoW(const_cast<wchar_t*>(target.c_str()), SE_FILE_OBJECT,
                                           DACL_SECURITY_INFORMATION, nullptr, nullptr, granted,
                                           nullptr),
                     DWORD(ERROR_SUCCESS));
            LocalFree(granted);
            LocalFree(sd);
        }
        const QByteArray oldAppData = qgetenv("APPDATA");
        qputenv("APPDATA", QDir::toNativeSeparators(appData).toUtf8());
        const FilePlaces p = FilePlaces::Choose(exe, FilePlaces::SystemDirs());
        qputenv("APPDATA", oldAppData);
        QCOMPARE(p.Ini(), grant.isEmpty() ? exe + "/System.ini"
                                          : appData + "/Penwicket/System.ini");
    }
#endif

    void filePlaces_data()
    {
        // The first three columns set the scene; beside is the expected answer, true when the
        // files are to stay next to the program.
        QTest::addColumn<bool>("listedAsSystem");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("xdgSet");
        QTest::addColumn<bool>("beside");
        QTest::newRow("portable copy") << false << false << true << true;
        QTest::newRow("installed, XDG variables") << true << false << true << false;
        QTest::newRow("installed, home defaults") << true << false << false << false;
        QTest::newRow("folder it may not write") << false << true << true << false;
    }
    void filePlaces()
    {
        QFETCH(bool, listedAsSystem);
        QFETCH(bool, readOnly);
        QFETCH(bool, xdgSet);
        QFETCH(bool, beside);
#ifdef Q_OS_WIN
        // Windows: an installed copy keeps its files in %APPDATA%\Penwicket.
        if (readOnly) QSKIP("wine runs as root here: no folder refuses a write");
        if (!beside) {
            QTemporaryDir root;
            const QString exe = root.filePath("bin");
            QVERIFY(QDir().mkpath(exe));
            const QByteArray old = qgetenv("APPDATA");
            qputenv("APPDATA", QDir::toNativeSeparators(root.filePath("appdata")).toUtf8());
            // Naming the folder itself as a system folder makes it count as installed, with no
            // need for a real installation.
            const FilePlaces p = FilePlaces::Choose(exe, {exe});
            qputenv("APPDATA", old);
            QCOMPARE(p.Ini(), root.filePath("appdata") + "/Penwicket/System.ini");
            QCOMPARE(p.DefaultText(), root.filePath("appdata") + "/Penwicket/Temp.txt");
            QCOMPARE(p.Chart(), root.filePath("appdata") + "/Penwicket/temp.tab");
            // The test never creates appdata, so Choose must have made the folder along with its
            // parent.
            QVERIFY(QFileInfo(root.filePath("appdata/Penwicket")).isDir());
            return;
        }
#else
        if (readOnly && geteuid() == 0) {
            // Root may write any folder: the row runs as nobody instead, from
            // a copy of this test that nobody may run wherever the build is.
            QTemporaryDir copy;
            // QTemporaryDir makes its folder for the owner alone; nobody needs to read and enter
            // it to start the copy.
            QFile::setPermissions(copy.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                   QFile::ExeOwner | QFile::ReadOther |
                                                   QFile::ExeOther);
            const QString exe = copy.filePath(QStringLiteral("tst_settings"));
            QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), exe));
            QFile::setPermissions(exe, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                           QFile::ExeOther);
            QProcess child;
            // The child's own test output then shows which check failed, and not just that the
            // exit code was wrong.
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            // The current folder may be one that nobody cannot enter; the root folder is open to
            // all users.
            child.setWorkingDirectory(QStringLiteral("/"));
            // The argument after the function name picks the single row. In the child geteuid() is
            // no longer 0, so it passes over this branch and runs the checks below instead of
            // starting another child.
            child.start(QStringLiteral("setpriv"),
                        {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--", exe,
                         QStringLiteral("filePlaces:folder it may not write")});
            QVERIFY(child.waitForFinished(60000));
            // Checked before the exit code, which means something only after a normal exit.
            QCOMPARE(child.exitStatus(), QProcess::NormalExit);
            QCOMPARE(child.exitCode(), 0);
            return;
        }
#endif
        QTemporaryDir root;
        const QString exe = root.filePath("bin"), home = root.filePath("home");
        QVERIFY(QDir().mkpath(exe) && QDir().mkpath(home));
        if (readOnly) QFile::setPermissions(exe, QFile::ReadOwner | QFile::ExeOwner);
        const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME"),
                         oldCache = qgetenv("XDG_CACHE_HOME");
        qputenv("HOME", home.toUtf8());
        const QString config = xdgSet ? root.filePath("cfg") : home + "/.config";
        const QString cache = xdgSet ? root.filePath("cache") : home + "/.cache";
        if (xdgSet) {
            qputenv("XDG_CONFIG_HOME", config.toUtf8());
            qputenv("XDG_CACHE_HOME", cache.toUtf8());
        } else {
            qunsetenv("XDG_CONFIG_HOME");
            // The XDG rules accept absolute paths only, so a relative value must count as not set.
            // The cache is therefore expected in .cache under home, the same as if the variable
            // were missing.
            qputenv("XDG_CACHE_HOME", "relative/is/ignored");
        }
        // The folder is listed by a roundabout path, so Choose has to compare places and not
        // spellings. In the other rows the real list is used, and the temporary folder is expected
        // not to be in it.
        const QStringList system =
            listedAsSystem ? QStringList{root.filePath("bin/../bin")} : FilePlaces::SystemDirs();
        const FilePlaces p = FilePlaces::Choose(exe, system);
        // The environment and the folder's mode are put back before the first check, since a
        // failing check leaves the function.
        qputenv("HOME", oldHome);
        oldConfig.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", oldConfig);
        oldCache.isNull() ? qunsetenv("XDG_CACHE_HOME") : qputenv("XDG_CACHE_HOME", oldCache);
        QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        if (beside) {
            QCOMPARE(p.Ini(), exe + "/System.ini");
            QCOMPARE(p.DefaultText(), exe + "/Temp.txt");
            QCOMPARE(p.Chart(), exe + "/temp.tab");
            // A copy that keeps its files beside itself must not leave empty folders in the user's
            // home either.
            QVERIFY(!QFileInfo::exists(config) && !QFileInfo::exists(home + "/.config"));
            return;
        }
        QCOMPARE(p.Ini(), config + "/penwicket/System.ini");
        QCOMPARE(p.DefaultText(), config + "/penwicket/Temp.txt");
        // The chart goes to the cache folder, apart from the settings and the text, which go to
        // the config folder.
        QCOMPARE(p.Chart(), cache + "/penwicket/temp.tab");
        // Qt reports the rights of the owner and those of the current user as separate flags. Here
        // they are the same person, so both sets appear, and the exact comparison needs both; any
        // right for group or others makes it fail.
        const auto privateDir = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
        // None of these folders existed before the call, so the parents too must be created with
        // private rights, not just the last level.
        for (const QString& d : {config, config + "/penwicket", cache, cache + "/penwicket"})
            QVERIFY2(QFileInfo(d).isDir() && QFileInfo(d).permissions() == privateDir,
                     qPrintable(d));
        IniFile::WriteString(p.Ini(), "Size", "Scale", "0.5"); // and it can be written
        QCOMPARE(IniFile::ReadString(p.Ini(), "Size", "Scale", ""), QByteArray("0.5"));
        // Neither the choice nor the write may leave anything beside the program, such as a trial
        // file or a lock.
        QVERIFY(QDir(exe).isEmpty());
    }
};

// No window system is needed, but a QCoreApplication is: filePlaces asks it for the path of this
// program. The moc file is included below because the class with Q_OBJECT is defined in a source
// file and not in a header.
QTEST_GUILESS_MAIN(TstSettings)
#include "tst_settings.moc"
