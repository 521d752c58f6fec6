/*
 * Turns raw response bytes into library events in two stages that keep their state between calls.
 * The splitter holds an unfinished line until its end arrives, and the parser holds an unfinished
 * block until an empty line arrives. Callers feed pieces in order and call finish once at the end
 * to get what is left. Bad bytes or an over-long line throw, while an oversized or unknown block
 * is dropped and parsing goes on.
 */
#include "features/management/data/library_event_parser.h"

#include "core/diagnostics/diag_log.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringDecoder>

namespace moravine {

// ---- lines -----------------------------------------------------------------

QString LibraryEventLineSplitter::_decode(const QByteArray &line) {
    // Stateless: a sequence cut off at the end of the line is malformed too.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(line);
    if (decoder.hasError()) throw LibraryEventStreamError(QStringLiteral("Library events: malformed UTF-8"));
    return text;
}

QStringList LibraryEventLineSplitter::feed(const QByteArray &bytes) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = bytes.size();
    if (_atStart && size > 0) {
        // A byte order mark may open the stream (possibly split over pieces).
        _pending += bytes;
        // Fewer than three bytes that still match the mark decide nothing yet, so they wait. A
        // piece of EF followed by one of BB BF is thus recognised and removed as one mark.
        if (_pending.size() < 3 && QByteArray("\xEF\xBB\xBF").startsWith(_pending)) return lines;
        _atStart = false;
        QByteArray all = _pending;
        // The held bytes move into a local before the recursive call, which would otherwise append
        // them a second time. With _atStart now false, the recursion goes one level deep.
        _pending.clear();
        if (all.startsWith("\xEF\xBB\xBF")) all.remove(0, 3);
        return feed(all);
    }
    for (qsizetype i = 0; i < size; ++i) {
        const char c = bytes.at(i);
        // The flag outlives the call, so "a\r" followed by "\nb\n" gives "a" and "b" with no empty
        // line between them. An extra empty line would complete an event too early.
        if (_skipLf) {
            _skipLf = false;
            if (c == '\n') {
                start = i + 1;
                continue;
            }
        }
        if (c != '\n' && c != '\r') continue;
        _pending.append(bytes.constData() + start, i - start);
        if (_pending.size() > kMaxLineBytes)
            throw LibraryEventStreamError(QStringLiteral("Library events: line too long"));
        lines.append(_decode(_pending));
        _pending.clear();
        _skipLf = c == '\r';
        start = i + 1;
    }
    _pending.append(bytes.constData() + start, size - start);
    // The unfinished tail is measured too, so a line that never ends is stopped once it passes the
    // limit.
    if (_pending.size() > kMaxLineBytes) throw LibraryEventStreamError(QStringLiteral("Library events: line too long"));
    return lines;
}

QStringList LibraryEventLineSplitter::finish() {
    QStringList lines;
    if (!_pending.isEmpty()) {
        if (_atStart && QByteArray("\xEF\xBB\xBF").startsWith(_pending)) {
            // Nothing but (part of) a byte order mark.
            if (_pending.size() < 3) throw LibraryEventStreamError(QStringLiteral("Library events: malformed UTF-8"));
        } else {
            lines.append(_decode(_pending));
        }
    }
    _pending.clear();
    _skipLf = false;
    return lines;
}

// ---- events ----------------------------------------------------------------

std::optional<LibraryEvent> LibraryEventParser::feed(const QString &line) {
    if (line.isEmpty()) return _complete();
    if (line.startsWith(QLatin1Char(':'))) return std::nullopt;
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    const QString field = colon < 0 ? line : line.left(colon);
    QString value = colon < 0 ? QString() : line.mid(colon + 1);
    // Only one leading space belongs to the format; "data:  x" keeps its second space.
    if (value.startsWith(QLatin1Char(' '))) value.remove(0, 1);
    if (field == QLatin1String("event"))
        _name = value;
    else if (field == QLatin1String("data") && !_overflow) {
        // Counts the joined size in UTF-8 bytes: "ab" then "cd" gives 2 + 1 + 2 = 5, the length of
        // "ab\ncd".
        _dataBytes += value.toUtf8().size() + (_data.isEmpty() ? 0 : 1);
        if (_dataBytes > kMaxEventDataBytes) {
            // What came so far goes; the rest of the block is not kept.
            _overflow = true;
            _data.clear();
        } else {
            _data.append(value);
        }
    }
    return std::nullopt;
}

std::optional<LibraryEvent> LibraryEventParser::finish() { return _complete(); }

std::optional<LibraryEvent> LibraryEventParser::_complete() {
    // All block state is reset before any return, so a dropped block leaves nothing behind for the
    // next one.
    const QString name = std::exchange(_name, QString());
    const QStringList data = std::exchange(_data, QStringList());
    _dataBytes = 0;
    if (std::exchange(_overflow, false)) {
        DiagLog::warn(QStringLiteral("management"), QStringLiteral("library_event_too_large"),
                      {{QStringLiteral("event"), name.left(64)}, {QStringLiteral("limit_bytes"), kMaxEventDataBytes}});
        return std::nullopt;
    }
    if (name != kLibraryUpdatedEvent && name != kBookProgressUpdatedEvent) return std::nullopt;
    LibraryEvent event{name, {}};
    const QString text = data.join(QLatin1Char('\n')).trimmed();
    if (text.isEmpty()) return event;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Data that is not a JSON object, such as "[1]" or broken text, still yields the event, with
    // empty data.
    if (error.error == QJsonParseError::NoError && document.isObject()) event.data = document.object().toVariantMap();
    return event;
}

QList<LibraryEvent> parseLibraryServerSentEvents(const QStringList &lines) {
    LibraryEventParser parser;
    QList<LibraryEvent> events;
    for (const QString &line : lines)
        if (std::optional<LibraryEvent> event = parser.feed(line)) events.append(*std::move(event));
    // If the last line was empty, the block is already complete and reset, so this adds no
    // duplicate.
    if (std::optional<LibraryEvent> event = parser.finish()) events.append(*std::move(event));
    return events;
}

}  // namespace moravine
