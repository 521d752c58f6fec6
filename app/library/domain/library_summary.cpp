/*
 * Reads the server's library records from JSON and picks libraries out of a list by kind or id.
 * Reading goes from readLibrarySummaries() into each library and from there into its directories;
 * a LibraryFormatError thrown at any of these levels passes straight up, so one bad number costs
 * the whole list and not just its item. The selection helpers work on the finished records,
 * compare normalised kinds, and match a trimmed id against the library's id as it was received.
 */
#include "library/domain/library_summary.h"

#include "core/json/json_reader.h"
#include "library/data/tracks_api.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <limits>

namespace moravine {

namespace {

bool librarySummaryAbsent(const QJsonValue &value) { return value.isUndefined() || value.isNull(); }

QString textFormOf(const QJsonObject &json, std::string_view key) {
    return json::readTextForm(json, {key}).value_or(QString());
}

// A JSON number truncated toward zero; 0 when missing or null. Anything else
// fails the read.
qint64 librarySummaryStrictNumber(const QJsonObject &json, QLatin1StringView key, const char *record) {
    const QJsonValue value = json.value(key);
    if (librarySummaryAbsent(value)) return 0;
    if (!value.isDouble())
        throw LibraryFormatError(QStringLiteral("%1 \"%2\" is not a number").arg(QLatin1String(record), key));
    const double number = value.toDouble();
    // Checked before the cast, since converting a double that does not fit qint64 is undefined.
    // The limit lies just under 2^53, so whole numbers within it are held exactly by a double.
    if (!std::isfinite(number) || number > 9.0e15 || number < -9.0e15)
        throw LibraryFormatError(QStringLiteral("%1 \"%2\" is out of range").arg(QLatin1String(record), key));
    // The cast drops the fraction: 12.9 gives 12 and -12.9 gives -12.
    return qint64(number);
}

}  // namespace

LibraryDirectory LibraryDirectory::fromJson(const QJsonObject &json) {
    LibraryDirectory directory;
    directory.id = librarySummaryStrictNumber(json, QLatin1StringView("id"), "Library directory");
    directory.path = textFormOf(json, "path");
    // Comparing JSON values compares their types too, so the text "true" and the number 1 both
    // give false.
    directory.missing = json.value(QLatin1StringView("missing")) == QJsonValue(true);
    // Called only for its check: the value is not kept, but one of the wrong type or out of range
    // must still fail the read.
    librarySummaryStrictNumber(json, QLatin1StringView("sort_order"), "Library directory");
    return directory;
}

LibrarySummary LibrarySummary::fromJson(const QJsonObject &json) {
    LibrarySummary library;
    library.id = textFormOf(json, "id");
    library.name = textFormOf(json, "name");
    const qint64 count = librarySummaryStrictNumber(json, QLatin1StringView("track_count"), "Library");
    // A count too large for int is held at the limit instead of wrapping: 3000000000 becomes
    // 2147483647.
    library.trackCount = int(std::clamp<qint64>(count, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    library.kind = textFormOf(json, "kind");
    const QJsonValue directories = json.value(QLatin1StringView("directories"));
    if (!librarySummaryAbsent(directories)) {
        // Refused here so that a malformed value is not mistaken for a library without
        // directories.
        if (!directories.isArray()) throw LibraryFormatError(QStringLiteral("Library \"directories\" is not a list"));
        for (const QJsonObject &item : json::readObjectItems(directories))
            library.directories.append(LibraryDirectory::fromJson(item));
    }
    return library;
}

// For example " AudioBook " gives "audiobook". An unknown kind is returned as it is after trimming
// and lower-casing, so it matches none of the three kind constants and its library appears in
// neither filtered list.
QString normalizedLibraryKind(const QString &kind) {
    const QString normalized = kind.trimmed().toLower();
    return normalized.isEmpty() ? QString(kMusicLibraryKind) : normalized;
}

bool isMusicVideoLibrary(const LibrarySummary &library) {
    return normalizedLibraryKind(library.kind) == kMusicVideoLibraryKind;
}

bool isAudiobookLibrary(const LibrarySummary &library) {
    return normalizedLibraryKind(library.kind) == kAudiobookLibraryKind;
}

QList<LibrarySummary> musicLibraries(const QList<LibrarySummary> &libraries) {
    QList<LibrarySummary> music;
    for (const LibrarySummary &library : libraries)
        if (normalizedLibraryKind(library.kind) == kMusicLibraryKind) music.append(library);
    return music;
}

QList<LibrarySummary> musicVideoLibraries(const QList<LibrarySummary> &libraries) {
    QList<LibrarySummary> videos;
    for (const LibrarySummary &library : libraries)
        if (isMusicVideoLibrary(library)) videos.append(library);
    return videos;
}

bool isMusicVideoLibraryId(const std::optional<QString> &libraryId, const QList<LibrarySummary> &libraries) {
    // Must come first: the next line dereferences libraryId and relies on an absent id having been
    // answered here.
    if (isAllLibrariesId(libraryId)) return false;
    const QString id = libraryId->trimmed();
    // A library sent without an id has an empty one, which a blank request would otherwise match.
    if (id.isEmpty()) return false;
    for (const LibrarySummary &library : musicVideoLibraries(libraries))
        if (library.id == id) return true;
    return false;
}

QString resolveMusicLibrarySelection(const std::optional<QString> &libraryId,
                                     const QList<LibrarySummary> &libraries) {
    const QString all = QStringLiteral("all");
    if (isAllLibrariesId(libraryId)) return all;
    const QString id = libraryId->trimmed();
    // Only music libraries are searched, so the id of an audiobook or music-video library falls
    // back to "all", as does the id of a library no longer in the list.
    for (const LibrarySummary &library : musicLibraries(libraries))
        if (library.id == id) return id;
    return all;
}

QList<LibrarySummary> readLibrarySummaries(const QJsonValue &list) {
    QList<LibrarySummary> libraries;
    if (librarySummaryAbsent(list)) return libraries;
    if (!list.isArray()) throw LibraryFormatError(QStringLiteral("\"libraries\" is not a list"));
    for (const QJsonObject &item : json::readObjectItems(list)) libraries.append(LibrarySummary::fromJson(item));
    return libraries;
}

}  // namespace moravine
