#pragma once
// System-wide hot keys: one interface, one implementation per platform
// (X11, Windows, none), chosen at build time.
#include <functional>
#include <memory>

class QWidget;

class HotKeys
{
public:
    using Handler = std::function<void(int id)>;
    enum Key { F1 = 1, F2 = 2, F3 = 3 };

    // window receives the keys; handler runs with the id given at Register.
    static std::unique_ptr<HotKeys> Create(QWidget* window, Handler handler);
    virtual ~HotKeys() = default;
    // False when the key could not be taken (another program holds it).
    virtual bool Register(int id, Key key) = 0;
    virtual void Unregister(int id) = 0;
};
