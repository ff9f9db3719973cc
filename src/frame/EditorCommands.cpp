// The text area's commands: files, clipboard, wrap, font, the default text
// and dropped files.
#include "editor/DecoyText.h"
#include "editor/TextFile.h"
#include "frame/EventHook.h"
#include "frame/Main.h"

#include "editor/LongLines.h"
#include "widgets/MessageSeam.h"

#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

namespace
{
// Files dropped on the text area are opened; anything else dropped there is
// left to the text area (text is inserted as usual). A drop is taken as a
// copy, whatever the source proposes: a move would have the source delete
// the file once it is opened.
bool MemoDrop(TFrm_Main* window, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* de = static_cast<QDragMoveEvent*>(event);
        if (!de->mimeData()->hasUrls()) return false;
        if (!(de->possibleActions() & Qt::CopyAction)) {
            de->ignore();
            return true;
        }
        de->setDropAction(Qt::CopyAction);
        de->accept();
        return true;
    }
    case QEvent::Drop: {
        auto* de = static_cast<QDropEvent*>(event);
        if (!de->mimeData()->hasUrls()) return false;
        if (!(de->possibleActions() & Qt::CopyAction)) {
            de->ignore();
            return true;
        }
        QStringList paths;
        for (const QUrl& u : de->mimeData()->urls())
            if (u.isLocalFile()) paths << u.toLocalFile();
        de->setDropAction(Qt::CopyAction);
        de->accept();
        window->MemoDropFiles(paths);
        return true;
    }
    default:
        return false;
    }
}
} // namespace

void TFrm_Main::InstallMemoDropHandler()
{
    // Drops land on the viewport; the hook outlives any change of the
    // scroll bars, so word wrap never ends the acceptance.
    Memo1->setAcceptDrops(true);
    Memo1->viewport()->setAcceptDrops(true);
    auto* hook =
        new EventHook(this, [this](QObject*, QEvent* event) { return MemoDrop(this, event); });
    hook->Watch(Memo1->viewport());
    hook->Watch(Memo1);
}

void TFrm_Main::MemoDropFiles(const QStringList& paths)
{
    if (paths.isEmpty()) return;
    try {
        LoadTextFrom(paths.first()); // the name is used whole, however long
    } catch (...) {
        // A dropped file that cannot be read is ignored without a word.
    }
}

void TFrm_Main::LoadDefaultText()
{
    const QString path = places_.DefaultText();
    if (!QFileInfo::exists(path)) return;
    TextFile::Loaded l;
    try {
        l = TextFile::Read(path, TextFile::Kind::Own);
    } catch (const EError& e) {
        // Said once the window is up; the decoy text stays meanwhile.
        QTimer::singleShot(0, this, [this, text = e.Text()] { MessageSeam::Show(this, text); });
        return;
    }
    LongLines::SetText(Memo1, l.text);
    memoEncoding_ = l.encoding;
    defaultTextLoaded_ = true;
}

void TFrm_Main::LoadTextFrom(const QString& path)
{
    const TextFile::Loaded l = TextFile::Read(path);
    ShowWatch(false); // an opened file is the user's text: it is shown
    LongLines::SetText(Memo1, l.text);
    memoEncoding_ = l.encoding;
}

namespace
{
// The text as typed: toPlainText() would turn no-break spaces into blanks.
QString MemoText(const QPlainTextEdit* memo)
{
    QString raw = memo->document()->toRawText();
    raw.replace(QChar::ParagraphSeparator, u'\n');
    return raw;
}
} // namespace

void TFrm_Main::SaveTextTo(const QString& path)
{
    TextFile::Write(path, MemoText(Memo1), memoEncoding_);
}

void TFrm_Main::aaa1Click()
{
    if (BringBackHeldDialog()) return;
    if (OpenDialog1()->exec() != QDialog::Accepted || OpenDialog1()->selectedFiles().isEmpty())
        return;
    LoadTextFrom(OpenDialog1()->selectedFiles().first());
}

void TFrm_Main::ccc1Click()
{
    if (BringBackHeldDialog()) return;
    if (SaveDialog1()->exec() != QDialog::Accepted || SaveDialog1()->selectedFiles().isEmpty())
        return;
    SaveTextTo(SaveDialog1()->selectedFiles().first());
    ClearAlertMark(); // saved, as the editor's own mark says
}

// Cut, copy, paste and select all are the text area's own slots (the menu
// table connects them); delete has none.
void TFrm_Main::N13Click()
{
    if (WatchShown()) return; // the note is read-only; the text is not in sight
    Memo1->textCursor().removeSelectedText();
}

void TFrm_Main::N15Click()
{
    if (N15->isChecked()) {
        Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    } else {
        // A horizontal scroll bar turns wrapping off.
        Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    }
}

void TFrm_Main::N16Click()
{
    if (BringBackHeldDialog()) return;
    // The dialog opens on its own last font, not on the text area's.
    const QFont start = FontDialog1()->currentFont();
    if (FontDialog1()->exec() != QDialog::Accepted) {
        FontDialog1()->setCurrentFont(start);
        return;
    }
    Memo1->setFont(FontDialog1()->selectedFont());
    ShowWatchText(); // the note's size follows the text's
}

void TFrm_Main::N17Click()
{
    const QString path = places_.DefaultText();
    TextFile::Write(path, MemoText(Memo1), TextFile::Encoding::CodePage);
    MessageSeam::Show(this, QStringLiteral("默认文本保存成功！"));
}
