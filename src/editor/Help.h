#pragma once
#include <QWidget>

class QPlainTextEdit;

// The help page: modeless, one at a time, destroyed when it closes.
class TFrm_Help : public QWidget
{
    Q_OBJECT

public:
    // keys: the hide-all, picture and quit keys in force, as their names
    // ("F1", "Ctrl+Alt+H"); an empty name for an action without a key.
    // settingsFolder: where System.ini is when that is not beside the
    // program, else empty.
    explicit TFrm_Help(const QString& contactLine,
                       const QStringList& keys = {QStringLiteral("F1"), QStringLiteral("F2"),
                                                  QStringLiteral("F3")},
                       const QString& settingsFolder = QString(), QWidget* parent = nullptr);
    QPlainTextEdit* Memo1 = nullptr;
    static QStringList HelpLines(const QString& contactLine, const QStringList& keys,
                                 const QString& settingsFolder = QString());
};
