/*
 * Loads a typed key-value hash from a JSON file, answers reads from memory and saves the whole
 * hash again on a change. Changes are made on a copy and meet in commit(), which either writes the
 * file first and then adopts the copy, or adopts it and hands a snapshot to the background writer.
 * Loading turns JSON into values with decode(), and serialize() does the reverse with encode().
 * Damaged input is set aside under a free name; if that fails, a stored reason makes commit()
 * refuse further changes.
 */
#include "core/storage/preference_store.h"

#include "core/storage/atomic_file.h"
#include "core/diagnostics/diag_log.h"
#include "core/storage/background_file_writer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

// File format: one JSON object, key -> {"type": <type name>, "value": ...}.
// Integers and reals are stored as decimal text, so that 64-bit integers keep
// every digit and reals keep NaN, infinities and the sign of zero; text is a
// JSON string, bool a JSON boolean, a text list a JSON array of strings.

namespace moravine {

namespace {

const QString kPreferenceStoreModule = QStringLiteral("storage");

const QString kType = QStringLiteral("type");
const QString kValue = QStringLiteral("value");

// Builds one entry; the integer 42, for example, gets the value "42" as text. Each accessor is
// dereferenced only under its own type's case, where it holds a value. A new type needs a case
// here and a matching one in decode().
QJsonObject encode(const PreferenceValue &value) {
    QJsonObject entry;
    entry.insert(kType, preferenceTypeName(value.type()));
    switch (value.type()) {
    case PreferenceType::String: entry.insert(kValue, *value.toString()); break;
    case PreferenceType::Bool: entry.insert(kValue, *value.toBool()); break;
    case PreferenceType::Int: entry.insert(kValue, QString::number(*value.toInt())); break;
    case PreferenceType::Double: {
        const double d = *value.toDouble();
        // QString::number drops the sign of a negative zero.
        const QString text = d == 0 && std::signbit(d)
                                 ? QStringLiteral("-0")
                                 : QString::number(d, 'g', QLocale::FloatingPointShortest);
        entry.insert(kValue, text);
        break;
    }
    case PreferenceType::StringList:
        entry.insert(kValue, QJsonArray::fromStringList(*value.toStringList()));
        break;
    }
    return entry;
}

// Strict counterpart of encode(): an entry that is no object, has an unknown type name or holds
// the wrong JSON kind gives nothing. An integer stored as the bare number 5 is refused, while the
// text "5" is read.
std::optional<PreferenceValue> decode(const QJsonValue &json) {
    if (!json.isObject()) return std::nullopt;
    const QJsonObject entry = json.toObject();
    const auto type = preferenceTypeFromName(entry.value(kType).toString());
    if (!type) return std::nullopt;
    const QJsonValue v = entry.value(kValue);
    bool ok = false;
    switch (*type) {
    case PreferenceType::String:
        if (v.isString()) return PreferenceValue(v.toString());
        break;
    case PreferenceType::Bool:
        if (v.isBool()) return PreferenceValue(v.toBool());
        break;
    case PreferenceType::Int: {
        const qint64 n = v.toString().toLongLong(&ok);
        if (v.isString() && ok) return PreferenceValue(n);
        break;
    }
    case PreferenceType::Double: {
        const double d = v.toString().toDouble(&ok);
        if (v.isString() && ok) return PreferenceValue(d);
        break;
    }
    case PreferenceType::StringList: {
        if (!v.isArray()) break;
        QStringList list;
        for (const QJsonValue &item : v.toArray()) {
            // One item that is not text rejects the whole list, so a shortened list is never taken
            // for the stored one.
            if (!item.isString()) return std::nullopt;
            list.append(item.toString());
        }
        return PreferenceValue(list);
    }
    }
    return std::nullopt;
}

// A free name beside `path` for keeping a damaged file.
QString asidePath(const QString &path) {
    const QString base = path + QStringLiteral(".corrupt-") +
                         QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    // The time has a resolution of one second, so names can collide: the second try ends in "-2",
    // the third in "-3". The symlink test is needed because exists() follows links and reports a
    // dangling one as absent.
    QString candidate = base;
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = base + QLatin1Char('-') + QString::number(n);
    return candidate;
}

// Shared by the typed getters. An absent key gives nothing and another type throws, so a caller
// can tell the two apart; the accessor is called only once the type is known to match.
template <typename T>
std::optional<T> typed(const QHash<QString, PreferenceValue> &values, const QString &key,
                       PreferenceType expected, std::optional<T> (PreferenceValue::*get)() const) {
    const auto it = values.constFind(key);
    if (it == values.cend()) return std::nullopt;
    if (it->type() != expected) throw PreferenceTypeError(key, expected, it->type());
    return ((*it).*get)();
}

}  // namespace

// The three texts are filled in by one arg() call, so a key that itself contains "%2" is not taken
// for a placeholder. The actual type comes before the expected one in the message.
PreferenceTypeError::PreferenceTypeError(const QString &key, PreferenceType expected, PreferenceType actual)
    : PreferenceStoreError(QStringLiteral("Preference \"%1\" holds a %2 value, not a %3 value")
                               .arg(key, preferenceTypeName(actual), preferenceTypeName(expected))
                               .toStdString()),
      _key(key), _expected(expected), _actual(actual) {}

// Changes only the batch's own copy; the store sees nothing until batch() commits it. A later
// set() of the same key replaces the earlier one.
void PreferenceBatch::set(const QString &key, const PreferenceValue &value) { _values.insert(key, value); }

void PreferenceBatch::remove(const QString &key) { _values.remove(key); }

PreferenceStore::PreferenceStore(const QString &filePath, PreferenceWriteMode mode) : _filePath(filePath) {
    // Writes a kill cut short before their rename leave their temporary
    // files beside the store; no write of this store runs yet.
    if (const int removed = removeAtomicWriteLeftovers(_filePath); removed > 0)
        DiagLog::diagnostic(kPreferenceStoreModule, QStringLiteral("unfinished_writes_removed"),
                            {{QStringLiteral("file"), _filePath}, {QStringLiteral("count"), removed}});
    load();
    // Made after load(), so the file has been read, and moved aside if need be, before a
    // background write can replace it.
    if (mode == PreferenceWriteMode::background) _writer = BackgroundFileWriter::create(_filePath);
}

QString PreferenceStore::defaultFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/moravine/preferences.json");
}

