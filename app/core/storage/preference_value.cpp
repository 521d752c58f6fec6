/*
 * Implements typed preference values over one variant, and text that is made on first read. The
 * typed getters go through ifHolds and answer nothing on a type mismatch; a deferred text reports
 * the type String and is resolved only in toString(). Copies of a deferred text share one
 * mutex-guarded block, so the first read fills it for the others.
 */
#include "core/storage/preference_value.h"

#include <QMutex>

#include <cmath>

namespace moravine {

namespace {

// The alternative must match exactly: std::get_if converts nothing, so a stored qint64 3 gives
// nothing when asked for as a double.
template <typename T, typename Variant>
std::optional<T> ifHolds(const Variant &v) {
    if (const T *p = std::get_if<T>(&v)) return *p;
    return std::nullopt;
}

}  // namespace

struct DeferredText::Block {
    QMutex mutex;
    std::function<QString()> make;  // released once the text is made
    std::optional<QString> text;
};

DeferredText::DeferredText(std::function<QString()> make) : _block(std::make_shared<Block>()) {
    _block->make = std::move(make);
}

QString DeferredText::text() const {
    // Held while the maker runs, so a second reader waits for the finished text. QMutex is not
    // recursive: a maker must not read this same text.
    QMutexLocker lock(&_block->mutex);
    if (!_block->text) {
        // A maker that throws leaves the text unmade: the next read tries again.
        _block->text = _block->make ? _block->make() : QString();
        _block->make = nullptr;
    }
    return *_block->text;
}

QString preferenceTypeName(PreferenceType type) {
    switch (type) {
    case PreferenceType::String: return QStringLiteral("string");
    case PreferenceType::Bool: return QStringLiteral("bool");
    case PreferenceType::Int: return QStringLiteral("int");
    case PreferenceType::Double: return QStringLiteral("double");
    case PreferenceType::StringList: return QStringLiteral("stringList");
    }
    return QString();
}

// Searches through preferenceTypeName, so both directions share one spelling. The match is
// case-sensitive, and a new type must be added to this list as well as to the switch.
std::optional<PreferenceType> preferenceTypeFromName(const QString &name) {
    for (PreferenceType t : {PreferenceType::String, PreferenceType::Bool, PreferenceType::Int,
                             PreferenceType::Double, PreferenceType::StringList}) {
        if (preferenceTypeName(t) == name) return t;
    }
    return std::nullopt;
}

std::optional<QString> PreferenceValue::toString() const {
    // A deferred text is an alternative of its own, so ifHolds<QString> would miss it.
    if (const auto *deferred = std::get_if<DeferredText>(&_value)) return deferred->text();
    return ifHolds<QString>(_value);
}
std::optional<bool> PreferenceValue::toBool() const { return ifHolds<bool>(_value); }
std::optional<qint64> PreferenceValue::toInt() const { return ifHolds<qint64>(_value); }
std::optional<double> PreferenceValue::toDouble() const { return ifHolds<double>(_value); }
std::optional<QStringList> PreferenceValue::toStringList() const { return ifHolds<QStringList>(_value); }

std::optional<double> PreferenceValue::toNumber() const {
    // Integers beyond 2^53 can lose their low digits as a double.
    if (auto i = toInt()) return double(*i);
    return toDouble();
}

bool operator==(const PreferenceValue &a, const PreferenceValue &b) {
    const auto *deferredA = std::get_if<DeferredText>(&a._value);
    const auto *deferredB = std::get_if<DeferredText>(&b._value);
    // Decided before the types are compared, because a deferred and a plain text both report
    // String.
    if (deferredA || deferredB) return deferredA && deferredB && deferredA->isSharedWith(*deferredB);
    if (a.type() != b.type()) return false;
    if (a.type() == PreferenceType::Double) {
        // Same stored text: NaN equals NaN, and 0.0 differs from -0.0.
        const double x = *a.toDouble(), y = *b.toDouble();
        if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
        return x == y && std::signbit(x) == std::signbit(y);
    }
    return a._value == b._value;
}

}  // namespace moravine
