/*
 * Makes requests comparable by what they ask for and not by the token in their URL. Equality,
 * order and hash all go through urlWithoutToken(), which drops access_token and writes the
 * remaining query in one fixed form. They use the same three values and must go on doing so, or
 * hashes and maps of requests would disagree; the receive timeout takes no part.
 */
#include "core/artwork/artwork_cache_request.h"

#include <QHash>
#include <QList>
#include <QUrl>
#include <QUrlQuery>

#include <tuple>
#include <utility>

namespace moravine {

namespace {

// Form encoding of one name or value: letters, digits and - _ . ! ~ * ' ( )
// stay, a space becomes "+", everything else is percent-encoded from UTF-8.
QString formEncode(const QString &text) {
    QString out;
    const QByteArray utf8 = text.toUtf8();
    // Percent-encoding works on UTF-8 bytes: "é" is the bytes C3 A9 and becomes "%C3%A9".
    for (const char c : utf8) {
        // Plain char may be signed, and a negative value would fail to print as two hex digits.
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
            b == '_' || b == '~' || b == '*' || b == '!' || b == '\'' || b == '(' || b == ')') {
            out += QLatin1Char(char(b));
        } else if (b == ' ') {
            out += QLatin1Char('+');
        } else {
            out += QStringLiteral("%%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
        }
    }
    return out;
}

// Splits a raw query into decoded (name, value) pairs; "+" means a space.
QList<std::pair<QString, QString>> decodeQuery(const QString &query) {
    QList<std::pair<QString, QString>> items;
    const auto decode = [](QString part) {
        // Must come before percent-decoding, or a real plus written as "%2B" would turn into a
        // space as well.
        part.replace(QLatin1Char('+'), QLatin1Char(' '));
        return QUrl::fromPercentEncoding(part.toUtf8());
    };
    for (const QString &piece : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        // Only the first "=" splits, so "a=b=c" is the name a with the value "b=c".
        const qsizetype eq = piece.indexOf(QLatin1Char('='));
        if (eq < 0)
            items.append({decode(piece), QString()});
        else
            items.append({decode(piece.left(eq)), decode(piece.mid(eq + 1))});
    }
    return items;
}

}  // namespace

QString stripAccessToken(const QString &url) {
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || !parsed.hasQuery()) return url;
    // Taken fully encoded, so that an "&" inside a value is still "%26" when the text is split.
    const auto items = decodeQuery(parsed.query(QUrl::FullyEncoded));
    const QString tokenName = QStringLiteral("access_token");
    bool hasToken = false;
    for (const auto &[name, value] : items) hasToken = hasToken || name == tokenName;
    if (!hasToken) return url;

    // Each name once, at its first place, with its last value.
    QList<QString> names;
    QHash<QString, QString> values;
    for (const auto &[name, value] : items) {
        if (name == tokenName) continue;
        // The list fixes the place and the hash keeps the last value: a=1&b=2&a=3 gives a=3&b=2.
        if (!values.contains(name)) names.append(name);
        values.insert(name, value);
    }
    QStringList parts;
    for (const QString &name : names) {
        const QString value = values.value(name);
        parts.append(value.isEmpty() ? formEncode(name) : formEncode(name) + QLatin1Char('=') + formEncode(value));
    }
    QUrl rebuilt = parsed;
    rebuilt.setQuery(parts.join(QLatin1Char('&')), QUrl::StrictMode);
    QString text = rebuilt.toString(QUrl::FullyEncoded);
    // An empty query still shows as "?".
    if (parts.isEmpty() && !text.contains(QLatin1Char('?'))) {
        // The mark belongs before the fragment: "/cover?access_token=x#top" becomes "/cover?#top".
        const qsizetype hash = text.indexOf(QLatin1Char('#'));
        text.insert(hash < 0 ? text.size() : hash, QLatin1Char('?'));
    }
    return text;
}

QString ArtworkCacheRequest::urlWithoutToken() const { return stripAccessToken(url); }

bool ArtworkCacheRequest::operator==(const ArtworkCacheRequest &other) const {
    return size == other.size && source == other.source && urlWithoutToken() == other.urlWithoutToken();
}

bool ArtworkCacheRequest::operator<(const ArtworkCacheRequest &other) const {
    // Tuples compare from left to right, so source and size matter only between equal URLs.
    return std::make_tuple(urlWithoutToken(), source, size) <
           std::make_tuple(other.urlWithoutToken(), other.source, other.size);
}

size_t qHash(const ArtworkCacheRequest &request, size_t seed) {
    return qHashMulti(seed, request.urlWithoutToken(), request.source, request.size);
}

}  // namespace moravine
