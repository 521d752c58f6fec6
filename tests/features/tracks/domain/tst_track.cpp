// Reading tracks, track lists and lyric-search hits from server JSON: key
// order per field, strict text fields, integer, duration, date and genre
// rules, and what a list does with items it cannot use.

#include "core/diagnostics/diag_log.h"
#include "core/json/json_reader.h"
#include "features/tracks/domain/track.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace moravine;

namespace {

QJsonValue parse(const QByteArray &text) { return json::parseBody(text); }

// The fields of a track as compact JSON: id, title and genres always, every
// other field only when present; addedAt as ISO-8601 ("Z" for UTC, no zone
// for local time).
QString describe(const Track &t) {
    QJsonObject o{{"id", t.id}, {"title", t.title}, {"genres", QJsonArray::fromStringList(t.genres)}};
    auto text = [&o](const char *key, const std::optional<QString> &v) {
        if (v) o.insert(QLatin1StringView(key), *v);
    };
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
    QJsonObject o{{"id", "t"}, {"title", "Untitled track"}, {"genres", QJsonArray()}};
    const QJsonObject given = parse(fields).toObject();
    for (auto it = given.begin(); it != given.end(); ++it) o.insert(it.key(), it.value());
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

}  // namespace

class TstTrack : public QObject {
    Q_OBJECT

private slots:
    void readsFields_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("expected");
        auto row = [](const char *name, const QByteArray &input, const QByteArray &fields) {
            QTest::newRow(name) << input << expect(fields);
        };

        row("numeric id, nothing else", R"({"id": 42})", R"({"id": "42"})");
        row("real id in decimal", R"({"id": 4.5})", R"({"id": "4.5"})");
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
        row("sample_rate before sample_rate_hz", R"({"id": "t", "sample_rate_hz": 1, "sample_rate": 2})",
            R"({"sampleRateHz": 2})");
        row("streamUrl before url", R"({"id": "t", "url": "u", "streamUrl": "s"})", R"({"streamUrl": "s"})");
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
        row("cue_offset_ms before cueOffsetMs", R"({"id": "t", "cueOffsetMs": 1, "cue_offset_ms": -2})",
            R"({"cueOffsetMs": -2})");
        row("parent_path before parentPath", R"({"id": "t", "parentPath": "c", "parent_path": "s"})",
            R"({"parentPath": "s"})");
        row("added_at before addedAt", R"({"id": "t", "addedAt": "2020-01-01T00:00:00Z", "added_at": "2021-01-01T00:00:00Z"})",
            R"({"addedAt": "2021-01-01T00:00:00.000Z"})");
        row("format keys in order", R"({"id": "t", "mimeType": "m", "mime_type": "audio/flac", "file_type": "ft"})",
            R"({"format": "ft"})");
        row("format in text form", R"({"id": "t", "format": 3})", R"({"format": "3"})");
        row("file_extension when extension is null", R"({"id": "t", "extension": null, "file_extension": "MP3"})",
            R"({"extension": "mp3"})");

        // Integers.
        row("numeric text parsed", R"({"id": "t", "track_number": " 7 "})", R"({"trackNumber": 7})");
        row("hexadecimal text parsed", R"({"id": "t", "disc_number": "0x10"})", R"({"discNumber": 16})");
        row("real truncated", R"({"id": "t", "size_bytes": 99.9})", R"({"sizeBytes": 99})");
        row("fractional text is none", R"({"id": "t", "bitrate_kbps": "12.5"})", "{}");
        row("boolean is none", R"({"id": "t", "track_number": true})", "{}");
        row("present unreadable key wins", R"({"id": "t", "bitrate_kbps": "x", "bitrateKbps": 320})", "{}");

