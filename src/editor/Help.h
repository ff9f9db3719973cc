#pragma once
#include <QWidget>

class QPlainTextEdit;

// The help page: modeless, one at a time, destroyed when it closes.
class TFrm_Help : public QWidget
{
    Q_OBJECT

public:
    explicit TFrm_Help(const QString& contactLine, QWidget* parent = nullptr);
    QPlainTextEdit* Memo1 = nullptr;
    static QStringList HelpLines(const QString& contactLine);
};
