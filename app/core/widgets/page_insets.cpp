#include "core/widgets/page_insets.h"

namespace moravine {

std::unordered_map<const QObject *, PageInsets *> PageInsets::s_all;

PageInsets::PageInsets(QObject *owner) : QObject(owner), _item(qobject_cast<QQuickItem *>(owner)) {
    s_all[owner] = this;
    refresh();
}

PageInsets::~PageInsets() {
    for (auto &c : _ancestorConnections) disconnect(c);
    for (auto it = s_all.begin(); it != s_all.end(); ++it) {
        if (it->second == this) {
            s_all.erase(it);
            break;
        }
    }
    // An item that set an inset and goes away leaves the items below it to
    // the next one up.
    if (_set) refreshAll();
}

PageInsets *PageInsets::qmlAttachedProperties(QObject *object) { return new PageInsets(object); }

PageInsets *PageInsets::existingFor(const QQuickItem *item) {
    const auto it = s_all.find(item);
    return it == s_all.end() ? nullptr : it->second;
}

qreal PageInsets::bottomOf(const QQuickItem *item) {
    for (const QQuickItem *at = item; at; at = at->parentItem()) {
        const PageInsets *insets = existingFor(at);
        if (insets && insets->_set) return insets->_own;
    }
    return 0;
}

void PageInsets::refreshAll() {
    // Bindings run by the change signals may create or delete attached objects.
    std::vector<QPointer<PageInsets>> all;
    all.reserve(s_all.size());
    for (const auto &entry : s_all) all.emplace_back(entry.second);
    for (const auto &insets : all)
        if (insets) insets->refresh();
}

void PageInsets::refresh() {
    watchAncestors();
    const qreal before = _effective;
    _effective = _item ? bottomOf(_item) : (_set ? _own : 0);
    if (!qFuzzyCompare(before + 1, _effective + 1)) emit bottomChanged();
}

void PageInsets::watchAncestors() {
    for (auto &c : _ancestorConnections) disconnect(c);
    _ancestorConnections.clear();
    // Moving this item or any item above it can change what it inherits.
    for (QQuickItem *at = _item; at; at = at->parentItem())
        _ancestorConnections.push_back(connect(at, &QQuickItem::parentChanged, this, &PageInsets::refresh));
}

void PageInsets::setBottom(qreal bottom) {
    if (_set && _own == bottom) return;
    _set = true;
    _own = bottom;
    refreshAll();
}

void PageInsets::resetBottom() {
    if (!_set) return;
    _set = false;
    _own = 0;
    refreshAll();
}

}  // namespace moravine
