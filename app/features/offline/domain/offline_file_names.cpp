/*
 * Builds and checks the names under which offline media, lyrics and artwork are kept. Key-based
 * names come from offlineTrackKey plus a fixed ending, while humanMediaFileName passes
 * server-supplied text through the two sanitizers and adds the start of the key. The checks
 * further down test for the same endings and the same readable shape, so a change in how names are
 * built has to be matched in humanPattern and in those checks. Nothing here touches the disk.
 */
#include "features/offline/domain/offline_file_names.h"

#include "features/offline/domain/offline_cache_scope.h"

#include <QRegularExpression>
#include <QUrl>

namespace moravine {

namespace {

// Anchored only at the end, so the readable part in front may be anything. It mirrors the suffix
// humanMediaFileName appends and is case-sensitive: "Song (1a2b3c4d).mp3" matches, "Song
// (1A2B3C4D).mp3" does not.
const QRegularExpression &humanPattern() {
    static const QRegularExpression pattern(QStringLiteral(" \\([0-9a-f]{8}\\)\\.[a-z0-9]{1,8}$"));
    return pattern;
}

// An absent extension differs from "strm" and is returned as it is, so the caller can go on to its
// next choice. For "strm" the track's format takes its place, or "mp3" when the format is absent
// or fails the extension rule.
std::optional<QString> replaceStrm(const std::optional<QString> &extension, const OfflineTrackSnapshot &snapshot) {
    if (extension != QStringLiteral("strm")) return extension;
    return sanitizeOfflineExtension(snapshot.format).value_or(QStringLiteral("mp3"));
}

}  // namespace

QString offlineLegacyMediaFileName(const QString &trackId) { return offlineTrackKey(trackId) + QStringLiteral(".media"); }
QString offlinePartFileName(const QString &trackId) { return offlineTrackKey(trackId) + QStringLiteral(".part"); }
QString offlinePartStateFileName(const QString &trackId) { return offlineTrackKey(trackId) + QStringLiteral(".part.json"); }
QString offlineLyricsFileName(const QString &trackId) { return offlineTrackKey(trackId) + QStringLiteral(".lyrics.json"); }
QString offlineArtworkFileName(const QString &trackId) { return offlineTrackKey(trackId) + QStringLiteral(".artwork"); }

QString humanMediaFileName(const QString &trackId, const OfflineTrackSnapshot &snapshot) {
    const QString key = offlineTrackKey(trackId);
    const QString suffix = QStringLiteral(" (") + key.left(8) + QLatin1Char(')');
    const std::optional<QString> name = sanitizeOfflineFileNameComponent(snapshot.fileName);
    if (name) {
        const qsizetype dot = name->lastIndexOf(QLatin1Char('.'));
        // A dot in first or last place leaves no base or no extension. With a key starting
        // 1a2b3c4d, "Song.flac" has its dot at 4 and becomes "Song (1a2b3c4d).flac".
        if (dot > 0 && dot < name->size() - 1) {
            const auto ext = replaceStrm(sanitizeOfflineExtension(name->mid(dot + 1)), snapshot);
            if (ext) return name->left(dot) + suffix + QLatin1Char('.') + *ext;
        }
        // Also reached when the text after the last dot is no extension, as in "Vol. 2 live",
        // where "2 live" holds a blank. The whole name is then kept and the snapshot's extension
        // follows it.
        const auto ext = replaceStrm(sanitizeOfflineExtension(snapshot.extension), snapshot);
        if (ext) return *name + suffix + QLatin1Char('.') + *ext;
    }
    const auto title = sanitizeOfflineFileNameComponent(snapshot.title);
    const auto ext = replaceStrm(sanitizeOfflineExtension(snapshot.extension), snapshot);
    if (title && ext) return *title + suffix + QLatin1Char('.') + *ext;
    return key + QStringLiteral(".media");
}

std::optional<QString> sanitizeOfflineExtension(const std::optional<QString> &extension) {
    if (!extension) return std::nullopt;
    QString value = extension->trimmed().toLower();
    const qsizetype dot = value.indexOf(QLatin1Char('.'));
    // Only one dot goes, so ".mp3" gives "mp3", while "a.b.c" becomes "ab.c" and is refused below.
    if (dot >= 0) value.remove(dot, 1);
    static const QRegularExpression valid(QStringLiteral("^[a-z0-9]{1,8}$"));
    if (!valid.match(value).hasMatch()) return std::nullopt;
    return value;
}

std::optional<QString> sanitizeOfflineFileNameComponent(const std::optional<QString> &value) {
    if (!value || value->trimmed().isEmpty()) return std::nullopt;
    QString text;
    text.reserve(value->size());
    for (const QChar c : *value) {
        if (c.unicode() < 0x20) continue;
        switch (c.unicode()) {
        case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
            text += QLatin1Char('_');
            break;
        default:
            text += c;
        }
    }
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    text = text.replace(spaces, QStringLiteral(" ")).trimmed();
    while (!text.isEmpty() && (text.endsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char(' ')))) text.chop(1);
    if (text.isEmpty() || text == QLatin1String(".") || text == QLatin1String("..")) return std::nullopt;
    if (text.size() > 120) text = text.left(120).trimmed();
    if (text.isEmpty()) return std::nullopt;
    return text;
}

bool matchesHumanMediaFileNamePattern(const QString &name) { return humanPattern().match(name).hasMatch(); }

// The endings of unfinished downloads, ".part" and ".part.json", are not among those listed here.
bool isSafeManagedFileName(const std::optional<QString> &name) {
    if (!name || name->isEmpty() || *name == QLatin1String(".") || *name == QLatin1String("..")) return false;
    if (name->contains(QLatin1Char('/')) || name->contains(QLatin1Char('\\'))) return false;
    return name->endsWith(QLatin1String(".media")) || name->endsWith(QLatin1String(".lyrics.json")) ||
           name->endsWith(QLatin1String(".artwork")) || matchesHumanMediaFileNamePattern(*name);
}

// Without a separator both searches give -1, so mid(0) returns the whole text.
QString offlineLastPathComponent(const QString &path) {
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(slash + 1);
}

bool isManagedOfflineFile(const QString &path) {
    return path.endsWith(QLatin1String(".media")) || path.endsWith(QLatin1String(".lyrics.json")) ||
           path.endsWith(QLatin1String(".artwork")) || matchesHumanMediaFileNamePattern(offlineLastPathComponent(path));
}

std::optional<QString> localOfflineArtworkFileName(const std::optional<QString> &url) {
    if (!url) return std::nullopt;
    const QUrl parsed(*url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme() != QLatin1String("file")) return std::nullopt;
    const QString name = offlineLastPathComponent(parsed.toLocalFile());
    if (!isSafeManagedFileName(name)) return std::nullopt;
    return name;
}

}  // namespace moravine
