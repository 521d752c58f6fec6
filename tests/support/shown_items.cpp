/*
 * Tallies and prints the items under a root by walking childItems() recursively. The walks for
 * shown items cut off a subtree at the first invisible or fully transparent item, while those for
 * hidden items look at visibility and not at opacity. The counting walk fills the total, the
 * per-part and the inclusive tallies in one pass, and the members of ShownItems read them
 * afterwards.
 */
#include "support/shown_items.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <vector>

namespace moravine::test {

// Takes the name unfolded: "row-12" can be found here, while "row-#" is a key of perPart. An
// unknown name gives 0.
int ShownItems::under(const QString &part) const {
    const auto found = inclusive.find(part);
    return found == inclusive.end() ? 0 : found->second;
}

QString ShownItems::describe(int atLeast) const {
    std::vector<std::pair<QString, int>> parts(perPart.begin(), perPart.end());
    // The map hands the parts over sorted by name, and the stable sort keeps that order among
    // equal counts, so the same tally prints the same text.
    std::stable_sort(parts.begin(), parts.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    QStringList lines{QStringLiteral("%1 shown items").arg(total)};
    for (const auto &[part, n] : parts)
        if (n >= atLeast) lines << QStringLiteral("%1 %2").arg(n, 5).arg(part.isEmpty() ? QStringLiteral("(unnamed)") : part);
    return lines.join(QLatin1Char('\n'));
}

ShownItems countShownItems(const QQuickItem *root) {
    ShownItems items;
    if (!root) return items;
    QStringList named;  // the named ancestors of the item being counted
    // An unnamed root holding "list", which holds "row-1" with one unnamed child, gives a total of
    // 4; perPart has 1 for "", 1 for "list" and 2 for "row-#"; inclusive has 3 for "list" and 2
    // for "row-1".
    std::function<void(const QQuickItem *)> walk = [&](const QQuickItem *item) {
        if (!item->isVisible() || item->opacity() <= 0.0) return;
        const bool hasName = !item->objectName().isEmpty();
        if (hasName) named << item->objectName();
        ++items.total;
        // Rows of one list count together: "lyric-row-12" as "lyric-row-#".
        static const QRegularExpression digits(QStringLiteral("\\d+"));
        ++items.perPart[named.isEmpty() ? QString() : QString(named.last()).replace(digits, QStringLiteral("#"))];
        // Once per part, even where a name repeats down the tree.
        for (qsizetype i = 0; i < named.size(); ++i)
            if (named.indexOf(named.at(i)) == i) ++items.inclusive[named.at(i)];
        for (const QQuickItem *child : item->childItems()) walk(child);
        // Undoes the push above, so siblings don't count under this name. The early return comes
        // before the push, which keeps the two in balance.
        if (hasName) named.removeLast();
    };
    walk(root);
    return items;
}

int countHiddenItems(const QQuickItem *root) {
    // The flag passes down, so a hidden item adds itself and its whole subtree: one with two
    // children counts 3. A null root gives 0.
    std::function<int(const QQuickItem *, bool)> walk = [&](const QQuickItem *item, bool hidden) {
        const bool nowHidden = hidden || !item->isVisible();
        int n = nowHidden ? 1 : 0;
        for (const QQuickItem *child : item->childItems()) n += walk(child, nowHidden);
        return n;
    };
    return root ? walk(root, false) : 0;
}

QString describeHiddenItems(const QQuickItem *root, int atLeast) {
    QStringList lines;
    std::function<void(const QQuickItem *, const QString &)> walk = [&](const QQuickItem *item, const QString &named) {
        if (!item->isVisible()) {
            const int n = countHiddenItems(item);
            if (n >= atLeast)
                lines << QStringLiteral("%1 %2 %3 (under %4)")
                             .arg(n, 5)
                             .arg(QString::fromLatin1(item->metaObject()->className()), item->objectName(), named);
            // Stops at the topmost hidden item, whose count already includes any hidden ones below
            // it.
            return;
        }
        const QString here = item->objectName().isEmpty() ? named : item->objectName();
        for (const QQuickItem *child : item->childItems()) walk(child, here);
    };
    if (root) walk(root, QString());
    return lines.join(QLatin1Char('\n'));
}

}  // namespace moravine::test

namespace moravine::test {

QString shownTree(const QQuickItem *root) {
    QStringList lines;
    std::function<void(const QQuickItem *, int)> walk = [&](const QQuickItem *item, int depth) {
        if (!item->isVisible() || item->opacity() <= 0.0) return;
        // Two spaces of indent for each level below the root.
        lines << QString(depth * 2, QLatin1Char(' ')) + QString::fromLatin1(item->metaObject()->className()) +
                     QLatin1Char(' ') + item->objectName() +
                     QStringLiteral(" %1x%2").arg(item->width()).arg(item->height());
        for (const QQuickItem *child : item->childItems()) walk(child, depth + 1);
    };
    if (root) walk(root, 0);
    return lines.join(QLatin1Char('\n'));
}

}  // namespace moravine::test
