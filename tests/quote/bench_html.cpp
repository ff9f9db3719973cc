// Median time to read a page nested 100,000 elements deep (open elements
// cut at the cap) and to write it out again, for each way of nesting.
#include "browser/HtmlDoc.h"

#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <vector>

int main()
{
    const struct {
        const char* name;
        const char* open;
        const char* close;
    } pages[] = {
        {"div", "<div>", "</div>"}, {"b", "<b>", "</b>"}, {"table", "<table><tr><td>", ""}};
    const int n = 100000, runs = 7;
    for (const auto& page : pages) {
        const QString text =
            QStringLiteral("<p id=top>1.00</p>") + QString::fromLatin1(page.open).repeated(n) +
            QStringLiteral("<i id=deep>deep</i>") + QString::fromLatin1(page.close).repeated(n);
        std::vector<double> ms;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer t;
            t.start();
            HtmlDoc d(text);
            const QString html = d.RootOuterHtml();
            ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
            if (!d.ElementText(QStringLiteral("deep")) || html.isEmpty()) return 1;
        }
        std::sort(ms.begin(), ms.end());
        std::printf("%-6s %d deep: %.1f ms (median of %d)\n", page.name, n, ms[runs / 2], runs);
    }
    return 0;
}
