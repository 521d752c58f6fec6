// Reading tracks, track lists and lyric-search hits from server JSON: key
// order per field, strict text fields, integer, duration, date and genre
// rules, and what a list does with items it cannot use.

#include "core/diagnostics/diag_log.h"
#include "core/json/json_reader.h"
#include "core/network/http_transport.h"
#include "library/domain/track.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QtTest>

using namespace moravine;

namespace {

QJsonValue parse(const QByteArray &text) { return json::parseBody(text); }

// The fields of a track as compact JSON: id, title and genres always, every
// other field only when present; addedAt as ISO-8601 ("Z" for UTC, no zone
// for local time).
QString describe(const Track &t) {
    // QJsonObject keeps its keys sorted, so the order of the inserts here does not show in the
    // text. expect() builds its text the same way, which is why the two can be compared as
    // strings.
    QJsonObject o{{"id", t.id}, {"title", t.title}, {"genres", QJsonArray::fromStringList(t.genres)}};
    // The test is for presence, not content: an empty text is written as "" and so differs from a
    // field that is absent.
    auto text = [&o](const char *key, const std::optional<QString> &v) {
        if (v) o.insert(QLatin1StringView(key), *v);
    };
    // A zero is written too, because the condition asks the optional whether it holds a value and
    // does not look at the value. The zero cue length row relies on this. The cast brings number
    // fields of different widths to one JSON form.
    auto number = [&o](const char *key, auto v) {
        if (v) o.insert(QLatin1StringView(key), qint64(*v));
    };
    text("artist", t.artist);
    text("album", t.album);
    number("durationSeconds", t.durationSeconds);
    number("sampleRateHz", t.sampleRateHz);
    text("streamUrl", t.streamUrl);
    text("artworkUrl", t.artworkUrl);
    if (t.addedAt) o.insert("addedAt", t.addedAt->toString(Qt::ISODateWithMs));
    text("fileName", t.fileName);
    text("extension", t.extension);
    text("format", t.format);
    text("path", t.path);
    number("sizeBytes", t.sizeBytes);
    number("bitrateKbps", t.bitrateKbps);
    number("trackNumber", t.trackNumber);
    number("discNumber", t.discNumber);
    number("cueOffsetMs", t.cueOffsetMs);
    number("cueDurationMs", t.cueDurationMs);
    text("parentPath", t.parentPath);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// The expected description: the given fields over the defaults of a track
// with id "t" (unless the fields name another) and no title.
QString expect(const QByteArray &fields) {
    // Inserting a key that is already there replaces its value, so a row overrides a default just
    // by naming it: {"title": ""} turns "Untitled track" into an empty title, and "{}" leaves the
    // three defaults standing.
    QJsonObject o{{"id", "t"}, {"title", "Untitled track"}, {"genres", QJsonArray()}};
    const QJsonObject given = parse(fields).toObject();
    for (auto it = given.begin(); it != given.end(); ++it) o.insert(it.key(), it.value());
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// The reply decoder the tracks API hands to fromJsonBody, counting its calls:
// a body read straight from its bytes never reaches it.
int decodeCalls = 0;
// Has the signature fromJsonBody expects of a decoder and passes the body on unchanged, so
// counting does not alter the result. The counter is shared by the whole program and has to be set
// to zero before each read that is to be judged.
QJsonValue countingDecode(const QByteArray &body) {
    ++decodeCalls;
    return decodeJsonBody(body);
}

// A whole list as text: every track described, then the counts; or the
// error it failed with.
template <typename Read>
QString describeList(Read read) {
    // A type error is turned into text like a result, so two ways of reading can also be compared
    // when both fail. Any other exception leaves this function and ends the test that called it.
    try {
        const TrackList list = read();
        QStringList lines;
        for (const Track &t : list.tracks) lines << describe(t);
        // The counts are part of the text, so two lists with equal tracks but a different total or
        // entry count do not pass as equal.
        lines << QStringLiteral("total=%1 entries=%2").arg(list.total).arg(list.entryCount);
        return lines.join(u'\n');
    } catch (const json::JsonTypeError &error) {
        // Naming both the key and the type found means that two failing reads agree only when they
        // stumbled over the same field for the same reason.
        return QStringLiteral("type error: ") + error.key + u' ' + error.foundType;
    }
}

// The list read from `body` both ways: straight from the bytes where the
// body allows it, and through the document.
struct BothWays {
    QString fromBytes;
    QString throughDocument;
    bool scanned = false;  // the decoder was not needed
};

// The order matters: the counter is cleared, the body is read with the counting decoder, and the
// counter is looked at before anything else runs. The second reading calls decodeJsonBody
// directly, so it does not count. A body that ends in a type error still sets all three fields,
// since describeList turns that error into text.
BothWays readBothWays(const QByteArray &body) {
    BothWays both;
    decodeCalls = 0;
    both.fromBytes = describeList([&] { return TrackList::fromJsonBody(body, countingDecode); });
    both.scanned = decodeCalls == 0;
    both.throughDocument = describeList([&] { return TrackList::fromJson(decodeJsonBody(body)); });
    return both;
}

}  // namespace

// Qt Test runs a slot once for each row that the slot of the same name with "_data" adds, and
// QFETCH picks up the columns by name. Many cases are read twice, once from parsed JSON and once
// from the bytes of a list reply, because the two readers have to keep the same rules: a rule
// changed in one shows up here as a difference.
class TstTrack : public QObject {
    Q_OBJECT

private slots:
    void readsFields_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("expected");
        // The third argument lists just the fields that differ from a bare track with id "t";
        // expect() fills in the rest. A field the reader sets without being asked therefore fails
        // the row as surely as a missing one.
        auto row = [](const char *name, const QByteArray &input, const QByteArray &fields) {
            QTest::newRow(name) << input << expect(fields);
        };

        row("numeric id, nothing else", R"({"id": 42})", R"({"id": "42"})");
        row("real id in decimal", R"({"id": 4.5})", R"({"id": "4.5"})");
        // An empty title counts as given. The next row shows that the default title takes the
        // place of null.
        row("empty title stays empty", R"({"id": "t", "title": ""})", R"({"title": ""})");
        row("null title is untitled", R"({"id": "t", "title": null})", "{}");
        row("full snake_case record",
            R"({"id": "a1", "title": "Song", "artist": "Ann", "album": "LP", "genres": ["Pop"],)"
                R"( "duration": 201, "sample_rate": 44100, "url": "/s/a1", "artworkUrl": "/art/a1",)"
                R"( "added_at": "2024-05-01T10:00:00Z", "file_name": "a.flac", "extension": "flac",)"
                R"( "audio_format": "FLAC", "path": "/m/a.flac", "size_bytes": 30000000, "bitrate_kbps": 1000,)"
                R"( "track_number": 3, "disc_number": 1})",
            R"({"id": "a1", "title": "Song", "artist": "Ann", "album": "LP", "genres": ["Pop"],)"
                R"( "durationSeconds": 201, "sampleRateHz": 44100, "streamUrl": "/s/a1", "artworkUrl": "/art/a1",)"
                R"( "addedAt": "2024-05-01T10:00:00.000Z", "fileName": "a.flac", "extension": "flac",)"
                R"( "format": "FLAC", "path": "/m/a.flac", "sizeBytes": 30000000, "bitrateKbps": 1000,)"
                R"( "trackNumber": 3, "discNumber": 1})");
        // The cue length of 9400 ms rounds to 9 s, the same as the stored durationSeconds, so a
        // stored track comes back with the duration it was saved with even though the cue length
        // takes precedence.
        row("queue store form reads back",
            R"({"id": "q", "title": "T", "genres": ["a"], "durationSeconds": 9, "streamUrl": "http://x/s",)"
                R"( "artworkUrl": "http://x/a", "fileName": "f.mp3", "extension": "mp3", "path": "/p/f.mp3",)"
                R"( "sampleRateHz": 48000, "sizeBytes": 5, "bitrateKbps": 128, "cue_offset_ms": 1000,)"
                R"( "cue_duration_ms": 9400, "parent_path": "/p/all.flac"})",
            R"({"id": "q", "title": "T", "genres": ["a"], "durationSeconds": 9, "streamUrl": "http://x/s",)"
                R"( "artworkUrl": "http://x/a", "fileName": "f.mp3", "extension": "mp3", "path": "/p/f.mp3",)"
                R"( "sampleRateHz": 48000, "sizeBytes": 5, "bitrateKbps": 128, "cueOffsetMs": 1000,)"
                R"( "cueDurationMs": 9400, "parentPath": "/p/all.flac"})");

        // Key order: camelCase first for sample rate and stream URL, snake_case
        // first for the others.
        row("sampleRateHz before sample_rate", R"({"id": "t", "sample_rate": 1, "sampleRateHz": 2})",
            R"({"sampleRateHz": 2})");
        // Together with the row before, this fixes the order of three keys: sampleRateHz, then
        // sample_rate, then sample_rate_hz.
        row("sample_rate before sample_rate_hz", R"({"id": "t", "sample_rate_hz": 1, "sample_rate": 2})",
            R"({"sampleRateHz": 2})");
        row("streamUrl before url", R"({"id": "t", "url": "u", "streamUrl": "s"})", R"({"streamUrl": "s"})");
        // Null is treated as if the key were missing, so the search moves on to the next key. A
        // value that is present but unreadable is another matter, as the bitrate row below shows.
        row("null streamUrl falls to url", R"({"id": "t", "streamUrl": null, "url": "u"})",
            R"({"streamUrl": "u"})");
        row("file_name before fileName", R"({"id": "t", "fileName": "c", "file_name": "s"})",
            R"({"fileName": "s"})");
        row("size_bytes before sizeBytes", R"({"id": "t", "sizeBytes": 1, "size_bytes": 2})", R"({"sizeBytes": 2})");
        row("bitrate_kbps before bitrateKbps", R"({"id": "t", "bitrateKbps": 1, "bitrate_kbps": 2})",
            R"({"bitrateKbps": 2})");
        row("track_number before trackNumber", R"({"id": "t", "trackNumber": 1, "track_number": 2})",
            R"({"trackNumber": 2})");
        row("disc_number before discNumber", R"({"id": "t", "discNumber": 1, "disc_number": 2})",
            R"({"discNumber": 2})");
        // The negative value is kept as it is: a cue offset is not clamped to zero.
        row("cue_offset_ms before cueOffsetMs", R"({"id": "t", "cueOffsetMs": 1, "cue_offset_ms": -2})",
            R"({"cueOffsetMs": -2})");
        row("parent_path before parentPath", R"({"id": "t", "parentPath": "c", "parent_path": "s"})",
            R"({"parentPath": "s"})");
        row("added_at before addedAt", R"({"id": "t", "addedAt": "2020-01-01T00:00:00Z", "added_at": "2021-01-01T00:00:00Z"})",
            R"({"addedAt": "2021-01-01T00:00:00.000Z"})");
        // None of the keys here is "format" itself; file_type is taken ahead of both spellings of
        // the MIME type, although it stands last in the map.
        row("format keys in order", R"({"id": "t", "mimeType": "m", "mime_type": "audio/flac", "file_type": "ft"})",
            R"({"format": "ft"})");
        // Unlike the title or the path, this field takes a number and keeps it as text instead of
        // raising a type error.
        row("format in text form", R"({"id": "t", "format": 3})", R"({"format": "3"})");
        // Null lets the search go on to file_extension, and the lower-casing applies whichever key
        // the value came from.
        row("file_extension when extension is null", R"({"id": "t", "extension": null, "file_extension": "MP3"})",
            R"({"extension": "mp3"})");

        // Integers.
        row("numeric text parsed", R"({"id": "t", "track_number": " 7 "})", R"({"trackNumber": 7})");
        row("hexadecimal text parsed", R"({"id": "t", "disc_number": "0x10"})", R"({"discNumber": 16})");
        row("real truncated", R"({"id": "t", "size_bytes": 99.9})", R"({"sizeBytes": 99})");
        // A JSON number with a fraction is truncated, as in the row before, but text has to be a
        // whole integer: "12.5" gives no value at all, not 12.
        row("fractional text is none", R"({"id": "t", "bitrate_kbps": "12.5"})", "{}");
        row("boolean is none", R"({"id": "t", "track_number": true})", "{}");
        // The first key that is present and not null decides. "x" cannot be read, and the good 320
        // under the later key is not used in its place.
        row("present unreadable key wins", R"({"id": "t", "bitrate_kbps": "x", "bitrateKbps": 320})", "{}");

        // Duration.
        row("null durationSeconds falls to duration", R"({"id": "t", "durationSeconds": null, "duration": 200})",
            R"({"durationSeconds": 200})");
        row("durationSeconds before duration", R"({"id": "t", "duration": 5, "durationSeconds": 6})",
            R"({"durationSeconds": 6})");
        row("duration_seconds before duration", R"({"id": "t", "duration": 5, "duration_seconds": 7})",
            R"({"durationSeconds": 7})");
        // Milliseconds are cut down to whole seconds, 1999 to 1, where a cue length is rounded to
        // the nearest second. The two rules must not be merged.
        row("durationMs alone truncates", R"({"id": "t", "durationMs": 1999})", R"({"durationSeconds": 1})");
        row("duration_ms alone", R"({"id": "t", "duration_ms": 61000})", R"({"durationSeconds": 61})");
        row("real duration truncated", R"({"id": "t", "duration": 215.9})", R"({"durationSeconds": 215})");
        row("text duration", R"({"id": "t", "duration": "215"})", R"({"durationSeconds": 215})");
        // Here an unreadable value does not end the search: "215.5" is no integer, so the duration
        // comes from 3000 ms as 3 s.
        row("fractional text duration falls to ms", R"({"id": "t", "duration": "215.5", "durationMs": 3000})",
            R"({"durationSeconds": 3})");
        row("seconds beat ms", R"({"id": "t", "duration": 10, "durationMs": 3000})", R"({"durationSeconds": 10})");
        // The cue length goes before both other sources: 2500 ms lies exactly halfway and rounds
        // up to 3 s, so neither the 300 s nor the 9 s from durationMs is used.
        row("cue length wins and rounds up", R"({"id": "t", "duration": 300, "durationMs": 9000, "cue_duration_ms": 2500})",
            R"({"durationSeconds": 3, "cueDurationMs": 2500})");
        row("cue length rounds down", R"({"id": "t", "cueDurationMs": 2499})",
            R"({"durationSeconds": 2, "cueDurationMs": 2499})");
        // Only a length above zero replaces the duration. Zero, and the negative value in the next
        // row, are still kept in their own field.
        row("zero cue length keeps duration", R"({"id": "t", "duration": 300, "cue_duration_ms": 0})",
            R"({"durationSeconds": 300, "cueDurationMs": 0})");
        row("negative cue length kept, duration used", R"({"id": "t", "duration": 4, "cue_duration_ms": -5})",
            R"({"durationSeconds": 4, "cueDurationMs": -5})");
        // The length is positive, so it takes precedence over the 4 s, but its seconds do not fit
        // the duration field; the result is no duration rather than a fallback. Adding 500 to this
        // value before dividing would overflow a 64-bit integer, so a change to the rounding has
        // to keep this row in mind.
        row("largest cue length is no duration", R"({"id": "t", "duration": 4, "cue_duration_ms": 9223372036854775807})",
            R"({"cueDurationMs": 9223372036854775807})");
        // 499 ms is just under half a second, so this rounds down to 2147483647, the largest
        // signed 32-bit value. One millisecond more, in the next row, would round up to 2147483648
        // and no longer fit.
        row("cue length of the most whole seconds", R"({"id": "t", "cue_duration_ms": 2147483647499})",
            R"({"durationSeconds": 2147483647, "cueDurationMs": 2147483647499})");
        row("cue length one past them is no duration", R"({"id": "t", "cue_duration_ms": 2147483647500})",
            R"({"cueDurationMs": 2147483647500})");

        // Genres.
        row("genre text trimmed", R"({"id": "t", "genre": "  Jazz "})", R"({"genres": ["Jazz"]})");
        row("blank genre text", R"({"id": "t", "genre": "   "})", "{}");
        // The number and the blank text are dropped from the list without an error, and the names
        // that remain are trimmed and keep their order.
        row("genres list filtered", R"({"id": "t", "genres": [" Rock", 7, "  ", "Blues "]})",
            R"({"genres": ["Rock", "Blues"]})");
        // An empty list is an answer, not a gap: the genre "Pop" is not looked up.
        row("empty genres list wins over genre", R"({"id": "t", "genres": [], "genre": "Pop"})", "{}");
        row("genres of another type", R"({"id": "t", "genres": {"a": 1}})", "{}");

        // Extension.
        row("extension dot removed, lower-cased", R"({"id": "t", "extension": ".FLAC"})", R"({"extension": "flac"})");
        row("only the first dot removed", R"({"id": "t", "extension": "..ogg"})", R"({"extension": ".ogg"})");
        row("numeric extension", R"({"id": "t", "extension": 3})", R"({"extension": "3"})");
        // The text is lower-cased but keeps its leading blank, unlike genres and dates, which are
        // trimmed.
        row("extension not trimmed", R"({"id": "t", "extension": " Mp3"})", R"({"extension": " mp3"})");

        // Dates.
        row("trailing Z is UTC", R"({"id": "t", "added_at": "2024-01-02T03:04:05Z"})",
            R"({"addedAt": "2024-01-02T03:04:05.000Z"})");
        // Two hours ahead of UTC, 03:04:05 becomes 01:04:05, and the result is marked as UTC; the
        // offset itself is not kept.
        row("offset converted to UTC", R"({"id": "t", "added_at": "2024-01-02T03:04:05+02:00"})",
            R"({"addedAt": "2024-01-02T01:04:05.000Z"})");
        // The expected text has no "Z": without a zone the time is taken as local and is not
        // shifted, and the blanks around it are trimmed.
        row("space for T, no zone is local", R"({"id": "t", "added_at": " 2024-01-02 03:04:05.250 "})",
            R"({"addedAt": "2024-01-02T03:04:05.250"})");
        row("blank date", R"({"id": "t", "added_at": "  "})", "{}");
        row("unparsable date", R"({"id": "t", "added_at": "yesterday"})", "{}");
        // A number is not taken as a count of seconds, and it raises no type error either; the
        // field just stays empty.
        row("numeric date", R"({"id": "t", "added_at": 1700000000})", "{}");
        // Names and titles are kept as far as a screen shows them (1,000
        // characters, the last an ellipsis); paths and file names whole.
        const QByteArray huge(200'000, 'x');
        // The limit counts characters, not bytes: 999 letters and the ellipsis make 1,000,
        // although the ellipsis alone takes three bytes in UTF-8.
        const QByteArray kept = QByteArray(999, 'x') + "\u2026";
        const QByteArray longPath = "/m/" + QByteArray(4000, 'p') + ".flac";
        row("very long title, artist and album",
            "{\"id\": \"t\", \"title\": \"" + huge + "\", \"artist\": \"" + huge + "\", \"album\": \"" + huge +
                "\", \"genres\": [\"" + huge + "\"]}",
            "{\"title\": \"" + kept + "\", \"artist\": \"" + kept + "\", \"album\": \"" + kept +
                "\", \"genres\": [\"" + kept + "\"]}");
        // At exactly 1,000 characters nothing is cut and no ellipsis is added; a comparison that
        // is off by one would show here.
        row("a title of exactly the limit", "{\"id\": \"t\", \"title\": \"" + QByteArray(1000, 'y') + "\"}",
            "{\"title\": \"" + QByteArray(1000, 'y') + "\"}");
        // The 998 letters, the pair of two UTF-16 units and "tail" make 1,004 units, so the text
        // has to be cut. Keeping 999 units would leave half of the pair, so the cut moves back to
        // 998 and the result, with its ellipsis, is 999 units long.
        row("no surrogate pair split", "{\"id\": \"t\", \"title\": \"" + QByteArray(998, 'z') + "\\ud83c\\udfb5tail\"}",
            "{\"title\": \"" + QByteArray(998, 'z') + "\u2026\"}");
        row("long path and file name kept", "{\"id\": \"t\", \"path\": \"" + longPath + "\", \"file_name\": \"" +
                                                 QByteArray(3000, 'f') + ".flac\"}",
            "{\"fileName\": \"" + QByteArray(3000, 'f') + ".flac\", \"path\": \"" + longPath + "\"}");
    }

    void readsFields() {
        QFETCH(QByteArray, input);
        QFETCH(QString, expected);
        QCOMPARE(describe(Track::fromJson(parse(input).toObject())), expected);
        // The same track in a list reply, read from its bytes.
        const TrackList list = TrackList::fromJsonBody("{\"tracks\": [" + input + "]}", decodeJsonBody);
        // This check has to come before first(), which needs a list that is not empty; a failing
        // QCOMPARE leaves the function.
        QCOMPARE(list.tracks.size(), 1);
        QCOMPARE(describe(list.tracks.first()), expected);
    }

    // The second column is the key the error has to name, which is the key as it stands in the
    // input and not the name of the field: a number under "url" is reported as "url", although it
    // would have filled streamUrl.
    void strictTextFieldsRefuseOtherTypes_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("key");
        QTest::newRow("number title") << QByteArray(R"({"id": "t", "title": 5})") << "title";
        QTest::newRow("number path") << QByteArray(R"({"id": "t", "path": 12})") << "path";
        QTest::newRow("boolean artist") << QByteArray(R"({"id": "t", "artist": true})") << "artist";
        QTest::newRow("list album") << QByteArray(R"({"id": "t", "album": []})") << "album";
        QTest::newRow("map artworkUrl") << QByteArray(R"({"id": "t", "artworkUrl": {}})") << "artworkUrl";
        QTest::newRow("url after null streamUrl") << QByteArray(R"({"id": "t", "streamUrl": null, "url": 1})") << "url";
        QTest::newRow("number fileName") << QByteArray(R"({"id": "t", "fileName": 1})") << "fileName";
        QTest::newRow("number parent_path") << QByteArray(R"({"id": "t", "parent_path": 1})") << "parent_path";
    }

    // QFAIL is reached only when the call before it returned without an exception. The list body
    // is tried separately because a list skips some items it cannot use; a field of the wrong type
    // must not be treated that way and has to come out as an error.
    void strictTextFieldsRefuseOtherTypes() {
        QFETCH(QByteArray, input);
        QFETCH(QString, key);
        try {
            Track::fromJson(parse(input).toObject());
            QFAIL("a wrongly typed text field was accepted");
        } catch (const json::JsonTypeError &error) {
            QCOMPARE(error.key, key);
        }
        try {
            TrackList::fromJsonBody("{\"tracks\": [" + input + "]}", decodeJsonBody);
            QFAIL("a wrongly typed text field was accepted in a list body");
        } catch (const json::JsonTypeError &error) {
            QCOMPARE(error.key, key);
        }
    }

    // A present streamUrl stops the search: a wrong type under url is never seen.
    void laterKeysAreNotLookedAt() {
        const Track track = Track::fromJson(parse(R"({"id": "t", "streamUrl": "s", "url": 5})").toObject());
        QCOMPARE(track.streamUrl, std::optional<QString>(QStringLiteral("s")));
    }

    // A missing id and a null id are the same case. tryFromJson reports it through its result, so
    // a caller can skip the item, while fromJson throws.
    void trackWithoutIdIsNotATrack() {
        QVERIFY(!Track::tryFromJson(parse(R"({"title": "x"})").toObject()));
        QVERIFY(!Track::tryFromJson(parse(R"({"id": null, "title": "x"})").toObject()));
        QVERIFY_THROWS_EXCEPTION(TrackWithoutIdError, Track::fromJson(parse(R"({"title": "x"})").toObject()));
    }

    void trackListReading_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<int>("total");
        QTest::newRow("bare list") << QByteArray(R"([{"id": "a"}])") << QStringList() << 0;
        QTest::newRow("text") << QByteArray(R"("tracks")") << QStringList() << 0;
        QTest::newRow("numeric text total") << QByteArray(R"({"tracks": [{"id": "a"}], "total": "12"})")
                                            << QStringList{"a"} << 12;
        // With no total given, the tracks that were read are counted. The numeric id 3 is accepted
        // and becomes the text "3".
        QTest::newRow("missing total counts")
            << QByteArray(R"({"tracks": [{"id": "a"}, {"id": "b"}, {"id": 3}]})") << QStringList{"a", "b", "3"} << 3;
        QTest::newRow("unreadable total counts") << QByteArray(R"({"tracks": [{"id": "a"}], "total": "many"})")
                                                 << QStringList{"a"} << 1;
        // A readable total stands as the server gave it, even when fewer tracks were read: here 9
        // beside two tracks.
        QTest::newRow("non-map items skipped")
            << QByteArray(R"({"tracks": [1, {"id": "a"}, "b", null, [], {"id": "c"}], "total": 9})")
            << QStringList{"a", "c"} << 9;
        // The total is read on its own: it stays 4 although no track could be taken from the map.
        QTest::newRow("tracks not a list") << QByteArray(R"({"tracks": {"id": "a"}, "total": 4})") << QStringList() << 4;
        // The fallback counts the tracks kept, not the items in the list: three items, one usable
        // id, so the total is 1.
        QTest::newRow("tracks without id skipped")
            << QByteArray(R"({"tracks": [{"title": "x"}, {"id": "a"}, {"id": null}]})") << QStringList{"a"} << 1;
    }

