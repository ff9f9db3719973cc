#pragma once
// System-wide hot keys: one interface, one backend per platform in
// platform/<name>/, the backend chosen by CMake (PENWICKET_PLATFORM).
#include <functional>
#include <memory>

class QWidget;

class HotKeys
{
public:
    using Handler = std::function<void(int id)>;
    enum Key { F1 = 1, F2 = 2, F3 = 3 };

    // window receives the keys; handler runs with the id given at Register.
    // Defined once, by the backend the build compiles in.
    static std::unique_ptr<HotKeys> Create(QWidget* window, Handler handler);
    virtual ~HotKeys() = default;
    // False when the key could not be taken (another program holds it).
    virtual bool Register(int id, Key key) = 0;
    virtual void Unregister(int id) = 0;
};

// No hot keys: the "none" backend, and what a backend hands out in a session
// its system is not running (the offscreen platform under an X11 build).
class NoHotKeys final : public HotKeys
{
public:
    bool Register(int, Key) override { return false; }
    void Unregister(int) override {}
};
