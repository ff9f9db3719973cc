#include "editor/Help.h"

#include "Version.h"
#include "widgets/Fonts.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QVBoxLayout>

QStringList TFrm_Help::HelpLines(const QString& contactLine, const QStringList& keys,
                                 const QString& settingsFolder)
{
    // Each key line names the key in force; an action without one says so.
    auto key = [&](int i, const char* with, const char* without) {
        const QString k = keys.value(i);
        return k.isEmpty() ? QString::fromUtf8(without) : QString::fromUtf8(with).arg(k);
    };
    QStringList lines{
        QStringLiteral("Scrivlet V" PENWICKET_VERSION "  使用帮助："),
        QString(),
        QStringLiteral("Tallowin是一款适合上班族炒股的工具软件；"),
        QStringLiteral("通过设置背景文本，以及快速隐藏，显示时分图,日K线；具有很强的隐蔽"),
        QStringLiteral("性；"),
        QString(),
        QStringLiteral("该软件操作简单，实用；"),
        QStringLiteral("输入股票代码，点击分时图或K线图进行查询."),
        key(0, "通过快捷键%1,可以快速的显示隐藏炒股信息；", "显示隐藏炒股信息的快捷键未设置；"),
        key(1, "快捷键%1,快速隐藏图片", "隐藏图片的快捷键未设置"),
        key(2, "快捷键%1,快速退出程序", "退出程序的快捷键未设置"),
        QString(),
        QStringLiteral("还可以设置图片初始比例，以及显示黑白色和彩色；"),
        QStringLiteral("设置图片透明度。"),
        QStringLiteral("如需帮助，或定制功能请联系：") + contactLine,
        QString(),
        QStringLiteral("使用前，保证IE能够正常上网."),
        QString(),
        QStringLiteral("声明："),
        QStringLiteral("软件不保证信息的准确性、真实性、完整性、有效性、及时性、原"),
        QStringLiteral("创性等,据此操作，风险自担。"),
        QStringLiteral("本软件仅供学习，参考，请下载后及时删除。"),
        QStringLiteral("本软件获取的信息来自第三方网站，其版权属原网站所有。"),
        QStringLiteral("如有问题或建议欢迎反馈！"),
    };
    // Settings kept away from the program (its own folder could not be
    // written): said, or the user would look for them beside it. The line
    // takes the place of the blank after the contact line, so that the page
    // keeps its length and nothing goes below the window's edge.
    if (!settingsFolder.isEmpty())
        lines[15] = QStringLiteral("设置和默认文本保存在：") + QDir::toNativeSeparators(settingsFolder);
    return lines;
}

TFrm_Help::TFrm_Help(const QString& contactLine, const QStringList& keys,
                     const QString& settingsFolder, QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Frm_Help"));
    setAttribute(Qt::WA_DeleteOnClose); // closing destroys it
    setWindowTitle(QStringLiteral("帮助"));
    setFont(Fonts::Window());
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFont(Fonts::Text());
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setPlainText(
        HelpLines(contactLine, keys, settingsFolder).join(QStringLiteral("\r\n")));
    l->addWidget(Memo1);
    // The designed outer size is 587 x 457 at 381,208.
    move(381, 208);
    resize(587 - 16, 457 - 38);
}
