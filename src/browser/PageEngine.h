#pragma once
// The hidden browser as the quote request sees it. The real engine fetches
// with QtNetwork and parses with libxml2; tests may script one for timing.
#include <QByteArray>
#include <QString>

#include <functional>

class PageEngine
{
public:
    static constexpr int kComplete = 4;
    virtual ~PageEngine() = default;
    // Starts loading; returns at once. A load still running is aborted.
    virtual void Navigate(const QString& address) = 0;
    // 4 once the page of the last Navigate has loaded (or failed).
    virtual int ReadyState() const = 0;
    // Root element's outer HTML in the code page; empty with no document.
    // Throws EError when the last transfer failed.
    virtual QByteArray GetPageHtml() = 0;
    // Element's inner text in the code page; throws EError when it is missing.
    virtual QByteArray GetElementText(const QByteArray& id) = 0;
    // The last load failed because the network is down: the portal could not
    // be reached, or it says none of its sources could.
    virtual bool NetworkDown() const { return false; }
    // When the last load failed with a Retry-After in seconds: those seconds
    // (at most an hour), else 0.
    virtual int RetryAfterS() const { return 0; }
    // The last load failed because the server has no such page (404).
    virtual bool NotFound() const { return false; }

    // Called each time a load ends, loaded or failed, so that a waiting
    // request need not sleep out its pause; a load that never ends never calls it.
    std::function<void()> OnComplete;

protected:
    void Completed()
    {
        if (OnComplete) OnComplete();
    }
};