    void trackListReading() {
        QFETCH(QByteArray, input);
        QFETCH(QStringList, ids);
        QFETCH(int, total);
        for (const TrackList &list : {TrackList::fromJson(parse(input)), TrackList::fromJsonBody(input, decodeJsonBody)}) {
            QStringList got;
            for (const Track &t : list.tracks) got << t.id;
            QCOMPARE(got, ids);
            QCOMPARE(list.total, total);
        }
    }

    // A reply body gives the same list whether it is read straight from its
    // bytes or through the document; what the byte reader does not read
    // exactly goes through the document.
    void bodiesReadStraightFromTheirBytes_data() {
        // False in this column does not mean that the body fails, just that the decoder is called
        // for it; the result still has to agree with the document's.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("scanned");
        auto row = [](const char *name, const QByteArray &body, bool scanned) {
            QTest::newRow(name) << body << scanned;
        };
        // The real number and the exponent sit under a key no field reads, so they are passed over
        // and the body is still scanned. The same kinds of number in a field, further down, hand
        // the body to the decoder.
        row("common reply",
            "{\"total\": 20, \"tracks\": [{\"id\": \"a\", \"title\": \"One\", \"artist\": \"X\", \"duration\": 215,"
                "\"genres\": [\"Pop\", \" \", 3, \" Rock \"], \"added_at\": \"2024-03-01T12:00:00Z\", \"size_bytes\": 1234567,"
                "\"cue_offset_ms\": -5, \"path\": null, \"extra\": {\"deep\": [1.5, 2e3, {\"x\": \"\\u00e9\"}]}}], \"next\": null}",
            true);
        row("escapes", "{\"tracks\": [{\"id\": \"q\", \"title\": \"say \\\"hi\\\"\\\\now\\/then\\t\\n\\r\\b\\f\"}]}", true);
        row("UTF-8 text", "{\"tracks\": [{\"id\": \"\xe4\xb8\xad\", \"title\": \"\xe6\x96\x87 \xf0\x9f\x8e\xb5\"}]}", true);
        row("numbers as text and genre text",
            R"({"tracks": [{"id": 12, "duration": "200", "sample_rate": " 44100 ", "genre": " Jazz "}], "total": "7"})",
            true);
        row("booleans and nulls", R"({"tracks": [{"id": "b", "disc_number": true, "title": null, "format": false}]})",
            true);
        row("empty and odd lists", R"({"tracks": [], "total": [1]})", true);
        row("tracks not a list", R"({"tracks": {"id": "a"}, "total": 3})", true);
        row("items that are not maps", R"({"tracks": [1, "x", null, [], {"id": "a"}]})", true);
        row("white space around", " \n{ \"tracks\" : [ { \"id\" : \"a\" } ] }\t ", true);
        // Fifteen digits are the longest integer taken straight from the bytes; the sixteen-digit
        // row below goes through the document.
        row("longest integer", R"({"tracks": [{"id": "a", "size_bytes": 999999999999999}]})", true);

        row("\\u escapes", "{\"tracks\": [{\"id\": \"a\", \"title\": \"caf\\u00e9 \\ud83c\\udfb5 \\u4E2D\"}]}", true);
        row("lone surrogate escape", "{\"tracks\": [{\"id\": \"a\", \"title\": \"x\\ud800y\"}]}", false);
        row("low surrogate first", "{\"tracks\": [{\"id\": \"a\", \"title\": \"\\udc00\\ud800\"}]}", false);
        row("escaped U+0000", "{\"tracks\": [{\"id\": \"a\", \"title\": \"\\u0000\"}]}", false);
        row("short \\u escape", "{\"tracks\": [{\"id\": \"a\", \"title\": \"\\u12\"}]}", false);
        row("real number in a field", R"({"tracks": [{"id": "a", "duration": 215.9}]})", false);
        row("exponent in a field", R"({"tracks": [{"id": "a", "duration": 2e2}]})", false);
        row("sixteen digits", R"({"tracks": [{"id": "a", "size_bytes": 1234567890123456}]})", false);
        row("minus zero", R"({"tracks": [{"id": "a", "track_number": -0}]})", false);
        // The scanner does not choose between the two titles. It gives up, so the document parser
        // alone settles which value counts.
        row("repeated key", R"({"tracks": [{"id": "a", "title": "x", "title": "y"}]})", false);
        row("repeated tracks", R"({"tracks": [{"id": "a"}], "tracks": [{"id": "b"}]})", false);
        row("map under a text key", R"({"tracks": [{"id": "a", "title": {"t": 1}}]})", false);
        row("escaped key", "{\"tracks\": [{\"id\": \"a\", \"ti\\u0074le\": \"x\"}]}", false);
        row("top-level list", R"([{"id": "a"}])", false);
        row("byte order mark", "\xef\xbb\xbf{\"tracks\": []}", false);
        row("leading zero", R"({"tracks": [{"id": "a", "duration": 012}]})", false);
        row("trailing garbage", R"({"tracks": []} x)", false);
        row("truncated", "{\"tracks\": [{\"id\": \"a\", \"title\": \"x", false);
        row("control character in text", "{\"tracks\": [{\"id\": \"a\x01\"}]}", false);
        row("invalid UTF-8", "{\"tracks\": [{\"id\": \"a\xff\"}]}", false);
        // The UTF-8 rows from here to the cut sequence have bytes that look like the start of a
        // longer character but form none that may be accepted. c0 af, for one, would spell "/" in
        // two bytes where one is required.
        row("overlong UTF-8", "{\"tracks\": [{\"id\": \"\xc0\xaf\"}]}", false);
        row("UTF-8 surrogate", "{\"tracks\": [{\"id\": \"\xed\xa0\x80\"}]}", false);
        row("noncharacter", "{\"tracks\": [{\"id\": \"\xef\xbf\xbf\"}]}", false);
        row("cut UTF-8 sequence", "{\"tracks\": [{\"id\": \"\xe4\xb8\"}]}", false);
        // The scanner does not report the error itself: it hands the body on, and the document
        // route raises the type error that describeList turns into text.
        row("type error", R"({"tracks": [{"id": "a"}, {"id": "b", "title": 1}]})", false);
        row("not JSON", "tracks", false);
        row("empty body", "", false);
        // A number beyond the range of a double: the document parser refuses
        // the whole body, and so does the scanner, wherever it stands.
        row("number beyond a double as an item", R"({"tracks": [{"id": "a"}, 1e+0808]})", false);
        // JSON allows a leading zero in an exponent, so this is 10 to the power 808, while a
        // double ends near 1.8e308. An unknown key is no reason to skip the range check, since the
        // document parser would refuse the whole body.
        row("number beyond a double under an unknown key", R"({"tracks": [{"id": "a", "extra": 1e+0808}]})", false);
        row("negative number beyond a double beside the list", R"({"tracks": [{"id": "a"}], "next": -1e+0808})", false);
        row("large number within a double", R"({"tracks": [{"id": "a"}, 1e+308], "next": 1.5e300})", true);
        // Strings are passed over many bytes at a time: what ends a plain
        // run (a quote, an escape, a control character, a byte of 0x80 and
        // above) is found wherever it stands past the first bytes.
        const QByteArray run(37, 'x');
        // The run of 37 bytes is no multiple of 8, 16 or 32, so what follows it does not fall on
        // the border of a block of such a width.
        row("long plain text", "{\"tracks\": [{\"id\": \"" + run + "\", \"title\": \"" + run + run + "\"}]}", true);
        row("escape past a run", "{\"tracks\": [{\"id\": \"a\", \"title\": \"" + run + "\\\"" + run + "\\u00e9\"}]}", true);
        row("UTF-8 past a run", "{\"tracks\": [{\"id\": \"a\", \"title\": \"" + run + "\xe6\x96\x87" + run + "\"}]}", true);
        row("control character past a run", "{\"tracks\": [{\"id\": \"a\", \"title\": \"" + run + "\x1f\"}]}", false);
        // The text under an unknown key is checked as well, though its value is not used;
        // otherwise the scanner would accept a body the document parser refuses.
        row("invalid UTF-8 past a run", "{\"tracks\": [{\"id\": \"a\", \"extra\": \"" + run + "\xc3(\"}]}", false);
        row("cut off in a run", "{\"tracks\": [{\"id\": \"a\", \"title\": \"" + run + run, false);
        // A key with an escape sends the body to the document even when it names no field.
        row("escaped key past a run", "{\"tracks\": [{\"id\": \"a\", \"" + run + "\\u0074\": 1}]}", false);
        // Long numbers without an exponent are checked against a double's
        // range too: past some 300 digits they may leave it.
        row("a 400-digit integer beside the list", "{\"tracks\": [], \"next\": 1" + QByteArray(399, '0') + "}", false);
        // A one and 307 zeros is 1e307, which still fits a double; the 400 digits of the row
        // before make 1e399, which does not. Length alone therefore does not decide, the value has
        // to be checked.
        row("a 308-digit integer beside the list", "{\"tracks\": [], \"next\": 1" + QByteArray(307, '0') + "}", true);
        row("a long number with a fraction beside the list", "{\"tracks\": [], \"next\": 1" + QByteArray(305, '0') + ".5}", true);
    }

