#pragma once
// What the update manifest says about a release, and how versions compare.
//
// The manifest is one JSON file for every platform; an UpdateCheckResult
// holds the entry of this platform (if any), the release-notes and download
// pages and the release's highlights. Every address in it is https: the
// reader refuses a package address that is not, and replaces a page address
// that is not with the build's own page.

#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <stdexcept>

namespace moravine {

// The version of this build; every package is compared with it.
inline constexpr char runningAppVersion[] = "0.3.0";

// A platform whose package the manifest may list, by its key under
// "platforms" ("linuxDesktop" has the key "linux").
enum class UpdatePlatform { macos, windows, linuxDesktop, android };

QString updatePlatformKey(UpdatePlatform platform);

// The manifest (or a version text) is not what it must be. The message is
// shown to the user as it stands.
class UpdateFormatError : public std::runtime_error {
public:
    explicit UpdateFormatError(const QString &message)
        : std::runtime_error(message.toStdString()), _message(message) {}
    const QString &message() const { return _message; }

private:
    QString _message;
};

// The largest package an update may be: a manifest announcing more is
// refused, and a download is stopped once it passes the size it announced
// (or this, when nothing announced a size).
inline constexpr qint64 maxUpdatePackageBytes = qint64(1) << 30;

struct UpdatePackage {
    QString version;  // normalised (normalizeVersion)
    QString name;     // the file name the package is stored under
    QUrl url;
    QUrl backupUrl;   // the primary address when the manifest gives none
    qint64 size = 0;  // announced size in bytes; 0 when not announced
    QString sha256;   // lower-case hex; empty when not announced

    // A package whose integrity can be checked: its checksum has exactly 64
    // characters.
    bool isCheckable() const { return sha256.size() == 64; }
};

struct UpdateCheckResult {
    QString currentVersion = QString::fromLatin1(runningAppVersion);
    std::optional<UpdatePackage> package;
    QUrl notesUrl;
    QUrl downloadUrl;
    QStringList highlights;

    // A package exists and its version is greater than the running one.
    // Throws UpdateFormatError when a version part is too large.
    bool isNewer() const;
};

// The pages used when the manifest names none (or none that is usable).
struct UpdateFallbackPages {
    QUrl latestReleaseUri;
    QUrl downloadPageUri;
};

// Trimmed, without one leading "v" or "V".
QString normalizeVersion(const QString &version);

// The numeric parts of a version text ("1.2.3-beta+7" gives 1, 2, 3).
// Throws UpdateFormatError when a part does not fit a signed 64-bit integer.
QList<qint64> versionParts(const QString &version);

// -1, 0 or 1: `version` is older than, equal to or newer than `against`
// (the running version unless given). Missing parts count as 0.
int compareVersions(const QString &version, const QString &against = QString::fromLatin1(runningAppVersion));

// Reads a manifest body for `platform`. Throws UpdateFormatError with the
// message to show when the body or the platform's entry is unusable.
UpdateCheckResult parseUpdateManifest(const QByteArray &body, UpdatePlatform platform,
                                      const UpdateFallbackPages &fallbacks);

// An address the updater may fetch or show: an absolute https URL with a host.
bool isSecureUpdateUrl(const QUrl &url);

}  // namespace moravine
