#pragma once
// The texts a window shows, for the language checks: every "text",
// "placeholderText", "title", "tip" and "label" of a shown item, of a tool
// tip attached to a shown item, of an action or popup, and of the items in
// a popup (open or not: what the page offers behind a click).
//
//   for (const ShownText &t : shownTexts(window)) if (hasCjk(t.text)) ...

#include "support/demo_library.h"

#include <QList>
#include <QQuickWindow>
#include <QString>
#include <QStringList>

namespace moravine::test {

struct ShownText {
    QString text;
    QString where;  // class and object name of its item, and the property
};

QList<ShownText> shownTexts(QQuickWindow &window);

// Han ideographs, CJK punctuation and full-width forms ("：", "，", "（").
bool hasCjk(const QString &text);

// Every string the library sends for its tracks (and the letter rail's
// initials of them), longest first, so that a title is removed before a
// shorter part of it.
QStringList userDataOf(const DemoLibrary &library);

}  // namespace moravine::test