    void bodiesReadStraightFromTheirBytes() {
        QFETCH(QByteArray, body);
        QFETCH(bool, scanned);
        const BothWays both = readBothWays(body);
        QCOMPARE(both.fromBytes, both.throughDocument);
        // Agreement alone would prove little: if each body were handed to the decoder, both
        // readings would take the same route and match. This check shows that the byte reader
        // really did the work where it is meant to, and stepped back where it is not.
        QCOMPARE(both.scanned, scanned);
    }

    // Many generated replies, each read both ways: the two lists agree.
    void generatedRepliesReadAlike() {
        // The fixed seed gives the same replies on each run, so a failure can be repeated.
        QRandomGenerator random(20261217);
        const QList<QByteArray> keys = {"id", "title", "artist", "album", "genres", "genre", "duration",
                                        "durationMs", "duration_ms", "sample_rate", "url", "added_at",
                                        "addedAt", "file_name", "extension", "format", "mime_type", "path",
                                        "size_bytes", "sizeBytes", "bitrate_kbps", "track_number",
                                        "disc_number", "cue_offset_ms", "cue_duration_ms", "parent_path",
                                        "unknown", "nested"};
        // Values are paired with keys regardless of type, so the replies also hold type errors,
        // unreadable numbers and numbers the scanner hands on, and not just sound tracks.
        const QList<QByteArray> values = {
            R"("text")", R"(" padded ")", R"("")", R"("42")", R"("-7")", R"("0x1F")", R"("2024-05-06T07:08:09Z")",
            R"("2024-05-06 07:08:09.5+02:00")", "\"a\\\"b\\\\c\"", "\"\xe9\x9f\xb3\xe4\xb9\x90\"", R"(".FLAC")",
            "0", "1", "-1", "215", "2147483648", "99999999999999", "4.5", "-0.5", "1e3", "true", "false", "null",
            "[]", R"(["Pop", "", " Rock "])", R"([1, "x", null])", "{}", R"({"a": [1, {"b": null}]})",
            "\"\\u00e9\""};
        // Counts the replies that did not need the decoder. If that number fell to almost nothing,
        // the comparisons below would be matching the document route with itself.
        int scannedCount = 0;
        for (int reply = 0; reply < 300; ++reply) {
            QByteArray body = "{\"tracks\": [";
            const int tracks = random.bounded(4);
            for (int t = 0; t < tracks; ++t) {
                if (t) body += ", ";
                body += '{';
                // From none to seven fields, with keys drawn independently: a track may lack an id
                // or hold the same key twice, and both cases have to read alike too.
                const int fields = random.bounded(8);
                for (int f = 0; f < fields; ++f) {
                    if (f) body += ", ";
                    body += '"' + keys.at(random.bounded(keys.size())) + "\": " +
                            values.at(random.bounded(values.size()));
                }
                body += '}';
            }
            body += "], \"total\": " + values.at(random.bounded(values.size())) + '}';
            const BothWays both = readBothWays(body);
            QVERIFY2(both.fromBytes == both.throughDocument,
                     qPrintable(QString::fromUtf8(body) + u'\n' + both.fromBytes + u'\n' + both.throughDocument));
            if (both.scanned) ++scannedCount;
        }
        // Most generated replies are read straight from their bytes.
        QVERIFY2(scannedCount > 50, qPrintable(QString::number(scannedCount)));
    }

