/*
 * Reads the server's JSON into the records of library administration and writes a directory
 * selection back to JSON. The helpers in library_json turn single values into numbers, flags and
 * times and answer with none or false where a value does not fit; the fromJson functions build on
 * them and fill in defaults. A "directories" or "libraries" member that is present but not a list
 * is an error, and so is a scan result without a readable time; both throw LibraryFormatError.
 * Several members are looked up under a snake_case key first and then under a camelCase one.
 */
#include "features/management/domain/library_admin_models.h"

#include "core/json/json_reader.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace moravine {

namespace library_json {

// A body of another type reads as an object without members, so the caller's defaults apply.
QJsonObject asMap(const QJsonValue &body) { return body.isObject() ? body.toObject() : QJsonObject{}; }

std::optional<int> lenientInt(const QJsonValue &value) {
    if (value.isDouble()) {
        const double number = value.toDouble();
        // The bounds lie one beyond the int range because the fraction is cut off afterwards:
        // 2147483647.5 still gives 2147483647, while 2147483648 gives none. The test must come
        // first, as converting a double that does not fit is undefined.
        if (!std::isfinite(number) || number >= double(std::numeric_limits<int>::max()) + 1.0 ||
            number <= double(std::numeric_limits<int>::min()) - 1.0)
            return std::nullopt;
        return int(number);
    }
    if (value.isString()) return json::readInt(value);
    return std::nullopt;
}

// Text counts in any letter case but is not trimmed: "TRUE" is true, " true" is false. Numbers are
// false, 1 included.
bool lenientBool(const QJsonValue &value) {
    if (value.isBool()) return value.toBool();
    if (value.isString()) return value.toString().toLower() == QLatin1String("true");
    return false;
}

std::optional<QDateTime> lenientTime(const QJsonValue &value) {
    if (!value.isString()) return std::nullopt;
    QString text = value.toString();
    // Blank text and text with white space around it give none; the time is not trimmed and then
    // accepted.
    if (text.trimmed().isEmpty() || text != text.trimmed()) return std::nullopt;
    // "2024-05-01 10:00:00" is as good as "2024-05-01T10:00:00".
    if (text.size() > 10 && text.at(10) == QLatin1Char(' ')) text[10] = QLatin1Char('T');
    // Fractions finer than milliseconds are cut to milliseconds.
    static const QRegularExpression fraction(QStringLiteral("(\\.\\d{3})\\d+"));
    // Needs at least four digits after the point: ".123456" becomes ".123", while ".12" stays as
    // it is. A zone after the digits is kept.
    text.replace(fraction, QStringLiteral("\\1"));
    // Text without a zone or offset is taken as local time; a trailing "Z" makes it UTC.
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid()) return std::nullopt;
    return time;
}

// The fallback key is used only when the first is missing or null. A "track_count" of null with a
// "trackCount" of 5 gives 5, but a "track_count" of [] is returned as it is, and the count then
// becomes 0.
QJsonValue valueOf(const QJsonObject &json, const char *key, const char *fallback) {
    const QJsonValue value = json.value(QLatin1StringView(key));
    if ((value.isUndefined() || value.isNull()) && fallback) return json.value(QLatin1StringView(fallback));
    return value;
}

}  // namespace library_json

namespace {

using namespace library_json;

bool absent(const QJsonValue &value) { return value.isUndefined() || value.isNull(); }

// Text only (not trimmed); empty otherwise.
QString plainText(const QJsonValue &value) { return value.isString() ? value.toString() : QString(); }

// Text only, trimmed; none when blank or not text.
std::optional<QString> trimmedText(const QJsonValue &value) {
    // Blank text gives none, so an empty error message from the server counts as no error.
    if (!value.isString()) return std::nullopt;
    const QString text = value.toString().trimmed();
    if (text.isEmpty()) return std::nullopt;
    return text;
}

QString textForm(const QJsonObject &json, std::string_view key) {
    return json::readTextForm(json, {key}).value_or(QString());
}

// Keeps a missing text apart from an empty one, which textForm does not.
std::optional<QString> optionalTextForm(const QJsonObject &json, std::string_view key) {
    return json::readTextForm(json, {key});
}

// Stricter than lenientBool: the text "true" is false here. The browse records use this one, the
// scanner and watcher states the lenient one.
bool literalTrue(const QJsonObject &json, const char *key) {
    return json.value(QLatin1StringView(key)) == QJsonValue(true);
}

QList<LibraryDirectory> directoriesOf(const QJsonObject &json) {
    QList<LibraryDirectory> directories;
    const QJsonValue list = json.value(QLatin1StringView("directories"));
    if (absent(list)) return directories;
    // Checked before the items are read, so a wrong type is reported and does not pass for an
    // empty list.
    if (!list.isArray()) throw LibraryFormatError(QStringLiteral("\"directories\" is not a list"));
    for (const QJsonObject &item : json::readObjectItems(list)) directories.append(LibraryDirectory::fromJson(item));
    return directories;
}

}  // namespace

