/*
 * Adds and removes the relay's credentials in a request's headers without disturbing other
 * cookies. Both directions split the Cookie header into entries, edit that list and write it back
 * as one header, so the blanks between entries come out uniform.
 */
#include "core/network/fnos_relay_cookies.h"

#include <algorithm>

namespace moravine {

namespace {

const QString kModeRelay = QStringLiteral("mode=relay");
const QString kFnosToken = QStringLiteral("fnos-token=");
const QString kToken = QStringLiteral("token=");

bool isTokenEntry(const QString &entry) { return entry.startsWith(kFnosToken) || entry.startsWith(kToken); }

bool anyStartsWith(const QStringList &entries, const QString &prefix) {
    return std::any_of(entries.begin(), entries.end(), [&](const QString &entry) { return entry.startsWith(prefix); });
}

}  // namespace

QStringList cookieEntries(const HttpHeaders &headers) {
    QStringList entries;
    // For example, "a=1;; b=2 " gives "a=1" and "b=2".
    for (const QString &entry : QString::fromUtf8(headers.value("Cookie")).split(QLatin1Char(';'))) {
        const QString trimmed = entry.trimmed();
        if (!trimmed.isEmpty()) entries << trimmed;
    }
    return entries;
}

void setCookieEntries(HttpHeaders &headers, const QStringList &entries) {
    if (entries.isEmpty())
        headers.remove("Cookie");
    else
        headers.set("Cookie", entries.join(QLatin1String("; ")).toUtf8());
}

void addFnosRelayCredentials(HttpHeaders &headers, const QString &token, bool replaceTokens) {
    QStringList entries = cookieEntries(headers);
    if (!anyStartsWith(entries, kModeRelay)) entries << kModeRelay;
    if (!token.isEmpty()) {
        // Must come before the two checks below, or an old "fnos-token=" entry would keep the new
        // one out. Without replaceTokens, "fnos-token=A" stays when the token is B, and only
        // "token=B" is added.
        if (replaceTokens) entries.removeIf(isTokenEntry);
        if (!anyStartsWith(entries, kFnosToken)) entries << kFnosToken + token;
        if (!entries.contains(kToken + token)) entries << kToken + token;
        headers.set("X-Fnos-Token", token.toUtf8());
    }
    // With an empty token only the mode cookie is ensured; token cookies and X-Fnos-Token stay as
    // they were.
    setCookieEntries(headers, entries);
}

void removeFnosRelayCredentials(HttpHeaders &headers) {
    QStringList entries = cookieEntries(headers);
    // Matches by prefix, so token entries go whatever their value, including ones that were in the
    // header before.
    entries.removeIf([](const QString &entry) { return isTokenEntry(entry) || entry.startsWith(kModeRelay); });
    setCookieEntries(headers, entries);
    headers.remove("X-Fnos-Token");
}

}  // namespace moravine