    // A reply of several megabytes is read by several readers at once,
    // each from a stretch cut between two items: texts holding brackets,
    // commas, quotes and backslashes do not move the cuts, and a fault in
    // a late stretch still hands the body to the document parser.
    void largeRepliesReadTogetherAlike_data() {
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<bool>("scanned");
        // The tail is the last item of the list, so the faults in the next three rows lie in the
        // last stretch, when the stretches before it hold nothing wrong.
        QTest::newRow("sound") << QByteArray("{\"id\": \"last\"}") << true;
        QTest::newRow("type error at the end") << QByteArray("{\"id\": \"last\", \"title\": 5}") << false;
        QTest::newRow("repeated key at the end") << QByteArray("{\"id\": \"last\", \"id\": \"again\"}") << false;
        QTest::newRow("real number at the end") << QByteArray("{\"id\": \"last\", \"duration\": 1.5}") << false;
    }

    void largeRepliesReadTogetherAlike() {
        QFETCH(QByteArray, tail);
        QFETCH(bool, scanned);
        // Items as the server writes them (the JSON text, escapes and all).
        const QList<QByteArray> items = {
            "{\"id\": \"a%1\", \"title\": \"one, {two} [three]\", \"artist\": \"x\\\\\", "
            "\"album\": \"say \\\"],{\\\" now\"}",
            "{\"id\": \"b%1\", \"genres\": [\"Pop\", \",\", \"]\"], "
            "\"extra\": {\"deep\": [1, {\"k\": \"},{\"}], \"e\": []}}",
            "{\"title\": \"no id, %1\"}",
            "\"not a map, %1\"",
            "{\"id\": \"c%1\", \"title\": \"\\u00e9\\\\\\\"\\\\\", \"duration\": 215, "
            "\"size_bytes\": 123456789}",
        };
        QByteArray body = "{\"total\": 7, \"tracks\": [";
        // Items are added until the body passes 5 MiB. The five forms take turns, and two of them,
        // the map without an id and the plain text, give no track.
        for (int i = 0; body.size() < 5 * 1024 * 1024; ++i) {
            // replace() changes the array it is called on, so it works on a copy and the pattern
            // keeps its "%1" for the next round. The counter makes each id different, so a stretch
            // that is lost, repeated or joined out of order changes the description.
            body += QByteArray(items.at(i % items.size())).replace("%1", QByteArray::number(i));
            // One separator in three is a comma and a blank, the others a comma and a line break,
            // so a cut cannot rely on one kind of white space. The last separator is followed by
            // the tail, which leaves no stray comma.
            body += i % 3 ? ",\n" : ", ";
        }
        body += tail + "], \"next\": null}";
        const BothWays both = readBothWays(body);
        // QVERIFY instead of QCOMPARE keeps texts of several megabytes out of the failure message.
        QVERIFY(both.fromBytes == both.throughDocument);
        QCOMPARE(both.scanned, scanned);
        // describeList puts a line break after each track and ends with the counts, so the line
        // breaks number the tracks. Three items in five give one, which makes more than 40,000 in
        // a body of this size and shows that the comparison was not between two short or failed
        // results.
        if (scanned) QVERIFY(both.fromBytes.count(u'\n') > 40000);
    }