        // Duration.
        row("null durationSeconds falls to duration", R"({"id": "t", "durationSeconds": null, "duration": 200})",
            R"({"durationSeconds": 200})");
        row("durationSeconds before duration", R"({"id": "t", "duration": 5, "durationSeconds": 6})",
            R"({"durationSeconds": 6})");
        row("duration_seconds before duration", R"({"id": "t", "duration": 5, "duration_seconds": 7})",
            R"({"durationSeconds": 7})");
        row("durationMs alone truncates", R"({"id": "t", "durationMs": 1999})", R"({"durationSeconds": 1})");
        row("duration_ms alone", R"({"id": "t", "duration_ms": 61000})", R"({"durationSeconds": 61})");
        row("real duration truncated", R"({"id": "t", "duration": 215.9})", R"({"durationSeconds": 215})");
        row("text duration", R"({"id": "t", "duration": "215"})", R"({"durationSeconds": 215})");
        row("fractional text duration falls to ms", R"({"id": "t", "duration": "215.5", "durationMs": 3000})",
            R"({"durationSeconds": 3})");
        row("seconds beat ms", R"({"id": "t", "duration": 10, "durationMs": 3000})", R"({"durationSeconds": 10})");
        row("cue length wins and rounds up", R"({"id": "t", "duration": 300, "durationMs": 9000, "cue_duration_ms": 2500})",
            R"({"durationSeconds": 3, "cueDurationMs": 2500})");
        row("cue length rounds down", R"({"id": "t", "cueDurationMs": 2499})",
            R"({"durationSeconds": 2, "cueDurationMs": 2499})");
        row("zero cue length keeps duration", R"({"id": "t", "duration": 300, "cue_duration_ms": 0})",
            R"({"durationSeconds": 300, "cueDurationMs": 0})");
        row("negative cue length kept, duration used", R"({"id": "t", "duration": 4, "cue_duration_ms": -5})",
            R"({"durationSeconds": 4, "cueDurationMs": -5})");
        row("largest cue length is no duration", R"({"id": "t", "duration": 4, "cue_duration_ms": 9223372036854775807})",
            R"({"cueDurationMs": 9223372036854775807})");
        row("cue length of the most whole seconds", R"({"id": "t", "cue_duration_ms": 2147483647499})",
            R"({"durationSeconds": 2147483647, "cueDurationMs": 2147483647499})");
        row("cue length one past them is no duration", R"({"id": "t", "cue_duration_ms": 2147483647500})",
            R"({"cueDurationMs": 2147483647500})");

        // Genres.
        row("genre text trimmed", R"({"id": "t", "genre": "  Jazz "})", R"({"genres": ["Jazz"]})");
        row("blank genre text", R"({"id": "t", "genre": "   "})", "{}");
        row("genres list filtered", R"({"id": "t", "genres": [" Rock", 7, "  ", "Blues "]})",
            R"({"genres": ["Rock", "Blues"]})");
        row("empty genres list wins over genre", R"({"id": "t", "genres": [], "genre": "Pop"})", "{}");
        row("genres of another type", R"({"id": "t", "genres": {"a": 1}})", "{}");

        // Extension.
        row("extension dot removed, lower-cased", R"({"id": "t", "extension": ".FLAC"})", R"({"extension": "flac"})");
        row("only the first dot removed", R"({"id": "t", "extension": "..ogg"})", R"({"extension": ".ogg"})");
        row("numeric extension", R"({"id": "t", "extension": 3})", R"({"extension": "3"})");
        row("extension not trimmed", R"({"id": "t", "extension": " Mp3"})", R"({"extension": " mp3"})");

        // Dates.
        row("trailing Z is UTC", R"({"id": "t", "added_at": "2024-01-02T03:04:05Z"})",
            R"({"addedAt": "2024-01-02T03:04:05.000Z"})");
        row("offset converted to UTC", R"({"id": "t", "added_at": "2024-01-02T03:04:05+02:00"})",
            R"({"addedAt": "2024-01-02T01:04:05.000Z"})");
        row("space for T, no zone is local", R"({"id": "t", "added_at": " 2024-01-02 03:04:05.250 "})",
            R"({"addedAt": "2024-01-02T03:04:05.250"})");
        row("blank date", R"({"id": "t", "added_at": "  "})", "{}");
        row("unparsable date", R"({"id": "t", "added_at": "yesterday"})", "{}");
        row("numeric date", R"({"id": "t", "added_at": 1700000000})", "{}");
    }

