#pragma once
// Bounds how deep a page's elements nest before the HTML parser sees it.
// A parser spends time in proportion to the depth on every tag, so a page of
// 100 000 nested tags would cost minutes and gigabytes; browsers stop nesting
// at a fixed depth and put deeper elements beside each other instead. This
// does the same on the markup: past maxDepth open elements, each new element
// first closes the previous deep one, so it becomes its sibling. Text, ids
// and attributes all stay; only the deep structure is flattened.
// The end tags </body> and </html> go too: browsers ignore them, and the
// parser would close its tree there and start another for what follows.
#include <QByteArray>

QByteArray CapNesting(const QByteArray& html, int maxDepth);
