#pragma once
#include "settings/Settings.h"

#include <QDialog>

class QLabel;

// The About box: modal, centred on the screen each time it opens.
class TFrm_About : public QDialog
{
    Q_OBJECT

public:
    explicit TFrm_About(const Settings::Contact& contact, QWidget* parent = nullptr);
    QLabel* Label8 = nullptr; // e-mail link
    QLabel* Label9 = nullptr; // first shop
    QLabel* Label6 = nullptr; // second shop
    void FormCreate();
    void SpeedButton1Click();
    void Label8Click();
    void Label9Click();
    void Label6Click();
    // Hands an address to the desktop; only mailto, http and https go out.
    static bool OpenAddress(const QString& address);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    Settings::Contact contact_;
};
