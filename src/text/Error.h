#pragma once
// The one error type handlers raise; its text is what the error box shows.
#include <QString>

#include <stdexcept>

class EError : public std::runtime_error
{
public:
    explicit EError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& Text() const { return text_; }

private:
    QString text_;
};