    void readsFields() {
        QFETCH(QByteArray, input);
        QFETCH(QString, expected);
        QCOMPARE(describe(Track::fromJson(parse(input).toObject())), expected);
    }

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

    void strictTextFieldsRefuseOtherTypes() {
        QFETCH(QByteArray, input);
        QFETCH(QString, key);
        try {
            Track::fromJson(parse(input).toObject());
            QFAIL("a wrongly typed text field was accepted");
        } catch (const json::JsonTypeError &error) {
            QCOMPARE(error.key, key);
        }
    }

    // A present streamUrl stops the search: a wrong type under url is never seen.
    void laterKeysAreNotLookedAt() {
        const Track track = Track::fromJson(parse(R"({"id": "t", "streamUrl": "s", "url": 5})").toObject());
        QCOMPARE(track.streamUrl, std::optional<QString>(QStringLiteral("s")));
    }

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
        QTest::newRow("missing total counts")
            << QByteArray(R"({"tracks": [{"id": "a"}, {"id": "b"}, {"id": 3}]})") << QStringList{"a", "b", "3"} << 3;
        QTest::newRow("unreadable total counts") << QByteArray(R"({"tracks": [{"id": "a"}], "total": "many"})")
                                                 << QStringList{"a"} << 1;
        QTest::newRow("non-map items skipped")
            << QByteArray(R"({"tracks": [1, {"id": "a"}, "b", null, [], {"id": "c"}], "total": 9})")
            << QStringList{"a", "c"} << 9;
        QTest::newRow("tracks not a list") << QByteArray(R"({"tracks": {"id": "a"}, "total": 4})") << QStringList() << 4;
        QTest::newRow("tracks without id skipped")
            << QByteArray(R"({"tracks": [{"title": "x"}, {"id": "a"}, {"id": null}]})") << QStringList{"a"} << 1;
    }

    void trackListReading() {
        QFETCH(QByteArray, input);
        QFETCH(QStringList, ids);
        QFETCH(int, total);
        const TrackList list = TrackList::fromJson(parse(input));
        QStringList got;
        for (const Track &t : list.tracks) got << t.id;
        QCOMPARE(got, ids);
        QCOMPARE(list.total, total);
    }

    void skippedTracksAreLoggedOncePerList() {
        auto skippedLines = [] {
            return DiagLog::exportText().split(u'\n').filter(QStringLiteral("action=track_without_id_skipped"));
        };
        const qsizetype before = skippedLines().size();
        const TrackList list =
            TrackList::fromJson(parse(R"({"tracks": [{"title": "x"}, {"id": "a"}, {"title": "y"}]})"));
        QCOMPARE(list.tracks.size(), 1);
        const QStringList skipped = skippedLines().mid(before);
        QCOMPARE(skipped.size(), 1);
        QVERIFY2(skipped.first().contains(QStringLiteral("module=tracks")), qPrintable(skipped.first()));
        QVERIFY2(skipped.first().contains(QStringLiteral("2")), qPrintable(skipped.first()));
    }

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
        QTest::newRow("numeric snippet") << QByteArray(R"({"track": {"id": "a"}, "snippet": 5})") << true << "a" << "5";
        QTest::newRow("track is text") << QByteArray(R"({"track": "a", "snippet": "s"})") << false << "" << "";
        QTest::newRow("not a map") << QByteArray(R"([{"track": {"id": "a"}}])") << false << "" << "";
        QTest::newRow("track without id") << QByteArray(R"({"track": {"title": "a"}})") << false << "" << "";
    }

    void lyricSearchResults() {
        QFETCH(QByteArray, input);
        QFETCH(bool, present);
        QFETCH(QString, trackId);
        QFETCH(QString, snippet);
        const std::optional<LyricSearchResult> result = LyricSearchResult::fromJson(parse(input));
        QCOMPARE(result.has_value(), present);
        if (!result) return;
        QCOMPARE(result->track.id, trackId);
        QCOMPARE(result->snippet, snippet);
    }
};

MORAVINE_TEST_CORE_MAIN(TstTrack)
#include "tst_track.moc"