    void skippedTracksAreLoggedOncePerList() {
        auto skippedLines = [] {
            return DiagLog::exportText().split(u'\n').filter(QStringLiteral("action=track_without_id_skipped"));
        };
        // Earlier tests of this program may have logged such lines already, so just those after
        // this position are looked at.
        const qsizetype before = skippedLines().size();
        const QByteArray body = R"({"tracks": [{"title": "x"}, {"id": "a"}, {"title": "y"}]})";
        const TrackList list = TrackList::fromJson(parse(body));
        QCOMPARE(list.tracks.size(), 1);
        QCOMPARE(TrackList::fromJsonBody(body, decodeJsonBody).tracks.size(), 1);
        const QStringList skipped = skippedLines().mid(before);
        // Two readings, two lines: each reading skips the tracks "x" and "y" and sums them up in
        // one line, which has to carry the number 2.
        QCOMPARE(skipped.size(), 2);
        QVERIFY2(skipped.first().contains(QStringLiteral("module=tracks")), qPrintable(skipped.first()));
        QVERIFY2(skipped.first().contains(QStringLiteral("2")), qPrintable(skipped.first()));
    }

    // A track without an id is left out and the rest stays, but a wrong type fails everything: the
    // good track "a" is not returned either.
    void typeErrorInsideAListFailsTheList() {
        QVERIFY_THROWS_EXCEPTION(json::JsonTypeError,
                                 TrackList::fromJson(parse(R"({"tracks": [{"id": "a"}, {"id": "b", "title": 1}]})")));
    }

