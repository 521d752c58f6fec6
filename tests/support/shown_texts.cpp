/*
 * Gathers the strings a window presents and the strings that come from the demo library, so that a
 * check can tell the app's own wording from user data. One recursive walk follows both QObject
 * children and visual children, starting at the content item and then at the window's own
 * children, and a shared set of visited objects keeps a text from being listed twice.
 */
#include "support/shown_texts.h"

#include "support/router_scene.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace moravine::test {

namespace {

// A menu's or popup's content belongs to its button, open or not.
bool insidePopup(const QQuickItem *item) {
    // Two chains are climbed because ownership and visual nesting differ: an item may be owned by
    // the popup, or merely sit in a visual tree whose top is the popup's item.
    for (const QObject *o = item; o; o = o->parent())
        if (o->inherits("QQuickPopup")) return true;
    const QQuickItem *top = item;
    while (top->parentItem()) top = top->parentItem();
    return top->inherits("QQuickPopupItem");
}

QString describe(const QObject *object) {
    return QString::fromLatin1(object->metaObject()->className()) + QLatin1Char('#') + object->objectName();
}

void collect(const QObject *object, QList<ShownText> &out, QSet<const QObject *> &seen) {
    // An object can be reached both as a QObject child and as a visual child.
    if (seen.contains(object)) return;
    seen.insert(object);
    static const char *const properties[] = {"text", "placeholderText", "title", "tip", "label"};
    const auto *item = qobject_cast<const QQuickItem *>(object);
    bool counts = false;
    if (item) {
        counts = RouterScene::effectivelyVisible(item) || insidePopup(item);
    } else if (object->inherits("QQuickToolTipAttached")) {
        // The attached object is no item itself; its parent is the item it is attached to, and
        // that item's visibility decides.
        counts = RouterScene::effectivelyVisible(qobject_cast<const QQuickItem *>(object->parent()));
    } else if (object->inherits("QQuickAction") || object->inherits("QQuickPopup")) {
        counts = true;
    }
    if (counts) {
        for (const char *name : properties) {
            const QVariant value = object->property(name);
            // A property the object lacks reads as an invalid variant, and one such as "label" may
            // hold an item, so the type is checked before the text is taken.
            if (value.typeId() == QMetaType::QString && !value.toString().isEmpty())
                out.append({value.toString(), describe(object) + QLatin1Char('.') + QLatin1String(name)});
        }
    }
    // Items hang off their visual parent, which need not own them.
    for (const QObject *child : object->children()) collect(child, out, seen);
    if (item)
        for (const QQuickItem *child : item->childItems()) collect(child, out, seen);
}

}  // namespace

QList<ShownText> shownTexts(QQuickWindow &window) {
    QList<ShownText> texts;
    QSet<const QObject *> seen;
    collect(window.contentItem(), texts, seen);
    // Popups, menus and tool tips open in the overlay or hang off the window.
    for (const QObject *child : window.children()) collect(child, texts, seen);
    return texts;
}

// A full-width comma (U+FF0C) matches by the last range. Kana, U+3040 to U+30FF, lie between the
// first two ranges and do not match.
bool hasCjk(const QString &text) {
    static const QRegularExpression re(QStringLiteral("[\\x{3000}-\\x{303F}\\x{3400}-\\x{4DBF}\\x{4E00}-\\x{9FFF}"
                                                      "\\x{F900}-\\x{FAFF}\\x{FF00}-\\x{FFEF}]"));
    return re.match(text).hasMatch();
}

// Takes string fields and the strings directly inside array fields; numbers, nested objects and
// empty strings are left out.
QStringList userDataOf(const DemoLibrary &library) {
    QSet<QString> values;
    const auto add = [&values](const QJsonValue &value) {
        if (value.isString() && !value.toString().isEmpty()) values.insert(value.toString());
    };
    for (int i = 0; i < library.trackCount(); ++i) {
        const QJsonObject track = library.track(i);
        for (auto it = track.begin(); it != track.end(); ++it) {
            add(it.value());
            if (it.value().isArray())
                for (const QJsonValue &entry : it.value().toArray()) add(entry);
        }
    }
    // Loops over a copy, since inserting into the set being iterated would upset the loop; the
    // initials added get no initials of their own.
    const QSet<QString> names = values;
    for (const QString &name : names) values.insert(DemoLibrary::initialOf(name));
    QStringList list(values.cbegin(), values.cend());
    std::sort(list.begin(), list.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return list;
}

}  // namespace moravine::test
