// The yardstick for the program's start: a bare Qt 6 window of the same
// size with a text area and an editor's five menus, nothing else. Its
// WM_CLASS is "barewindow", for firstframe.
// usage: barewindow
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("barewindow"));
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("新建 文本文件.txt - 记事本"));
    for (const char* name : {"文件", "编辑", "格式", "查看", "帮助"}) {
        QMenu* m = w.menuBar()->addMenu(QString::fromUtf8(name));
        for (int i = 0; i < 6; ++i)
            m->addAction(QStringLiteral("项目 %1").arg(i + 1));
    }
    auto* text = new QPlainTextEdit(&w);
    text->setPlainText(QStringLiteral("新建文本"));
    w.setCentralWidget(text);
    w.resize(769, 500);
    w.show();
    return app.exec();
}