    void lyricSearchResults_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("trackId");
        QTest::addColumn<QString>("snippet");
        QTest::newRow("hit") << QByteArray(R"({"track": {"id": 7, "title": "T"}, "snippet": "la la"})") << true << "7"
                             << "la la";
        QTest::newRow("missing snippet") << QByteArray(R"({"track": {"id": "a"}})") << true << "a" << "";
        // The snippet is not a strict text field: a number becomes its text, and in the row before
        // a missing snippet is an empty text, so neither costs the hit.
        QTest::newRow("numeric snippet") << QByteArray(R"({"track": {"id": "a"}, "snippet": 5})") << true << "a" << "5";
        QTest::newRow("track is text") << QByteArray(R"({"track": "a", "snippet": "s"})") << false << "" << "";
        QTest::newRow("not a map") << QByteArray(R"([{"track": {"id": "a"}}])") << false << "" << "";
        // The missing id makes the hit absent; the exception Track::fromJson throws for such a
        // track must not reach the caller.
        QTest::newRow("track without id") << QByteArray(R"({"track": {"title": "a"}})") << false << "" << "";
    }

    void lyricSearchResults() {
        QFETCH(QByteArray, input);
        QFETCH(bool, present);
        QFETCH(QString, trackId);
        QFETCH(QString, snippet);
        const std::optional<LyricSearchResult> result = LyricSearchResult::fromJson(parse(input));
        QCOMPARE(result.has_value(), present);
        // Rows that expect no result are done here; the lines below read through the optional,
        // which has to hold a value.
        if (!result) return;
        QCOMPARE(result->track.id, trackId);
        QCOMPARE(result->snippet, snippet);
    }
};

MORAVINE_TEST_CORE_MAIN(TstTrack)
#include "tst_track.moc"
