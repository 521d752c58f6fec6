// Metadata matching: reading candidates (confidence, values, differences,
// ids and providers), apply replies with their fallbacks, the search terms
// and their keys, the candidate panel's difference merge and first ticks,
// and the client against the fake server (paths, bodies, the free search
// that sends only terms, failures as ApiError).

#include "core/network/api_error.h"
#include "core/network/http_client.h"
#include "core/providers/provider_container.h"
#include "features/scrape/application/scrape_providers.h"
#include "features/scrape/data/scrape_api.h"
#include "features/scrape/presentation/scrape_page_controller.h"
#include "support/await_task.h"
#include "support/fake_local_music_routes.h"
#include "support/fake_moravine_server.h"
#include "support/fake_scrape_routes.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace moravine;
using namespace moravine::test;

namespace {

// JSON written with single quotes.
QJsonValue parse(const char *json) {
    // QJsonDocument reads a document, not a lone scalar, so the text is wrapped in an array and
    // its first element taken back out. Text that does not parse leaves the array empty, and the
    // result is then an undefined value, not a crash.
    QByteArray text = QByteArray("[") + json + "]";
    // The replacement touches every single quote, so a fixture cannot hold an apostrophe in its
    // text. Double quotes already there pass through unchanged, which the confidence rows rely on.
    text.replace('\'', '"');
    return QJsonDocument::fromJson(text).array().first();
}

// A value without text becomes a visible marker, so a comparison can tell "not set" from an empty
// string.
QString textOf(const ScrapeValue &value) { return scrapeValueText(value).value_or(QStringLiteral("<none>")); }

}  // namespace

