// Reading music videos from the server's JSON: which key wins, what a flag
// is, the resolution badge, the audio-stream label, the values whose wrong
// type refuses the whole answer, and the list query as a cache key.

#include "library/domain/music_video.h"
#include "features/music_videos/domain/mv_admin_records.h"

#include <QJsonDocument>
#include <QtTest>

using namespace moravine;

namespace {

// Parses a fixture written in the test. Malformed JSON ends the whole run through qFatal, so a
// typo in a row cannot pass for a value the readers rejected. Valid JSON that is not an object,
// such as an array, comes back as an empty object.
QJsonObject obj(const char *json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &error);
    if (error.error != QJsonParseError::NoError) qFatal("bad fixture: %s", json);
    return document.object();
}

using OptText = std::optional<QString>;

// Runs a reader and throws its result away. Only MusicVideoReadError counts as a refusal; another
// exception type leaves this helper uncaught and fails the test instead of being taken for a
// refusal.
template <typename Read>
bool refused(Read read) {
    try {
        read();
    } catch (const MusicVideoReadError &) {
        return true;
    }
    return false;
}

}  // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus _data, so the two must
// be renamed together. The columns a slot fetches must also match the names and types added there.
class MusicVideoModelTest : public QObject {
    Q_OBJECT
private slots:
    // Keys left out of a row pin their defaults as well: a missing id or title reads as empty
    // text, a missing artist or version tag as no value, and a missing flag as false.
    void videoFields_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("mvId");
        QTest::addColumn<QString>("title");
        QTest::addColumn<OptText>("artist");
        QTest::addColumn<OptText>("versionTag");
        QTest::addColumn<bool>("ktv");

