/*
 * Turns a manifest body into an UpdateCheckResult for one platform and puts version texts in
 * order. parseUpdateManifest settles the pages and highlights leniently, where a bad value gives
 * way to a fallback or is dropped. It then reads the platform's package strictly, where a bad
 * value throws UpdateFormatError with a catalog text. Comparison runs on the number lists from
 * versionParts, so isNewer can throw the same error long after parsing has succeeded.
 */
#include "features/updates/domain/update_models.h"

#include "core/diagnostics/diag_log.h"
#include "l10n/app_localizations.h"
#include "l10n/catalog_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace moravine {

namespace {

const QString kUpdateModelsModule = QStringLiteral("updates");

// The empty test is needed because all_of answers true for an empty range. Only ASCII 0 to 9 pass,
// since readPart gets each digit's value by subtracting '0'.
bool allDigits(const QString &piece) {
    if (piece.isEmpty()) return false;
    return std::all_of(piece.begin(), piece.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Expects a piece that allDigits has accepted; `version` serves only the error text.
qint64 readPart(const QString &piece, const QString &version) {
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    qint64 value = 0;
    for (QChar c : piece) {
        const int digit = c.unicode() - u'0';
        // Tested before the multiplication, because signed overflow is undefined. With
        // 922337203685477580 read so far, a next digit 7 just fits (the limit is
        // 922337203685477580), while 8 lowers the limit to 922337203685477579 and throws.
        if (value > (max - digit) / 10)
            throw UpdateFormatError(catalogText("update.versionOutOfRange", {{QStringLiteral("version"), version}}));
        value = value * 10 + digit;
    }
    return value;
}

// A manifest value that must be text when it is there at all (null counts
// as absent).
std::optional<QString> updateModelsOptionalText(const QJsonObject &object, const QString &key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    if (!value.isString()) throw UpdateFormatError(catalogText("update.fieldNotText", {{QStringLiteral("key"), key}}));
    return value.toString();
}

// A usable address: text that is not blank once trimmed and reads as a URI
// reference; the trimmed text is used.
std::optional<QUrl> usableUrl(const QJsonValue &value) {
    if (!value.isString()) return std::nullopt;
    const QString text = value.toString().trimmed();
    if (text.isEmpty()) return std::nullopt;
    // Strict mode rejects malformed text instead of repairing it. A relative reference such as
    // "files/app.zip" still passes here, so callers must also apply isSecureUpdateUrl.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    return url;
}

// A page address: the manifest's when it is usable and https, else the
// build's own page. A non-https page is refused (and noted in the log).
QUrl pageUrl(const QJsonObject &manifest, const QString &key, const QUrl &fallback) {
    const std::optional<QUrl> url = usableUrl(manifest.value(key));
    if (!url) return fallback;
    if (!isSecureUpdateUrl(*url)) {
        DiagLog::warn(kUpdateModelsModule, QStringLiteral("insecure_page_url_refused"),
                      {{QStringLiteral("key"), key}, {QStringLiteral("url"), *url}});
        return fallback;
    }
    return *url;
}

// Highlights can't make a manifest fail: anything but an array gives an empty list, and items that
// are not text or are blank are skipped. ["  Faster ", 3, ""] gives just "Faster".
QStringList readHighlights(const QJsonValue &value) {
    QStringList highlights;
    if (!value.isArray()) return highlights;
    for (const QJsonValue &item : value.toArray()) {
        if (!item.isString()) continue;
        const QString text = item.toString().trimmed();
        if (!text.isEmpty()) highlights.append(text);
    }
    return highlights;
}

}  // namespace

QString updatePlatformKey(UpdatePlatform platform) {
    switch (platform) {
    case UpdatePlatform::macos: return QStringLiteral("macos");
    case UpdatePlatform::windows: return QStringLiteral("windows");
    case UpdatePlatform::linuxDesktop: return QStringLiteral("linux");
    case UpdatePlatform::android: return QStringLiteral("android");
    }
    // Reached only by a value outside the enumerators.
    return QStringLiteral("linux");
}

bool isSecureUpdateUrl(const QUrl &url) {
    return url.isValid() && url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0 &&
           !url.host().isEmpty();
}

QString normalizeVersion(const QString &version) {
    QString text = version.trimmed();
    if (text.startsWith(u'v') || text.startsWith(u'V')) text.remove(0, 1);
    return text;
}

// Cuts everything from the first "+", splits the rest and stops at the first piece that is not a
// number. "v1.2.0-beta+7" becomes "1.2.0-beta" and gives 1, 2, 0, so it ranks equal to "1.2.0". A
// text with no leading number gives an empty list, which compares like 0.
QList<qint64> versionParts(const QString &version) {
    QString text = normalizeVersion(version);
    const qsizetype plus = text.indexOf(u'+');
    if (plus >= 0) text.truncate(plus);
    static const QRegularExpression separators(QStringLiteral("[.+-]"));
    QList<qint64> parts;
    for (const QString &piece : text.split(separators)) {
        if (!allDigits(piece)) break;
        parts.append(readPart(piece, version));
    }
    return parts;
}

// Parts are compared as numbers, not text: "0.10.0" is newer than "0.3.0" because 10 > 3. The
// shorter list is padded with zeros, so "1.2" equals "1.2.0".
int compareVersions(const QString &version, const QString &against) {
    const QList<qint64> left = versionParts(version);
    const QList<qint64> right = versionParts(against);
    const qsizetype length = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < length; ++i) {
        const qint64 a = i < left.size() ? left[i] : 0;
        const qint64 b = i < right.size() ? right[i] : 0;
        if (a != b) return a < b ? -1 : 1;
    }
    return 0;
}

bool UpdateCheckResult::isNewer() const { return package && compareVersions(package->version) > 0; }

UpdateCheckResult parseUpdateManifest(const QByteArray &body, UpdatePlatform platform,
                                      const UpdateFallbackPages &fallbacks) {
    if (body.trimmed().isEmpty()) throw UpdateFormatError(catalogText("update.manifestEmpty"));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    // Valid JSON whose top level is an array is refused as well.
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw UpdateFormatError(catalogText("update.manifestInvalid"));
    const QJsonObject manifest = document.object();

    std::optional<QJsonObject> entry;
    const QJsonValue platforms = manifest.value(QStringLiteral("platforms"));
    if (platforms.isObject()) {
        const QJsonValue value = platforms.toObject().value(updatePlatformKey(platform));
        if (value.isObject()) entry = value.toObject();
    }

    // The pages and highlights are filled in before the entry is looked at, so a result without a
    // package still carries them. A platform that is not listed is not an error: isNewer is then
    // false.
    UpdateCheckResult result;
    result.notesUrl = pageUrl(manifest, QStringLiteral("notesUrl"), fallbacks.latestReleaseUri);
    result.downloadUrl = pageUrl(manifest, QStringLiteral("downloadUrl"), fallbacks.downloadPageUri);
    result.highlights = readHighlights(manifest.value(QStringLiteral("highlights")));
    if (!entry) return result;

    const std::optional<QUrl> url = usableUrl(entry->value(QStringLiteral("url")));
    if (!url) throw UpdateFormatError(catalogText("update.urlInvalid"));
    if (!isSecureUpdateUrl(*url)) throw UpdateFormatError(catalogText("update.urlNotHttps"));

    UpdatePackage package;
    package.url = *url;
    if (const auto name = updateModelsOptionalText(*entry, QStringLiteral("name"))) {
        package.name = *name;
    } else {
        // Empty segments are skipped, so a path of "/files/app.zip" gives "app.zip". A bare host
        // leaves no segment to name the file after.
        const QStringList segments = url->path().split(u'/', Qt::SkipEmptyParts);
        if (segments.isEmpty()) throw UpdateFormatError(catalogText("update.noFileName"));
        package.name = segments.last();
    }
    // The entry's own version wins over the manifest's common one. With neither, 0.0.0 ranks below
    // the running version, so the package is not offered.
    std::optional<QString> version = updateModelsOptionalText(*entry, QStringLiteral("version"));
    if (!version) version = updateModelsOptionalText(manifest, QStringLiteral("version"));
    package.version = normalizeVersion(version.value_or(QStringLiteral("0.0.0")));

    package.backupUrl = package.url;
    // An unusable backup address is ignored and the primary one stays, but a usable one that is
    // not https refuses the whole manifest.
    if (const auto backup = usableUrl(entry->value(QStringLiteral("backupUrl")))) {
        if (!isSecureUpdateUrl(*backup)) throw UpdateFormatError(catalogText("update.backupUrlNotHttps"));
        package.backupUrl = *backup;
    }

    const QJsonValue size = entry->value(QStringLiteral("size"));
    if (!size.isUndefined() && !size.isNull()) {
        if (!size.isDouble()) throw UpdateFormatError(catalogText("update.sizeNotNumber"));
        // The limit is checked on the double, before the cast, because converting a double that
        // does not fit qint64 is undefined. Zero and negative sizes count as not announced, and a
        // fraction is cut off: 1536.7 becomes 1536.
        const double bytes = size.toDouble();
        if (bytes > double(maxUpdatePackageBytes))
            throw UpdateFormatError(
                catalogText("update.sizeTooLarge", {{QStringLiteral("size"), QString::number(bytes, 'f', 0)}}));
        package.size = bytes > 0 ? qint64(bytes) : 0;
    }
    // Lower-cased because verifyUpdateFile expects lower-case hex. The length is not checked here;
    // isCheckable decides on it.
    if (const auto sha = updateModelsOptionalText(*entry, QStringLiteral("sha256"))) package.sha256 = sha->toLower();

    result.package = package;
    return result;
}

}  // namespace moravine