LibraryStatusLibrary LibraryStatusLibrary::fromJson(const QJsonObject &json) {
    LibraryStatusLibrary library;
    library.id = textForm(json, "id");
    // The name counts only when it is JSON text; a number leaves it empty.
    library.name = plainText(json.value(QLatin1StringView("name")));
    library.trackCount = lenientInt(valueOf(json, "track_count", "trackCount")).value_or(0);
    library.directories = directoriesOf(json);
    return library;
}

LibraryStatus LibraryStatus::fromJson(const QJsonValue &body) {
    const QJsonObject json = asMap(body);
    LibraryStatus status;
    status.directory = plainText(json.value(QLatin1StringView("directory")));
    status.trackCount = lenientInt(valueOf(json, "track_count", "trackCount")).value_or(0);
    status.scanning = lenientBool(json.value(QLatin1StringView("scanning")));
    status.lastScannedAt = lenientTime(valueOf(json, "last_scanned_at", "lastScannedAt"));
    status.lastError = trimmedText(valueOf(json, "last_error", "lastError"));
    const QJsonValue libraries = json.value(QLatin1StringView("libraries"));
    if (!absent(libraries)) {
        if (!libraries.isArray()) throw LibraryFormatError(QStringLiteral("Library status \"libraries\" is not a list"));
        // One library with a malformed "directories" member makes the whole status fail, since its
        // exception is not caught here.
        for (const QJsonObject &item : json::readObjectItems(libraries))
            status.libraries.append(LibraryStatusLibrary::fromJson(item));
    }
    return status;
}

LibraryScanResult LibraryScanResult::fromJson(const QJsonValue &body) {
    const QJsonObject json = asMap(body);
    LibraryScanResult result;
    // A track that cannot be read is left out and does not fail the scan.
    for (const QJsonObject &item : json::readObjectItems(json.value(QLatin1StringView("tracks"))))
        if (std::optional<Track> track = Track::tryFromJson(item)) result.tracks.append(*std::move(track));
    // Must follow the loop, because without a usable "total" the number of tracks kept stands in:
    // five sent, three readable, gives 3.
    result.total = lenientInt(json.value(QLatin1StringView("total"))).value_or(int(result.tracks.size()));
    const std::optional<QDateTime> scannedAt = lenientTime(valueOf(json, "scanned_at", "scannedAt"));
    // The scan time has no default, so a body that is not an object also ends here.
    if (!scannedAt) throw LibraryFormatError(QStringLiteral("Invalid library scan timestamp"));
    result.scannedAt = *scannedAt;
    return result;
}

LibraryWatchStatus LibraryWatchStatus::fromJson(const QJsonValue &body) {
    const QJsonObject json = asMap(body);
    LibraryWatchStatus status;
    // Enabled and active are read separately; neither is derived from the other.
    status.enabled = lenientBool(json.value(QLatin1StringView("enabled")));
    status.active = lenientBool(json.value(QLatin1StringView("active")));
    status.lastError = trimmedText(valueOf(json, "last_error", "lastError"));
    return status;
}

LibraryRoot LibraryRoot::fromJson(const QJsonObject &json) {
    // The values are matched to the members by position, so this order must follow the declaration
    // of LibraryRoot.
    return LibraryRoot{textForm(json, "id"), textForm(json, "name")};
}

LibraryRootEntry LibraryRootEntry::fromJson(const QJsonObject &json) {
    LibraryRootEntry entry;
    entry.name = textForm(json, "name");
    entry.path = textForm(json, "path");
    entry.occupied = literalTrue(json, "occupied");
    // Stays none when the server names no library for the entry.
    entry.libraryName = optionalTextForm(json, "library_name");
    entry.hasChildren = literalTrue(json, "has_children");
    return entry;
}

LibraryRootBrowse LibraryRootBrowse::fromJson(const QJsonObject &json) {
    LibraryRootBrowse browse;
    const QJsonValue list = json.value(QLatin1StringView("directories"));
    if (!absent(list)) {
        if (!list.isArray()) throw LibraryFormatError(QStringLiteral("Root listing \"directories\" is not a list"));
        for (const QJsonObject &item : json::readObjectItems(list)) browse.entries.append(LibraryRootEntry::fromJson(item));
    }
    // These two belong to the listing as a whole and are read separately from the same members of
    // its entries.
    browse.occupied = literalTrue(json, "occupied");
    browse.libraryName = optionalTextForm(json, "library_name");
    return browse;
}

// Serves as the whole body when one directory is added and as one array element in a batch, so a
// change here alters both requests.
OrderedJsonObject LibraryDirectorySelection::toJson() const {
    return OrderedJsonObject{{QStringLiteral("root"), root}, {QStringLiteral("path"), path}};
}

}  // namespace moravine
