/*
 * Reads the server's sidecar list into SidecarSnapshot and SidecarState values and words their
 * status for display. SidecarSnapshot::fromJson checks the outer object and passes each entry to
 * SidecarState::fromJson, which reads its fields through the small typed helpers at the top. These
 * helpers give a default or nullopt for a missing or null key and throw SidecarFormatError for a
 * wrong type. Nothing on the way catches that error, so one bad field in one entry costs the whole
 * snapshot.
 */
#include "features/plugins/domain/sidecar_models.h"

#include "l10n/app_localizations.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <limits>

namespace moravine {

namespace {

bool absent(const QJsonValue &value) { return value.isUndefined() || value.isNull(); }

// Never returns, and the readers rely on it: after the check they convert the value without
// testing it again. The type is a phrase that completes the message, as in: Sidecar field "port"
// is not a number.
[[noreturn]] void wrongType(const char *key, const char *type) {
    throw SidecarFormatError(QStringLiteral("Sidecar field \"%1\" is not %2").arg(QLatin1String(key), QLatin1String(type)));
}

// A missing key and an empty text stay distinct: the first gives nullopt, the second a present but
// empty value.
std::optional<QString> sidecarModelsOptionalText(const QJsonObject &json, const char *key) {
    const QJsonValue value = json.value(QLatin1String(key));
    if (absent(value)) return std::nullopt;
    if (!value.isString()) wrongType(key, "text");
    return value.toString();
}

QString sidecarModelsText(const QJsonObject &json, const char *key) { return sidecarModelsOptionalText(json, key).value_or(QString()); }

// Any JSON number, its integer part.
std::optional<qint64> sidecarModelsOptionalInteger(const QJsonObject &json, const char *key) {
    const QJsonValue value = json.value(QLatin1String(key));
    if (absent(value)) return std::nullopt;
    if (!value.isDouble()) wrongType(key, "a number");
    // Cuts toward zero: 42.9 gives 42 and -1.5 gives -1.
    const double number = std::trunc(value.toDouble());
    // Must come before the cast, since converting a double that qint64 cannot hold is undefined.
    // The limit lies a little below the largest qint64, about 9.22e18.
    if (!std::isfinite(number) || std::abs(number) > 9.0e18) wrongType(key, "a usable number");
    return qint64(number);
}

// Holds a large value at the nearest end of the int range: 5000000000 becomes 2147483647, where a
// bare cast would typically wrap to 705032704.
int clampedInt(qint64 value) {
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

bool sidecarModelsFlag(const QJsonObject &json, const char *key) {
    const QJsonValue value = json.value(QLatin1String(key));
    if (absent(value)) return false;
    // No conversion is tried: 1 or "true" is refused like any other value that is not a JSON
    // boolean.
    if (!value.isBool()) wrongType(key, "true or false");
    return value.toBool();
}

}  // namespace

// SidecarApi's guard rests on this list, so a new sidecar has to be added here before it can be
// started or stopped. The readers below do not apply it: an entry with another id still appears in
// the snapshot.
bool isOfficialSidecar(const QString &id) {
    return id == u"xiaoai_bridge" || id == u"airplay_bridge" || id == u"local_output";
}

SidecarStatus sidecarStatusFromText(const QJsonValue &value) {
    // A value that is not text ends up as uninstalled too. SidecarState::fromJson refuses such a
    // value beforehand, so this matters to direct callers.
    const QString name = value.isString() ? value.toString() : QString();
    if (name == u"downloading") return SidecarStatus::downloading;
    if (name == u"installed") return SidecarStatus::installed;
    if (name == u"starting") return SidecarStatus::starting;
    if (name == u"running") return SidecarStatus::running;
    if (name == u"failed") return SidecarStatus::failed;
    return SidecarStatus::uninstalled;
}

QString SidecarState::statusLabel() const {
    switch (status) {
    case SidecarStatus::uninstalled: return AppLocalizations::of().text(QStringLiteral("plugins.status.uninstalled"));
    case SidecarStatus::downloading:
        // Any negative percent means unknown and gives the label without a number; 0 is a real
        // value and is shown.
        return percent < 0 ? AppLocalizations::of().text(QStringLiteral("plugins.status.downloading")) : AppLocalizations::of().text(QStringLiteral("plugins.status.downloadingPercent"), {{QStringLiteral("percent"), percent}});
    case SidecarStatus::installed:
        return version ? AppLocalizations::of().text(QStringLiteral("plugins.status.installedVersion"), {{QStringLiteral("version"), *version}}) : AppLocalizations::of().text(QStringLiteral("plugins.status.installed"));
    case SidecarStatus::starting: return AppLocalizations::of().text(QStringLiteral("plugins.status.starting"));
    case SidecarStatus::running:
        // Tests whether a port was reported, not whether it is other than zero.
        return port ? AppLocalizations::of().text(QStringLiteral("plugins.status.runningPort"), {{QStringLiteral("port"), *port}}) : AppLocalizations::of().text(QStringLiteral("plugins.status.running"));
    case SidecarStatus::failed: return AppLocalizations::of().text(QStringLiteral("plugins.status.failed"));
    }
    // Reached only by a value outside the enumeration, as each named status returns above.
    return {};
}

SidecarState SidecarState::fromJson(const QJsonObject &json) {
    SidecarState state;
    state.id = sidecarModelsText(json, "id");
    state.displayName = sidecarModelsText(json, "display_name");
    state.summary = sidecarModelsText(json, "summary");
    // The status is read leniently: an unknown name is "not installed".
    const QJsonValue status = json.value(QLatin1String("status"));
    // Has to come before the conversion, which would silently read a number here as uninstalled.
    if (!absent(status) && !status.isString()) wrongType("status", "text");
    state.status = sidecarStatusFromText(status);
    state.version = sidecarModelsOptionalText(json, "version");
    state.downloadedBytes = sidecarModelsOptionalInteger(json, "downloaded_bytes").value_or(0);
    state.totalBytes = sidecarModelsOptionalInteger(json, "total_bytes").value_or(0);
    // The default is -1, not 0, so that statusLabel can tell an unreported percentage from a
    // download that has just begun.
    state.percent = clampedInt(sidecarModelsOptionalInteger(json, "percent").value_or(-1));
    if (const auto port = sidecarModelsOptionalInteger(json, "port")) state.port = clampedInt(*port);
    state.baseUrl = sidecarModelsOptionalText(json, "base_url");
    state.error = sidecarModelsOptionalText(json, "error");
    const QJsonValue tail = json.value(QLatin1String("log_tail"));
    if (!absent(tail)) {
        // The list itself must be a list, but a line in it that is not text is skipped without
        // failing the reply.
        if (!tail.isArray()) wrongType("log_tail", "a list");
        for (const QJsonValue &line : tail.toArray())
            if (line.isString()) state.logTail << line.toString();
    }
    state.hasPanel = sidecarModelsFlag(json, "has_panel");
    state.installedBy = sidecarModelsOptionalText(json, "installed_by");
    state.latestVersion = sidecarModelsOptionalText(json, "latest_version");
    state.updateAvailable = sidecarModelsFlag(json, "update_available");
    state.preferredPort = clampedInt(sidecarModelsOptionalInteger(json, "preferred_port").value_or(0));
    // Checked, not kept.
    sidecarModelsOptionalInteger(json, "pid");
    // Called for the type check alone: a "checked_at" that is not text fails the reply, and the
    // value is dropped.
    sidecarModelsOptionalText(json, "checked_at");
    return state;
}

bool SidecarSnapshot::hasActiveWork() const {
    for (const SidecarState &sidecar : sidecars)
        if (sidecar.status == SidecarStatus::downloading || sidecar.status == SidecarStatus::starting) return true;
    return false;
}

SidecarSnapshot SidecarSnapshot::fromJson(const QJsonValue &json) {
    if (!json.isObject()) throw SidecarFormatError(QStringLiteral("Sidecar list is not an object"));
    const QJsonObject object = json.toObject();
    const QJsonValue platform = object.value(QLatin1String("platform"));
    // Checked ahead of the list, so a wrongly typed "platform" fails even a reply without
    // sidecars. Its value is not kept.
    if (!absent(platform) && !platform.isString()) wrongType("platform", "text");
    SidecarSnapshot snapshot;
    const QJsonValue list = object.value(QLatin1String("official"));
    if (absent(list)) return snapshot;
    if (!list.isArray()) wrongType("official", "a list");
    // Skipping applies to entries that are not objects. An object with a wrongly typed field still
    // throws, and the entries read before it are lost with the snapshot.
    for (const QJsonValue &item : list.toArray())
        if (item.isObject()) snapshot.sidecars << SidecarState::fromJson(item.toObject());
    return snapshot;
}

}  // namespace moravine