// The slots up to confidencePercent call the model and controller functions directly on small
// inputs. clientAgainstTheServer runs the same models behind real HTTP requests, so a change in a
// parsing rule usually shows in an early slot first.
class ScrapeModelsTest : public QObject {
    Q_OBJECT

private slots:
    // The expected values fix one rule: a number above 1 is a percentage and is divided by 100,
    // then the result is held within 0 to 1. So 85 gives 0.85, and 150 gives 1.5, which is cut to
    // 1.0.
    void confidence_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<double>("expected");
        QTest::newRow("percentage") << "85" << 0.85;
        QTest::newRow("fraction") << "0.85" << 0.85;
        // The boundary belongs to the fractions: 1 means full confidence and not one percent.
        QTest::newRow("exactly one") << "1" << 1.0;
        QTest::newRow("over 100") << "150" << 1.0;
        QTest::newRow("negative") << "-3" << 0.0;
        // Text is trimmed and then follows the same rule as a number, so " 0.7 " stays 0.7 and
        // "92" becomes 0.92.
        QTest::newRow("numeric text") << "\" 0.7 \"" << 0.7;
        QTest::newRow("percentage as text") << "\"92\"" << 0.92;
        QTest::newRow("not a number") << "\"high\"" << 0.0;
        QTest::newRow("missing") << "null" << 0.0;
        QTest::newRow("a boolean") << "true" << 0.0;
    }
    void confidence() {
        QFETCH(QString, json);
        QFETCH(double, expected);
        // The row's JSON is pasted in without quoting, so null and true arrive as such; the rows
        // that mean text bring their own double quotes.
        const QJsonObject object = parse(("{\"confidence\":" + json + "}").toUtf8().constData()).toObject();
        // QCOMPARE allows doubles a tiny relative error, which 85 / 100 may need. Against 0.0 that
        // tolerance vanishes, so those rows need an exact zero.
        QCOMPARE(ScrapeCandidate::fromJson(object).confidence, expected);
    }

    void candidateFields() {
        // The id is a number here and is not turned into "42": a candidate id counts only as text.
        // The provider is left out to get its fallback.
        const ScrapeCandidate candidate = ScrapeCandidate::fromJson(parse("{ 'id': 42, 'metadata': {'genres': ['Jazz', ' ', 'Folk'], 'year': 1999, 'mood': 'calm', 'title': 'First', 'album_artist': 'Band'}, 'source_url': '  ', 'confidence': 0.5}"));
        QCOMPARE(candidate.id, QString());
        QCOMPARE(candidate.provider, QStringLiteral("unknown"));
        // The wire name "genres" fills the genre field; the blank entry is dropped before the rest
        // is joined with a comma and a space.
        QCOMPARE(candidate.text(ScrapeField::genre), std::optional(QStringLiteral("Jazz, Folk")));
        // The year keeps its numeric type in the values and becomes "1999", without decimals, only
        // when asked for as text.
        QCOMPARE(candidate.values.value(ScrapeField::year).typeId(), QMetaType::Double);
        QCOMPARE(candidate.text(ScrapeField::year), std::optional(QStringLiteral("1999")));
        QCOMPARE(candidate.text(ScrapeField::albumArtist), std::optional(QStringLiteral("Band")));
        // The four are genre, year, title and album artist.
        QCOMPARE(candidate.values.size(), 4);  // "mood" is no field
        QVERIFY(!candidate.sourceUrl);

        // This candidate uses the other accepted spellings: candidate_id for id, fields for
        // metadata, sourceUrl for source_url, and before and after beside current and candidate.
        const ScrapeCandidate other = ScrapeCandidate::fromJson(parse("{ 'candidate_id': 'c7', 'provider': 'musicbase', 'fields': {'title': 'T'}, 'sourceUrl': ' https://x.example/1 ', 'differences': [ {'field': 'mood', 'current': 'a', 'candidate': 'b'}, {'field': 'title', 'before': 'Old', 'after': 'New'}, 'not an object']}"));
        QCOMPARE(other.id, QStringLiteral("c7"));
        QCOMPARE(other.provider, QStringLiteral("musicbase"));
        // A source address is tested for being blank but kept as it came, spaces included.
        QCOMPARE(other.sourceUrl, std::optional(QStringLiteral(" https://x.example/1 ")));
        // Inside a candidate, a difference with an unknown field or of the wrong type is skipped,
        // so one bad entry does not cost the whole candidate. Read on its own, the same entry
        // throws, as unknownDifferenceFieldFails shows.
        QCOMPARE(other.differences.size(), 1);
        QCOMPARE(other.differences.first().field, ScrapeField::title);
        QVERIFY(other.differences.first().changed);
        // The list is accepted under "results" here. A bare array, or an object where the list
        // should be, gives an empty result and no exception.
        QCOMPARE(ScrapeSearchResult::fromJson(parse("{'results': [{'id': 'a'}, {'id': 'b'}]}")).candidates.size(), 2);
        QVERIFY(ScrapeSearchResult::fromJson(parse("[{'id': 'a'}]")).candidates.isEmpty());
        QVERIFY(ScrapeSearchResult::fromJson(parse("{'candidates': {'id': 'a'}}")).candidates.isEmpty());
    }

    void differenceChanged_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("changed");
        // The two sides are compared as text, so the number 1999 and the text "1999" agree.
        QTest::newRow("year as number and as text") << "{'field':'year','before':1999,'after':'1999'}" << false;
        QTest::newRow("null against text") << "{'field':'title','current':null,'candidate':'X'}" << true;
        QTest::newRow("both absent") << "{'field':'album'}" << false;
        QTest::newRow("same text") << "{'field':'artist','current':'A','candidate':'A'}" << false;
        QTest::newRow("the server's flag wins") << "{'field':'artist','current':'A','candidate':'A','changed':true}" << true;
        // Just a real boolean counts as the flag. The text "no" is passed over and the comparison
        // of A with B decides.
        QTest::newRow("a text flag is no flag") << "{'field':'artist','current':'A','candidate':'B','changed':'no'}" << true;
        // The list is joined the way candidateFields expects, "Jazz, Folk", before it is compared
        // with the current text.
        QTest::newRow("list joined") << "{'field':'genres','current':'Jazz, Folk','candidate':['Jazz','Folk']}" << false;
    }
    void differenceChanged() {
        QFETCH(QString, json);
        QFETCH(bool, changed);
        QCOMPARE(ScrapeFieldDifference::fromJson(parse(json.toUtf8().constData())).changed, changed);
    }

    void unknownDifferenceFieldFails() {
        // Field names match by exact case, so "Title" is not "title". A missing name throws in the
        // same way.
        QVERIFY_THROWS_EXCEPTION(ScrapeFormatError, ScrapeFieldDifference::fromJson(parse("{'field':'Title'}")));
        QVERIFY_THROWS_EXCEPTION(ScrapeFormatError, ScrapeFieldDifference::fromJson(parse("{}")));
        QCOMPARE(scrapeFieldFromApiName(QStringLiteral("genres")), std::optional(ScrapeField::genre));
        QCOMPARE(scrapeFieldFromApiName(QStringLiteral("artwork_url")), std::optional(ScrapeField::artworkUrl));
        QVERIFY(!scrapeFieldFromApiName(QJsonValue()));
    }

    void applyResult() {
        // The requested fields are the fallback for a reply that does not list the applied ones.
        const QList<ScrapeField> asked{ScrapeField::title, ScrapeField::year};
        // Without a track in the reply, a placeholder is built from the id asked for, and the
        // provider is taken from the request. "mood" is no field and is dropped from the list.
        const ScrapeApplyResult bare = ScrapeApplyResult::fromJson(parse("{'applied_fields': ['title', 'mood']}"),
                                                                   QStringLiteral("p"), asked, QStringLiteral("t9"));
        QCOMPARE(bare.appliedFields, QList<ScrapeField>{ScrapeField::title});
        QCOMPARE(bare.track.id, QStringLiteral("t9"));
        QCOMPARE(bare.track.title, QStringLiteral("Untitled track"));
        QVERIFY(bare.track.genres.isEmpty() && !bare.track.artist);
        QCOMPARE(bare.provider, QStringLiteral("p"));

        // Here "appliedFields" is text and not a list, so both requested fields are taken as
        // applied, while the reply's own provider beats the one passed in.
        const ScrapeApplyResult full = ScrapeApplyResult::fromJson(
            parse("{'appliedFields': 'all', 'provider': 'other', 'track': {'id': 't9', 'title': 'New', 'artist': 'A'}}"),
            QStringLiteral("p"), asked, QStringLiteral("t9"));
        QCOMPARE(full.appliedFields, asked);
        QCOMPARE(full.track.title, QStringLiteral("New"));
        QCOMPARE(full.provider, QStringLiteral("other"));
        // An empty list is an answer in itself, nothing was applied, and must not fall back to the
        // requested fields. An empty track object gives the same placeholder as a missing one.
        const ScrapeApplyResult empty = ScrapeApplyResult::fromJson(parse("{'applied_fields': [], 'track': {}}"),
                                                                    QStringLiteral("p"), asked, QStringLiteral("t9"));
        QVERIFY(empty.appliedFields.isEmpty());
        QCOMPARE(empty.track.title, QStringLiteral("Untitled track"));
    }

    void searchTerms() {
        // A term that is blank after trimming counts as absent, both for isEmpty and in the JSON.
        const ScrapeSearchQuery blanks{QStringLiteral(" "), QStringLiteral(""), QStringLiteral("\t")};
        QVERIFY(blanks.isEmpty());
        QCOMPARE(blanks.toJson(), QJsonObject());
        // The two queries differ by one trailing space in the title. They send the same JSON,
        // because terms are trimmed there, yet are unequal as keys, because equality compares the
        // text as typed.
        const ScrapeSearchQuery a{QStringLiteral("Song"), std::nullopt, QStringLiteral(" Album ")};
        const ScrapeSearchQuery b{QStringLiteral("Song "), std::nullopt, QStringLiteral(" Album ")};
        QCOMPARE(a.toJson(), b.toJson());
        QCOMPARE(a.toJson(), parse("{'title':'Song','album':'Album'}").toObject());
        QVERIFY(!(a == b));
        QVERIFY(!(ScrapeSearchQuery{std::nullopt} == ScrapeSearchQuery{QString()}));  // absent differs from empty
        QVERIFY((ScrapeSearchRequest{QStringLiteral("1"), a} == ScrapeSearchRequest{QStringLiteral("1"), a}));
        // Equal keys must hash alike, or a hash lookup would miss a search that already exists.
        QCOMPARE(qHash(ScrapeSearchRequest{QStringLiteral("1"), a}), qHash(ScrapeSearchRequest{QStringLiteral("1"), a}));
        // Different keys give different shared searches.
        QVERIFY(&scrapeSearchProvider(ScrapeSearchRequest{QStringLiteral("1"), a}) !=
                &scrapeSearchProvider(ScrapeSearchRequest{QStringLiteral("1"), b}));
        // The addresses are compared on purpose: an equal key has to return the very same provider
        // object, otherwise two listeners would each start their own search.
        QCOMPARE(&scrapeSearchProvider(ScrapeSearchRequest{QStringLiteral("1"), a}),
                 &scrapeSearchProvider(ScrapeSearchRequest{QStringLiteral("1"), a}));
    }

    // ---- the candidate panel's rules ------------------------------------------------

    void differencesMerge() {
        Track track(QStringLiteral("t"), QStringLiteral("Song"));
        track.genres = {QStringLiteral("Rock")};
        ScrapeCandidate candidate;
        // The values go in as year, title, genre, so the order checked below cannot come from the
        // order of insertion.
        candidate.values.insert(ScrapeField::year, 1999.0);
        candidate.values.insert(ScrapeField::title, QStringLiteral("Song"));
        candidate.values.insert(ScrapeField::genre, QStringLiteral("Pop"));
        ScrapeFieldDifference genre;
        genre.field = ScrapeField::genre;
        genre.current = QVariant(QStringLiteral("Server genre"));
        genre.candidate = QVariant(QStringLiteral("Pop"));
        // The flag says unchanged although the two texts differ. If the merge recomputed it, genre
        // would be ticked and the check of initialFields would fail.
        genre.changed = false;
        candidate.differences = {genre};
        const QList<ScrapeFieldDifference> differences = ScrapePageController::candidateDifferences(candidate, track);
        // One row for each field: the genre stands in both the values and the differences but
        // appears once.
        QCOMPARE(differences.size(), 3);
        // Field order: title, year, genre.
        QCOMPARE(differences.at(0).field, ScrapeField::title);
        QVERIFY(!differences.at(0).changed);
        QCOMPARE(differences.at(1).field, ScrapeField::year);
        QVERIFY(differences.at(1).changed);  // the track's year reads as not set
        QCOMPARE(textOf(differences.at(1).current), QStringLiteral("<none>"));
        QCOMPARE(differences.at(2).field, ScrapeField::genre);  // the server's difference wins
        QCOMPARE(textOf(differences.at(2).current), QStringLiteral("Server genre"));
        QCOMPARE(ScrapePageController::initialFields(differences), QList<ScrapeField>{ScrapeField::year});

        // Nothing changed: every field is ticked; nothing at all: none.
        ScrapeCandidate same;
        same.values.insert(ScrapeField::title, QStringLiteral("Song"));
        same.values.insert(ScrapeField::genre, QStringLiteral("Rock"));
        const auto agreeing = ScrapePageController::candidateDifferences(same, track);
        // With no changed row to prefer, both agreeing fields start ticked. The genre agrees
        // because the track's list joins to "Rock".
        QCOMPARE(ScrapePageController::initialFields(agreeing), (QList<ScrapeField>{ScrapeField::title, ScrapeField::genre}));
        QVERIFY(ScrapePageController::initialFields(ScrapePageController::candidateDifferences(ScrapeCandidate(), track)).isEmpty());
        // Without a track every current value is not set.
        QVERIFY(ScrapePageController::candidateDifferences(same, std::nullopt).first().changed);
    }

    void confidencePercent_data() {
        QTest::addColumn<double>("confidence");
        QTest::addColumn<QString>("text");
        QTest::newRow("0.876") << 0.876 << "88% confidence";
        // 0.125 is exact in binary, so 12.5 is a true half and shows that halves round up, to 13.
        QTest::newRow("0.125") << 0.125 << "13% confidence";
        QTest::newRow("0") << 0.0 << "0% confidence";
    }
    void confidencePercent() {
        QFETCH(double, confidence);
        QTEST(ScrapePageController::confidenceText(confidence), "text");
    }

    // ---- the client ------------------------------------------------------------------

    void clientAgainstTheServer() {
        FakeMoravineServer server;
        QVERIFY(server.listen());
        auto scrape = registerScrapeRoutes(server);
        auto local = registerLocalMusicRoutes(server);
        // The confidence is sent as 90 so that the 0.9 read back below proves the percentage rule
        // holds through the client too.
        scrape->candidates = QJsonArray{QJsonObject{{"id", "c1"}, {"provider", "musicbase"}, {"confidence", 90}}};
        local->candidatesByTitle[QStringLiteral("Song")] = QJsonArray{QJsonObject{{"id", "q1"}}};
        HttpClientOptions options;
        options.baseUrl = server.baseUrl().toString();
        HttpScrapeApi api(std::make_shared<HttpClient>(options));

        // A server track: its id in the path, encoded; blank terms sent as {}.
        const ScrapeSearchResult found =
            awaitTask(api.search(QStringLiteral("a/b c"), ScrapeSearchQuery{QStringLiteral(" "), std::nullopt, std::nullopt}));
        QCOMPARE(found.candidates.size(), 1);
        QCOMPARE(found.candidates.first().confidence, 0.9);
        // The slash must travel as %2F. Left bare, it would split the id into two path segments
        // and the request would name another resource.
        QCOMPARE(server.lastRequest().target, QByteArray("/api/v1/tracks/a%2Fb%20c/scrape/search"));
        QCOMPARE(server.lastRequest().body, QByteArray("{}"));
        awaitTask(api.search(QStringLiteral("7"), ScrapeSearchQuery{QStringLiteral(" T "), QStringLiteral("Ar"), QStringLiteral("Al")}));
        // The bytes are compared, not a parsed object, because this fixes the order of the
        // members. A QJsonObject would write its keys sorted, with album first.
        QCOMPARE(server.lastRequest().body, QByteArray(R"({"title":"T","artist":"Ar","album":"Al"})"));

        // A file of this computer: only the terms and the duration leave it.
        const QString localId = QStringLiteral("local:/home/me/Private/Song.flac");
        awaitTask(api.query(ScrapeSearchQuery{QStringLiteral("Song"), QStringLiteral("A"), std::nullopt}, localId, 183000));
        QCOMPARE(server.lastRequest().target, QByteArray("/api/v1/scraper/query"));
        // The members in their order, the duration last.
        QCOMPARE(server.lastRequest().body, QByteArray(R"({"title":"Song","artist":"A","duration_ms":183000})"));
        QVERIFY(!server.lastRequest().body.contains("Private"));
        // A duration of 0 means unknown and is left out of the body, not sent as 0.
        awaitTask(api.query(ScrapeSearchQuery{QStringLiteral("Song")}, localId, 0));
        QCOMPARE(server.lastRequest().jsonObject(), (QJsonObject{{"title", "Song"}}));

        // Apply: the fields by wire name, in the order given.
        const ScrapeApplyResult applied = awaitTask(
            api.apply(QStringLiteral("7"), QStringLiteral("c1"), QStringLiteral("musicbase"),
                      {ScrapeField::year, ScrapeField::title, ScrapeField::albumArtist}));
        QCOMPARE(server.lastRequest().body,
                 QByteArray(R"({"candidate_id":"c1","provider":"musicbase","fields":["year","title","album_artist"]})"));
        QCOMPARE(applied.track.title, QStringLiteral("Applied Title"));
        QCOMPARE(applied.appliedFields.size(), 3);

        // A server without the service: the status reaches the caller.
        scrape->searchStatus = 404;
        try {
            awaitTask(api.search(QStringLiteral("7"), ScrapeSearchQuery{}));
            // Reached when the search throws nothing; without it a wrongly successful search would
            // pass unnoticed.
            QFAIL("the search should fail");
        } catch (const ApiError &error) {
            QCOMPARE(error.statusCode(), std::optional(404));
        }
        // A reply that is no JSON object gives no candidates; an apply reply
        // whose track cannot be read fails as ApiError without a status.
        FakeMoravineServer plain;
        QVERIFY(plain.listen());
        plain.route("POST", QStringLiteral("/api/v1/tracks/8/scrape/search"), HttpResponse::json(QJsonArray{1, 2}));
        plain.route("POST", QStringLiteral("/api/v1/tracks/9/scrape/apply"),
                    HttpResponse::json(QJsonObject{{"track", QJsonObject{{"title", "no id"}}}}));
        options.baseUrl = plain.baseUrl().toString();
        HttpScrapeApi other(std::make_shared<HttpClient>(options));
        QVERIFY(awaitTask(other.search(QStringLiteral("8"), ScrapeSearchQuery{})).candidates.isEmpty());
        try {
            awaitTask(other.apply(QStringLiteral("9"), QStringLiteral("c"), QStringLiteral("p"), {ScrapeField::title}));
            QFAIL("the apply should fail");
        } catch (const ApiError &error) {
            // The track has a title but no id, so it cannot be read, unlike the empty object in
            // applyResult, which counts as no track. The missing status tells the caller that the
            // server did not refuse the request.
            QVERIFY(!error.statusCode());
        }
    }
};

// The test class with its Q_OBJECT macro is defined in this source file, so the generated moc code
// has to be included after it.
MORAVINE_TEST_MAIN(ScrapeModelsTest)
#include "tst_scrape_models.moc"
