#pragma once
// The portal's page form: which path asks for what, and the page and chart
// addresses the program reads. Any portal that answers these serves it.
#include "portal/Figures.h"

#include <QByteArray>

#include <optional>

namespace Portal
{
enum class Resource { Page, Intraday, Daily };

struct Target {
    Resource resource = Resource::Page;
    QByteArray market; // "sh", "sz" or "zs" (an index page)
    QByteArray code;
};
// The target of a request path (its query ignored): /sh601939.html,
// /zs000001.html, /r/sh601939.png, /k/sz000001.png. nullopt for any other.
std::optional<Target> ParsePath(const QByteArray& path);

// The page for target: GBK HTML with the quote elements when quote is given
// (stocks), the name markers and both chart addresses on chartHost. An
// index page carries no quote; a stock page without one means "no such code".
QByteArray WritePage(const Target& target, const QuoteFigures* quote, const QString& indexName,
                     const QByteArray& chartHost, int day);

// "<", "&" and quotes as entities.
QString EscapeHtml(const QString& text);
} // namespace Portal
