// Hot keys on Windows: RegisterHotKey on the main window, WM_HOTKEY back.
#include "platform/HotKeys.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QWidget>

#include <windows.h>

#include <set>

namespace
{
class WinHotKeys : public HotKeys, public QAbstractNativeEventFilter
{
public:
    WinHotKeys(QWidget* window, Handler handler)
        : hwnd_(reinterpret_cast<HWND>(window->winId())), handler_(std::move(handler))
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~WinHotKeys() override
    {
        for (int id : held_)
            UnregisterHotKey(hwnd_, id);
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
    bool Register(int id, Key key) override
    {
        const UINT vk = key == F1 ? VK_F1 : key == F2 ? VK_F2 : VK_F3;
        GlobalAddAtom(MAKEINTATOM(id));
        if (!RegisterHotKey(hwnd_, id, 0, vk)) return false;
        held_.insert(id);
        return true;
    }
    void Unregister(int id) override
    {
        UnregisterHotKey(hwnd_, id);
        GlobalDeleteAtom(static_cast<ATOM>(id));
        held_.erase(id);
    }
    bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override
    {
        auto* msg = static_cast<MSG*>(message);
        if (msg->message != WM_HOTKEY || msg->hwnd != hwnd_) return false;
        handler_(static_cast<int>(msg->wParam));
        return true;
    }

private:
    HWND hwnd_;
    Handler handler_;
    std::set<int> held_;
};
} // namespace

std::unique_ptr<HotKeys> HotKeys::Create(QWidget* window, Handler handler)
{
    return std::make_unique<WinHotKeys>(window, std::move(handler));
}
