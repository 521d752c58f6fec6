/*
 * Chooses the text a user sees for errors and tracks: known transport messages and blank values
 * are swapped for catalogue texts, and everything else passes through as stored.
 */
#include "l10n/l10n_helpers.h"

namespace moravine {

QString ApiErrorL10n::localizedMessage(const ApiError &error, const AppLocalizations &l10n) {
    QString message = error.message();
    if (message == ApiError::networkRequestFailed)
        message = l10n.text(QStringLiteral("core.networkRequestFailed"));
    else if (message == ApiError::networkRequestTimedOut)
        message = l10n.text(QStringLiteral("core.networkRequestTimedOut"));
    else if (message == ApiError::networkUnreachable)
        message = l10n.text(QStringLiteral("core.networkUnreachable"));
    else if (message == ApiError::serverReplyTooLarge)
        message = l10n.text(QStringLiteral("core.serverReplyTooLarge"));
    // Appended last, because the comparisons above need the bare message.
    if (error.statusCode())
        message += l10n.text(QStringLiteral("core.httpStatusSuffix"), {{QStringLiteral("code"), *error.statusCode()}});
    return message;
}

QString TrackL10n::localizedTitle(const QString &title, const AppLocalizations &l10n) {
    const QString trimmed = title.trimmed();
    // Only the test uses the trimmed copy, so " Blue " comes back with its spaces.
    if (!trimmed.isEmpty() && trimmed != QLatin1String("Untitled track")) return title;
    return l10n.text(QStringLiteral("tracks.untitledTrack"));
}

QString TrackL10n::localizedArtist(const std::optional<QString> &artist, const AppLocalizations &l10n) {
    if (artist && !artist->trimmed().isEmpty()) return *artist;
    return l10n.text(QStringLiteral("tracks.unknownArtist"));
}

QString TrackL10n::localizedArtist(const QString &artist, const AppLocalizations &l10n) {
    // The explicit optional selects the other overload; passing the plain QString would call this
    // one again without end.
    return localizedArtist(std::optional<QString>(artist), l10n);
}

}  // namespace moravine