// Static and fed only by its argument, so the worker thread can call it without touching the
// store's members.
QByteArray PreferenceStore::serialize(const QHash<QString, PreferenceValue> &values) {
    QJsonObject root;
    for (auto it = values.cbegin(); it != values.cend(); ++it) root.insert(it.key(), encode(it.value()));
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

PreferenceStore::~PreferenceStore() {
    if (_writer) _writer->flush();
}

PreferenceWriteMode PreferenceStore::writeMode() const {
    return _writer ? PreferenceWriteMode::background : PreferenceWriteMode::immediate;
}

bool PreferenceStore::flush() { return _writer ? _writer->flush() : true; }

// Runs once, from the constructor, with _values still empty. A file that is unusable as a whole
// goes to keepAside(), while a single bad entry costs only itself.
void PreferenceStore::load() {
    const QFileInfo info(_filePath);
    // A dangling symlink does not count as a missing file: it goes on to the open below, whose
    // failure is handled and logged.
    if (!info.exists() && !info.isSymLink()) return;

    QFile file(_filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        keepAside(QStringLiteral("it cannot be opened (%1)").arg(file.errorString()));
        return;
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        keepAside(QStringLiteral("it cannot be read (%1)").arg(file.errorString()));
        return;
    }
    file.close();

    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        keepAside(QStringLiteral("it is not valid JSON (%1 at offset %2)")
                      .arg(parseError.errorString())
                      .arg(parseError.offset));
        return;
    }
    if (!doc.isObject()) {
        keepAside(QStringLiteral("it does not hold a JSON object"));
        return;
    }

    const QJsonObject root = doc.object();
    QStringList skipped;
    for (auto it = root.begin(); it != root.end(); ++it) {
        // With three entries of which one has an unknown type, two are loaded and the third key is
        // listed in skipped.
        if (auto value = decode(it.value()))
            _values.insert(it.key(), *value);
        else
            skipped.append(it.key());
    }
    if (skipped.isEmpty()) return;

    // Keep a copy of the original, since the next write drops what could not
    // be read.
    const QString copy = asidePath(_filePath);
    if (QFile::copy(_filePath, copy)) {
        DiagLog::warn(kPreferenceStoreModule, QStringLiteral("preferences_unreadable_entries_skipped"),
                      {{QStringLiteral("file"), _filePath}, {QStringLiteral("keys"), skipped},
                       {QStringLiteral("copy"), copy}});
    } else {
        // The entries that were read stay available; only changes are refused, by commit().
        _writeBlockedReason = QStringLiteral("the preferences file %1 has unreadable entries and could not "
                                             "be copied aside, so it is not overwritten")
                                  .arg(_filePath);
        DiagLog::warn(kPreferenceStoreModule, QStringLiteral("preferences_unreadable_entries_not_copied_changes_not_saved"),
                      {{QStringLiteral("file"), _filePath}, {QStringLiteral("keys"), skipped}});
    }
}

