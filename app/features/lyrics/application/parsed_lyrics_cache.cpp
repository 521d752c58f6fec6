/*
 * Keeps recent lyric texts with their parses in one static list, latest use first. Both parsing
 * calls look a text up before they parse it and put a new result at the front, which pushes the
 * oldest out. The list has no lock, so the worker gets just a copy of the text and never touches
 * the list.
 */
#include "features/lyrics/application/parsed_lyrics_cache.h"

#include "l10n/app_localizations.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <list>
#include <utility>

namespace moravine {

namespace {

// The few most recent texts: the playing track's, the page's, a preview.
constexpr int kKept = 6;

using Entry = std::pair<QString, std::shared_ptr<const ParsedLyrics>>;

std::list<Entry> &entries() {
    static std::list<Entry> kept;
    return kept;
}

// A hit moves to the front, so keep() drops the text that went unused longest. splice relinks the
// node without copying the text.
std::shared_ptr<const ParsedLyrics> find(const QString &content) {
    auto &kept = entries();
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        // Equal texts are usually the same shared string: compare sizes first.
        if (it->first.size() == content.size() && it->first == content) {
            kept.splice(kept.begin(), kept, it);
            return kept.front().second;
        }
    }
    return nullptr;
}

// Does no duplicate check: callers must have missed in find() just before, or one text would take
// two places.
void keep(const QString &content, std::shared_ptr<const ParsedLyrics> parsed) {
    auto &kept = entries();
    kept.emplace_front(content, std::move(parsed));
    while (int(kept.size()) > kKept) kept.pop_back();
}

// Rounds the size up: 1048577 characters show as 1025 against the limit of 1024, where rounding
// down would show two equal numbers.
QString tooLargeMessage(qsizetype length) {
    return AppLocalizations::of().text(QStringLiteral("lyrics.tooLarge"),
                                       {{QStringLiteral("size"), QString::number((length + 1023) / 1024)},
                                        {QStringLiteral("limit"), QString::number(maxLyricTextLength / 1024)}});
}

}  // namespace

LyricsTooLargeError::LyricsTooLargeError(qsizetype length)
    : std::runtime_error(tooLargeMessage(length).toStdString()), _length(length) {}

std::shared_ptr<const ParsedLyrics> ParsedLyricsCache::shared(const QString &content) {
    if (auto hit = find(content)) return hit;
    auto parsed = content.size() > maxLyricTextLength ? std::make_shared<const ParsedLyrics>()
                                                      : std::make_shared<const ParsedLyrics>(ParsedLyrics::parse(content));
    keep(content, parsed);
    return parsed;
}

QCoro::Task<std::shared_ptr<const ParsedLyrics>> ParsedLyricsCache::parseInBackground(QString content) {
    // Tested before the lookup, because shared() keeps an empty parse for an over-long text, and a
    // hit on it would hide the error.
    if (content.size() > maxLyricTextLength) throw LyricsTooLargeError(content.size());
    if (auto hit = find(content)) co_return hit;
    auto future = QtConcurrent::run([content]() { return std::make_shared<const ParsedLyrics>(ParsedLyrics::parse(content)); });
    std::shared_ptr<const ParsedLyrics> parsed = co_await future;
    // Another parse of the same text may have finished meanwhile.
    if (auto hit = find(content)) co_return hit;
    keep(content, parsed);
    co_return parsed;
}

bool ParsedLyricsCache::contains(const QString &content) {
    for (const Entry &entry : entries())
        if (entry.first == content) return true;
    return false;
}

// Views holding a parse keep it through their shared pointer. A background parse still running
// adds its result afterwards.
void ParsedLyricsCache::clear() { entries().clear(); }

}  // namespace moravine
