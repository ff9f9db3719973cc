#include "editor/LongLines.h"

#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

namespace LongLines
{
namespace
{
bool AnyLong(QTextBlock from, const QTextBlock& to)
{
    for (QTextBlock b = from; b.isValid(); b = b.next()) {
        if (b.length() > kLongLine) return true;
        if (b == to) break;
    }
    return false;
}

// The plain text layout, which chooses how lines wrap before it lays out
// what changed: after, the long line would already have cost its time.
class LinearLayout : public QPlainTextDocumentLayout
{
public:
    explicit LinearLayout(QTextDocument* doc) : QPlainTextDocumentLayout(doc) {}

    void documentChanged(int from, int removed, int added) override
    {
        QTextDocument* doc = document();
        if (!choosing_) {
            QTextOption option = doc->defaultTextOption();
            const bool anywhere = option.wrapMode() == QTextOption::WrapAnywhere;
            // Wrapping anywhere: only a long line keeps it so, is one left?
            const bool want = anywhere
                                  ? AnyLong(doc->firstBlock(), QTextBlock())
                                  : AnyLong(doc->findBlock(from), doc->findBlock(from + added));
            if (want != anywhere) {
                choosing_ = true;
                option.setWrapMode(want ? QTextOption::WrapAnywhere
                                        : QTextOption::WrapAtWordBoundaryOrAnywhere);
                doc->setDefaultTextOption(option); // lays the whole text out again
                choosing_ = false;
                return;
            }
        }
        QPlainTextDocumentLayout::documentChanged(from, removed, added);
    }

private:
    bool choosing_ = false;
};
} // namespace

void SetText(QPlainTextEdit* edit, const QString& text)
{
    bool anyLong = false;
    for (qsizetype from = 0; from <= text.size() && !anyLong;) {
        qsizetype end = from;
        while (end < text.size() && text[end] != u'\n' && text[end] != u'\r' &&
               text[end] != QChar::ParagraphSeparator && text[end] != QChar::LineSeparator)
            ++end;
        anyLong = end - from >= kLongLine;
        from = end + 1;
    }
    QTextDocument* doc = edit->document();
    QTextOption option = doc->defaultTextOption();
    const auto mode =
        anyLong ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
    if (option.wrapMode() != mode) {
        doc->clear(); // nothing to lay out again
        option.setWrapMode(mode);
        doc->setDefaultTextOption(option);
    }
    edit->setPlainText(text);
}

bool WrapsAnywhere(const QPlainTextEdit* edit)
{
    return edit->document()->defaultTextOption().wrapMode() == QTextOption::WrapAnywhere;
}

void KeepLinear(QPlainTextEdit* edit)
{
    auto* doc = new QTextDocument(edit);
    doc->setDocumentLayout(new LinearLayout(doc));
    doc->setPlainText(edit->toPlainText());
    QTextOption option = doc->defaultTextOption();
    option.setWrapMode(edit->wordWrapMode());
    doc->setDefaultTextOption(option);
    edit->setDocument(doc); // the edit's own first document goes with it
}
} // namespace LongLines