// The store is empty afterwards in both outcomes. After a successful rename the path is free and
// the next change creates a new file there; otherwise the reason set below blocks writing.
void PreferenceStore::keepAside(const QString &reason) {
    _values.clear();
    const QString target = asidePath(_filePath);
    if (QFile::rename(_filePath, target)) {
        DiagLog::warn(kPreferenceStoreModule, QStringLiteral("preferences_file_moved_aside"),
                      {{QStringLiteral("file"), _filePath}, {QStringLiteral("movedTo"), target}},
                      reason);
        return;
    }
    _writeBlockedReason = QStringLiteral("the preferences file %1 is damaged and could not be moved aside, "
                                         "so it is not overwritten")
                              .arg(_filePath);
    DiagLog::warn(kPreferenceStoreModule, QStringLiteral("preferences_file_unusable_changes_not_saved"),
                  {{QStringLiteral("file"), _filePath}}, reason);
}

std::optional<PreferenceValue> PreferenceStore::value(const QString &key) const {
    const auto it = _values.constFind(key);
    if (it == _values.cend()) return std::nullopt;
    return *it;
}

std::optional<QString> PreferenceStore::getString(const QString &key) const {
    return typed(_values, key, PreferenceType::String, &PreferenceValue::toString);
}

std::optional<bool> PreferenceStore::getBool(const QString &key) const {
    return typed(_values, key, PreferenceType::Bool, &PreferenceValue::toBool);
}

std::optional<qint64> PreferenceStore::getInt(const QString &key) const {
    return typed(_values, key, PreferenceType::Int, &PreferenceValue::toInt);
}

std::optional<double> PreferenceStore::getDouble(const QString &key) const {
    return typed(_values, key, PreferenceType::Double, &PreferenceValue::toDouble);
}

std::optional<QStringList> PreferenceStore::getStringList(const QString &key) const {
    return typed(_values, key, PreferenceType::StringList, &PreferenceValue::toStringList);
}

QStringList PreferenceStore::keys() const {
    QStringList all = _values.keys();
    // QHash has no defined order, so sorting is what gives callers a stable list.
    std::sort(all.begin(), all.end());
    return all;
}

QStringList PreferenceStore::keys(const QString &prefix) const {
    QStringList matching;
    // Looks at every key, since a hash offers no lookup by prefix; the comparison is
    // case-sensitive.
    for (auto it = _values.cbegin(); it != _values.cend(); ++it)
        if (it.key().startsWith(prefix)) matching.append(it.key());
    std::sort(matching.begin(), matching.end());
    return matching;
}

void PreferenceStore::set(const QString &key, const PreferenceValue &value) {
    const auto it = _values.constFind(key);
    // After a failed background write the file lacks what memory holds:
    // the same value asked for again is written again.
    if (it != _values.cend() && *it == value && !(_writer && _writer->lastWriteFailed())) return;
    // The change goes into a copy because commit() may throw, and _values must then be untouched.
    // Every call saves the whole store, so ten calls in immediate mode mean ten file writes where
    // one batch() needs one.
    QHash<QString, PreferenceValue> next = _values;
    next.insert(key, value);
    commit(std::move(next));
}

void PreferenceStore::remove(const QString &key) {
    if (!_values.contains(key)) return;
    QHash<QString, PreferenceValue> next = _values;
    next.remove(key);
    commit(std::move(next));
}

// The callback must make its changes through the batch alone, since commit() replaces the whole
// hash with the batch's copy, taken before the callback ran. If the callback throws, commit() is
// not reached.
void PreferenceStore::batch(const std::function<void(PreferenceBatch &)> &changes) {
    PreferenceBatch pending(_values);
    changes(pending);
    // Only the end result is compared, so setting a key and then restoring its old value writes
    // nothing.
    if (pending._values == _values && !(_writer && _writer->lastWriteFailed())) return;
    commit(std::move(pending._values));
}

// The single way from a changed hash to the file, for both modes. It takes the complete new
// content, not a difference.
void PreferenceStore::commit(QHash<QString, PreferenceValue> values) {
    // Does not return: it logs, then throws, so the code after a call to it runs only on success.
    const auto fail = [&](const QString &reason) {
        DiagLog::warn(kPreferenceStoreModule, QStringLiteral("preferences_not_saved"), {{QStringLiteral("file"), _filePath}}, reason);
        throw PreferenceWriteError(reason.toStdString());
    };
    // Checked before the modes part, so a blocked store refuses the change in memory too, even
    // with a background writer.
    if (!_writeBlockedReason.isEmpty()) fail(_writeBlockedReason);

    if (_writer) {
        // The values are shared with the writer's copy; it serialises them
        // on its own thread.
        _values = std::move(values);
        // Holds its own reference to the data: a later change puts another hash into _values and
        // leaves this one as it was, so the worker reads a state that no longer changes.
        const QHash<QString, PreferenceValue> snapshot = _values;
        _writer->submit([snapshot]() { return serialize(snapshot); });
        return;
    }
    const QByteArray data = serialize(values);

    QString error;
    if (!writeFileAtomically(_filePath, data, &error)) fail(error);

    // Reached only after the write succeeded, so memory never runs ahead of the file in immediate
    // mode.
    _values = std::move(values);
}

}  // namespace moravine