        QTest::newRow("number id, null title") << R"({"id": 42, "title": null})" << "42" << "" << OptText() << OptText() << false;
        QTest::newRow("title kept as sent") << R"({"id": " a ", "title": "  Song "})" << " a " << "  Song " << OptText()
                                            << OptText() << false;
        QTest::newRow("blank artist is none") << R"({"artist": "  "})" << "" << "" << OptText() << OptText() << false;
        QTest::newRow("number artist is its text") << R"({"artist": 7})" << "" << "" << OptText("7") << OptText() << false;
        // Null counts as absent, so the reader moves on to the camel key and trims "  Live " to
        // "Live".
        QTest::newRow("null snake key gives the camel one")
            << R"({"version_tag": null, "versionTag": "  Live "})" << "" << "" << OptText() << OptText("Live") << false;
        // The key is chosen before its text is trimmed: " " is not null, so it is taken, and only
        // then does it become no value. Trimming first would give "Live".
        QTest::newRow("blank snake key wins over the camel one")
            << R"({"version_tag": " ", "versionTag": "Live"})" << "" << "" << OptText() << OptText() << false;
        QTest::newRow("flag as text is false") << R"({"has_ktv_dual_track": "true"})" << "" << "" << OptText() << OptText() << false;
        QTest::newRow("flag as 1 is false") << R"({"has_ktv_dual_track": 1})" << "" << "" << OptText() << OptText() << false;
        // The two flag keys are joined by "or", unlike the text keys: a false under the first does
        // not hide a true under the second.
        QTest::newRow("either key true") << R"({"has_ktv_dual_track": false, "hasKtvDualTrack": true})" << "" << ""
                                         << OptText() << OptText() << true;
    }
    void videoFields() {
        QFETCH(QString, json);
        // The QByteArray from toUtf8 lives until the end of this statement, so the pointer is
        // still valid while obj copies the text.
        const MusicVideo video = MusicVideo::fromJson(obj(json.toUtf8().constData()));
        QTEST(video.mvId, "mvId");
        QTEST(video.title, "title");
        QTEST(video.artist, "artist");
        QTEST(video.versionTag, "versionTag");
        QTEST(video.hasKtvDualTrack, "ktv");
    }

    // Two results are checked for each row: durationMs holds whatever number was read, while
    // duration() gives a value only when that number is above zero. So 0 and -5 are stored but
    // yield no duration.
    void lenientDuration_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<std::optional<qint64>>("durationMs");
        QTest::addColumn<bool>("hasDuration");
        QTest::newRow("text number") << R"({"duration_ms": "4000"})" << std::optional<qint64>(4000) << true;
        QTest::newRow("zero") << R"({"duration_ms": 0})" << std::optional<qint64>(0) << false;
        QTest::newRow("clock text") << R"({"duration_ms": "3:35"})" << std::optional<qint64>() << false;
        QTest::newRow("real truncated") << R"({"durationMs": 1500.9})" << std::optional<qint64>(1500) << true;
        QTest::newRow("boolean") << R"({"duration_ms": true})" << std::optional<qint64>() << false;
        QTest::newRow("negative") << R"({"duration_ms": -5})" << std::optional<qint64>(-5) << false;
        // Text is read as a decimal integer only.
        QTest::newRow("hexadecimal text") << R"({"duration_ms": "0x10"})" << std::optional<qint64>() << false;
    }
    void lenientDuration() {
        QFETCH(QString, json);
        QFETCH(std::optional<qint64>, durationMs);
        QFETCH(bool, hasDuration);
        const MusicVideo video = MusicVideo::fromJson(obj(json.toUtf8().constData()));
        QCOMPARE(video.durationMs, durationMs);
        QCOMPARE(video.duration().has_value(), hasDuration);
        // The stored value is dereferenced only here, after the comparisons above have passed; a
        // failed QCOMPARE returns from the slot first.
        if (hasDuration) QCOMPARE(video.duration()->count(), *durationMs);
    }

    // The badge follows the shorter side, and a side that is zero, negative or missing is left
    // out. From 2000 it is 4K, from 1000 1080P, from 700 720P, and from 1 SD. The single-side rows
    // stand on both edges of these steps.
    void resolutionBadge_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("badge");
        QTest::newRow("real width") << R"({"width": 1920.9, "height": 1080})" << "1080P";
        QTest::newRow("zero width") << R"({"width": 0, "height": 720})" << "720P";
        QTest::newRow("none") << "{}" << "";
        QTest::newRow("portrait") << R"({"width": 1080, "height": 1920})" << "1080P";
        // The shorter side is 1600, which falls between 1000 and 1999; judged by its width of 3840
        // this would be 4K.
        QTest::newRow("wide") << R"({"width": 3840, "height": 1600})" << "1080P";
        QTest::newRow("2000") << R"({"width": 2000})" << "4K";
        QTest::newRow("1999") << R"({"height": 1999})" << "1080P";
        QTest::newRow("1000") << R"({"height": 1000})" << "1080P";
        QTest::newRow("999") << R"({"height": 999})" << "720P";
        QTest::newRow("700") << R"({"height": 700})" << "720P";
        QTest::newRow("699") << R"({"height": 699})" << "SD";
        QTest::newRow("1") << R"({"height": 1})" << "SD";
        QTest::newRow("negative only") << R"({"width": -4})" << "";
        QTest::newRow("decimal text") << R"({"height": "1080"})" << "1080P";
        // Read as hexadecimal these would be 2048 and 1080 and give 1080P; the empty badge shows
        // that neither was taken as a number.
        QTest::newRow("hexadecimal text is no size") << R"({"width": "0x800", "height": "0x438"})" << "";
    }
    void resolutionBadge() {
        QFETCH(QString, json);
        QTEST(MusicVideo::fromJson(obj(json.toUtf8().constData())).resolutionBadge(), "badge");
    }

    // The label takes the first that applies: the text for a known role, the stream title, the
    // codec in capitals with the index, and last the index alone.
    void audioStreamLabel_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("label");
        QTest::newRow("accompaniment") << R"({"stream_index": 2, "role": "accompaniment", "stream_title": "x"})"
                                       << "accompaniment" << "BACKING";
        QTest::newRow("instrumental") << R"({"role": "instrumental"})" << "instrumental" << "BACKING";
        QTest::newRow("original") << R"({"role": "original", "codec": "aac"})" << "original" << "VOCAL";
        // The role is trimmed but keeps its capital, and the match is case-sensitive. "Original"
        // therefore misses the vocal label and the trimmed title is used.
        QTest::newRow("capitalised role is neither") << R"({"stream_index": 1, "role": " Original ", "stream_title": " Main "})"
                                                     << "Original" << "Main";
        QTest::newRow("codec") << R"({"stream_index": 3, "codec": " aac "})" << "unknown" << "AAC #3";
        QTest::newRow("nothing") << R"({"stream_index": 3})" << "unknown" << "#3";
        QTest::newRow("camel index") << R"({"streamIndex": 2.7})" << "unknown" << "#2";
        QTest::newRow("null snake index, camel") << R"({"stream_index": null, "streamIndex": 5})" << "unknown" << "#5";
    }
    void audioStreamLabel() {
        QFETCH(QString, json);
        const MusicVideoAudioStream stream = MusicVideoAudioStream::fromJson(obj(json.toUtf8().constData()));
        QTEST(stream.role, "role");
        // The first argument labels accompaniment and instrumental streams, the second original
        // ones. Neither text occurs in the fixtures, so a match can only come from the role.
        QTEST(stream.label(QStringLiteral("BACKING"), QStringLiteral("VOCAL")), "label");
    }

    void wrongTypesRefuseTheAnswer_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("refused");
        QTest::newRow("index as text") << "detail" << R"({"audio_streams": [{"stream_index": "1"}]})" << true;
        QTest::newRow("camel index as text") << "detail" << R"({"audio_streams": [{"streamIndex": "1"}]})" << true;
        QTest::newRow("streams as map") << "detail" << R"({"audio_streams": {}})" << true;
        // Null stands for a missing list, while a map in the same place is refused.
        QTest::newRow("streams null") << "detail" << R"({"audio_streams": null})" << false;
        QTest::newRow("non-object streams skipped") << "detail" << R"({"audio_streams": [1, "x", {"stream_index": 1}]})" << false;
        QTest::newRow("items as text") << "page" << R"({"items": "none"})" << true;
        QTest::newRow("items missing") << "page" << R"({})" << false;
        // Numeric text is refused here, although duration_ms accepts "4000" as text. The leniency
        // belongs to single fields, not to numbers in general.
        QTest::newRow("offset as text") << "link" << R"({"sync_offset_ms": "10"})" << true;
        QTest::newRow("offset as real") << "link" << R"({"syncOffsetMs": 10.8})" << false;
        QTest::newRow("overview count as text") << "overview" << R"({"ktv_count": "2"})" << true;
        // One bad count inside a list entry refuses the whole overview; the entry is not skipped.
        QTest::newRow("artist count as text") << "overview" << R"({"artists": [{"artist": "a", "count": "2"}]})" << true;
        QTest::newRow("candidate year as text") << "candidates" << R"({"items": [{"year": "2019"}]})" << true;
        QTest::newRow("candidate confidence as text") << "candidates" << R"({"items": [{"confidence": "high"}]})" << true;
        QTest::newRow("candidate items as map") << "candidates" << R"({"items": {}})" << true;
    }
    void wrongTypesRefuseTheAnswer() {
        QFETCH(QString, kind);
        QFETCH(QString, json);
        const QJsonObject object = obj(json.toUtf8().constData());
        // A new kind needs its own branch here. A kind that matches none calls no reader, and a
        // row expecting no refusal would then pass without testing anything.
        const bool wasRefused = refused([&] {
            if (kind == "detail") MusicVideoDetail::fromJson(object);
            if (kind == "page") MusicVideoListPage::fromJson(object);
            if (kind == "link") MusicVideoLink::fromJson(object);
            if (kind == "overview") MusicVideoOverview::fromJson(object);
            if (kind == "candidates") MvCandidateSearchResult::fromJson(object);
        });
        QTEST(wasRefused, "refused");
    }

    // The stray 5 is dropped and the rest keep the order they were sent in: index 2 stays ahead of
    // index 1, so the list is not sorted by index.
    void detailKeepsStreamsInOrder() {
        const MusicVideoDetail detail = MusicVideoDetail::fromJson(
            obj(R"({"id": "mv-1", "title": "T", "audio_streams": [{"stream_index": 2, "role": "accompaniment"}, 5,
                    {"stream_index": 1, "role": "original"}]})"));
        QCOMPARE(detail.video.mvId, QStringLiteral("mv-1"));
        QCOMPARE(detail.audioStreams.size(), 2);
        QCOMPARE(detail.audioStreams.at(0).streamIndex, 2);
        QVERIFY(detail.audioStreams.at(0).isAccompaniment());
        QVERIFY(detail.audioStreams.at(1).isOriginal());
    }

    void links() {
        const MusicVideoLink bare = MusicVideoLink::fromJson(obj(R"({"mvId": "m", "isPrimary": true})"));
        QCOMPARE(bare.mvId, QStringLiteral("m"));
        QVERIFY(bare.isPrimary);
        QCOMPARE(bare.matchSource, QStringLiteral("auto"));
        QCOMPARE(bare.syncOffsetMs, qint64(0));
        QVERIFY(!bare.video);

        // The defaults apply to absent keys only: an empty match_source stays empty and does not
        // become "auto". The offset is cut toward zero, so -250.5 gives -250 where rounding down
        // would give -251.
        const MusicVideoLink full = MusicVideoLink::fromJson(
            obj(R"({"mv_id": "m", "is_primary": "true", "match_source": "", "sync_offset_ms": -250.5,
                    "video": {"id": "m", "title": "Song"}})"));
        QVERIFY(!full.isPrimary);
        QCOMPARE(full.matchSource, QString());
        QCOMPARE(full.syncOffsetMs, qint64(-250));
        QVERIFY(full.video);
        QCOMPARE(full.video->title, QStringLiteral("Song"));

        // A video of the wrong type reads as no video and does not refuse the link.
        QVERIFY(!MusicVideoLink::fromJson(obj(R"({"video": "m"})")).video);
    }

    void queryIsACacheKey() {
        MusicVideoQuery a;
        a.artist = QStringLiteral("Aster");
        MusicVideoQuery b;
        b.artist = QStringLiteral("Aster");
        MusicVideoQuery ktv = a;
        ktv.ktvOnly = true;
        MusicVideoQuery emptyArtist;
        // An artist set to empty text is a different query from no artist at all, so the two must
        // not share a cache entry.
        emptyArtist.artist = QString();
        QVERIFY(a == b);
        QCOMPARE(qHash(a), qHash(b));
        QVERIFY(!(a == ktv));
        QVERIFY(!(MusicVideoQuery() == emptyArtist));
        // Exactly one of the two orders must hold for unequal queries. Which one comes first is
        // left open.
        QVERIFY((a < ktv) != (ktv < a));
        QCOMPARE(MusicVideoQuery().sort, QStringLiteral("added_desc"));
    }

    // Within one record the track's title keeps its spaces while the artist and the match source
    // are trimmed. The trim matters for isManual(), which holds for " manual ".
    void adminRecords() {
        const MvLinkedTrack manual = MvLinkedTrack::fromJson(
            obj(R"({"track_id": 9, "is_primary": 1, "match_source": " manual ", "track": {"title": " T ", "artist": " A "}})"));
        QCOMPARE(manual.trackId, QStringLiteral("9"));
        QVERIFY(!manual.isPrimary);
        QVERIFY(manual.isManual());
        QCOMPARE(manual.track->title, QStringLiteral(" T "));
        QCOMPARE(manual.track->artist, QStringLiteral("A"));
        const MvLinkedTrack automatic = MvLinkedTrack::fromJson(obj(R"({"track_id": "t"})"));
        QCOMPARE(automatic.matchSource, QStringLiteral("auto"));
        QVERIFY(!automatic.isManual());
        QVERIFY(!automatic.track);

        const MvCandidateSearchResult result = MvCandidateSearchResult::fromJson(
            obj(R"({"items": [{"provider": " db ", "title": "T", "year": 2019.6, "confidence": 0.5}, {"title": "U"}]})"));
        QVERIFY(!result.configured);
        QCOMPARE(result.items.size(), 2);
        QCOMPARE(result.items.at(0).provider, QStringLiteral("db"));
        QCOMPARE(result.items.at(0).year, 2019);
        QCOMPARE(result.items.at(1).year, 0);
        QCOMPARE(result.items.at(1).confidence, 0.0);
        // Compared as bytes because the key order and the "0.0" form are part of the result;
        // parsing it back into a QJsonObject would lose both.
        QCOMPARE(result.items.at(1).toOrderedJson(),
                 QByteArray(R"({"provider":"","title":"U","artist":"","album":"","year":0,"confidence":0.0,"external_id":""})"));
    }
};

// Starts a QCoreApplication only, so these tests need no display.
QTEST_GUILESS_MAIN(MusicVideoModelTest)
#include "tst_music_video_model.moc"
