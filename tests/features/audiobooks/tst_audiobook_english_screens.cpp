// The audiobook mode speaks English in the English UI: every audiobook page
// of the signed-in shell (continue listening, report, plug-ins, shelf,
// folders, a book, the full player with its skip settings sheet, the scrape
// and download pages), with the player bar below them, is opened against
// the fake server's audiobook catalogue, and every shown text (labels,
// buttons, hints, titles, tool tips, the content of the page's popups, open
// or not), the sheets they open, a library's folder level and the failed
// states, is scanned for Han characters and full-width punctuation. What the
// server sends (titles, names, chapter titles, messages) is user data and is
// left out. The same scan of the Chinese pages finds Han, so it sees them.
// The report's figures show their glyphs; the chapter sheet has one frame.

#include "features/audiobooks/application/audiobook_mode.h"
#include "features/audiobooks/application/audiobook_player_controller.h"
#include "features/player/data/mpv_audio_player_backend.h"
#include "features/preferences/application/player_preferences_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "l10n/app_localizations.h"
#include "support/await_task.h"
#include "support/fake_audiobook_routes.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QQmlProperty>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

using namespace moravine;
using namespace moravine::test;

namespace {

constexpr int kWait = 20000;

// Han ideographs, CJK punctuation and full-width forms ("：", "，", "（").
bool hasCjk(const QString &text) {
    static const QRegularExpression re(QStringLiteral("[\\x{3000}-\\x{303F}\\x{3400}-\\x{4DBF}\\x{4E00}-\\x{9FFF}"
                                                      "\\x{F900}-\\x{FAFF}\\x{FF00}-\\x{FFEF}]"));
    return re.match(text).hasMatch();
}

void addStrings(const QJsonValue &value, QSet<QString> &out) {
    if (value.isString() && !value.toString().trimmed().isEmpty()) out.insert(value.toString());
    if (value.isArray())
        for (const QJsonValue &entry : value.toArray()) addStrings(entry, out);
    if (value.isObject())
        for (const QJsonValue &entry : value.toObject()) addStrings(entry, out);
}

// Every text the fake server sends about books, longest first, so that a
// title goes before a shorter part of it.
QStringList userDataOf(const FakeAudiobookBackend &backend) {
    QSet<QString> values;
    for (const FakeAudiobook &book : backend.books) {
        addStrings(book.book, values);
        addStrings(book.series, values);
        values.insert(book.libraryName);
        for (const QJsonObject &chapter : book.chapters) addStrings(chapter, values);
    }
    for (const QJsonObject &progress : backend.progress) addStrings(progress, values);
    for (const QList<QJsonObject> &marks : backend.bookmarks)
        for (const QJsonObject &mark : marks) addStrings(mark, values);
    addStrings(backend.providers, values);
    for (const QJsonArray &matches : backend.matches) addStrings(matches, values);
    addStrings(backend.downloadProviders, values);
    addStrings(backend.downloadBooks, values);
    for (const QJsonArray &chapters : backend.downloadChapters) addStrings(chapters, values);
    for (const QJsonObject &job : backend.jobs) addStrings(job, values);
    // Initials stand in for missing covers.
    const QSet<QString> names = values;
    for (const QString &name : names) values.insert(name.left(1));
    values.remove(QString());
    QStringList list(values.cbegin(), values.cend());
    std::sort(list.begin(), list.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return list;
}

bool shownItem(const QQuickItem *item) { return item && RouterScene::effectivelyVisible(item); }

// A popup's content belongs to the page that offers it, open or not.
bool insidePopup(const QQuickItem *item) {
    for (const QObject *o = item; o; o = o->parent())
        if (o->inherits("QQuickPopup")) return true;
    const QQuickItem *top = item;
    while (top->parentItem()) top = top->parentItem();
    return top->inherits("QQuickPopupItem");
}

void collectTexts(const QObject *object, QStringList &out, QSet<const QObject *> &seen) {
    if (seen.contains(object)) return;
    seen.insert(object);
    static const char *const properties[] = {"text", "placeholderText", "title", "tip", "label", "tooltip",
                                             "subtitle", "heroLabel"};
    const auto *item = qobject_cast<const QQuickItem *>(object);
    bool counts = false;
    if (item) counts = shownItem(item) || insidePopup(item);
    else if (object->inherits("QQuickToolTipAttached")) counts = shownItem(qobject_cast<const QQuickItem *>(object->parent()));
    else if (object->inherits("QQuickAction") || object->inherits("QQuickPopup")) counts = true;
    if (counts) {
        for (const char *name : properties) {
            const QVariant value = object->property(name);
            if (value.typeId() == QMetaType::QString && !value.toString().isEmpty())
                out << QString::fromLatin1(object->metaObject()->className()) + QLatin1Char('#') + object->objectName() +
                           QLatin1Char('.') + QLatin1String(name) + QStringLiteral(": ") + value.toString();
        }
    }
    for (const QObject *child : object->children()) collectTexts(child, out, seen);
    if (item)
        for (const QQuickItem *child : item->childItems()) collectTexts(child, out, seen);
}

QStringList untranslatedTexts(RouterScene &scene, const QStringList &userData) {
    QStringList texts;
    QSet<const QObject *> seen;
    collectTexts(scene.window().contentItem(), texts, seen);
    for (const QObject *child : scene.window().children()) collectTexts(child, texts, seen);
    QStringList found;
    for (const QString &shown : std::as_const(texts)) {
        const qsizetype colon = shown.indexOf(QStringLiteral(": "));
        QString rest = shown.mid(colon + 2);
        if (!hasCjk(rest)) continue;
        for (const QString &value : userData) rest.replace(value, QStringLiteral(" "));
        if (hasCjk(rest)) found << shown;
    }
    found.removeDuplicates();
    return found;
}

struct Page {
    QString route;
    QString shownItem;  // an item the page shows once it is there
};

const QList<Page> &audiobookPages() {
    static const QList<Page> pages{
        {QStringLiteral("/discover"), QStringLiteral("audiobook-continue-card-0")},
        {QStringLiteral("/report"), QStringLiteral("audiobook-report-page")},
        {QStringLiteral("/plugins"), QStringLiteral("audiobook-plugins-count")},
        {QStringLiteral("/tracks"), QStringLiteral("audiobook-shelf-page")},
        {QStringLiteral("/folders"), QStringLiteral("audiobook-folders-page")},
        {QStringLiteral("/audiobooks/books/ab-long"), QStringLiteral("audiobook-book-chapter-1")},
        {QStringLiteral("/audiobooks/player"), QStringLiteral("audiobook-player-controls")},
        {QStringLiteral("/audiobooks/plugins/scrape"), QStringLiteral("audiobook-scrape-book-ab-files")},
        {QStringLiteral("/audiobooks/downloads"), QStringLiteral("audiobook-download-page")},
    };
    return pages;
}

struct AudiobookScene {
    RouterScene scene;
    std::shared_ptr<FakeAudiobookBackend> books;

    AudiobookScene() {
        scene.container().overrideWithValue(
            playerEngineOptionsProvider,
            std::make_shared<MpvAudioPlayerBackend::Options>(MpvAudioPlayerBackend::Options{{{"ao", "null"}}}));
        scene.container().overrideWithValue(audiobookModeAvailableProvider, std::make_shared<bool>(true));
        books = registerAudiobookRoutes(scene.server());
    }
    bool start(int width, int height) {
        if (!scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo"))) return false;
        auto preferences = scene.container().read(playerPreferencesProvider);
        awaitTask(preferences->setAudiobookModeEnabled(true));
        awaitTask(preferences->setFoldersBrowseEnabled(true));
        awaitTask(preferences->setPlayerMode(PlayerMode::audiobook));
        scene.setMusicDownloadSearchEnabled(true);  // the plug-ins destination
        if (!scene.show(width, height)) return false;
        // The last book comes back paused: the bar and the full player show it.
        auto player = scene.container().read(audiobookPlayerProvider);
        awaitTask(player->restoreLastProgress());
        return !player->state().bookId.isEmpty();
    }
    void open(const Page &page) {
        scene.router().go(page.route);
        if (!page.shownItem.isEmpty())
            QTRY_VERIFY2_WITH_TIMEOUT(scene.findVisible(page.shownItem), qPrintable(page.route), kWait);
        scene.settle(1200);
    }
};

}  // namespace

class AudiobookEnglishScreensTest : public QObject {
    Q_OBJECT

private slots:
    void init() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }
    void cleanup() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }

    void everyAudiobookPageIsEnglish_data() {
        QTest::addColumn<int>("index");
        for (int i = 0; i < audiobookPages().size(); ++i) QTest::newRow(qPrintable(audiobookPages().at(i).route)) << i;
    }
    void everyAudiobookPageIsEnglish() {
        QFETCH(int, index);
        const Page &page = audiobookPages().at(index);
        AudiobookScene s;
        QVERIFY(s.start(1280, 860));
        s.open(page);
        const QStringList found = untranslatedTexts(s.scene, userDataOf(*s.books));
        QVERIFY(s.scene.grab().save(artifactsDir() + QStringLiteral("/english_audiobook_") +
                                    QString(page.route).replace(QLatin1Char('/'), QLatin1Char('_')) + ".png"));
        QVERIFY2(found.isEmpty(), qPrintable(page.route + QStringLiteral(":\n") + found.join(QLatin1Char('\n'))));
    }

    // What opens on the pages, and their failed and nested states: the skip
    // settings sheet, the download chapter picker, the narrow player's
    // chapter sheet, a library's folder level, a failed list with its reload
    // button and a failed download read with its error card.
    void everyAudiobookSheetAndStateIsEnglish_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("width");
        QTest::newRow("skip settings sheet") << "skip" << 1280;
        QTest::newRow("download chapter picker") << "picker" << 1280;
        QTest::newRow("narrow player's chapter sheet") << "chapters" << 800;
        QTest::newRow("inside a library") << "library" << 1280;
        QTest::newRow("failed shelf") << "failedShelf" << 1280;
        QTest::newRow("failed download read") << "failedDownloads" << 1280;
    }
    void everyAudiobookSheetAndStateIsEnglish() {
        QFETCH(QString, state);
        QFETCH(int, width);
        AudiobookScene s;
        QVERIFY(s.start(width, 860));
        RouterScene &scene = s.scene;
        if (state == "skip") {
            s.open({QStringLiteral("/audiobooks/player"), QStringLiteral("audiobook-player-controls")});
            clickWhenStill(scene, shown(scene, QStringLiteral("audiobook-skip-settings-button")));
            QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-skip-settings-content")), kWait);
        } else if (state == "picker") {
            s.open({QStringLiteral("/audiobooks/downloads"), QStringLiteral("audiobook-download-query")});
            QQmlProperty::write(shown(scene, QStringLiteral("audiobook-download-query")), "text", QStringLiteral("山海"));
            click(scene, shown(scene, QStringLiteral("audiobook-download-search")));
            QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-download-pick-0")), kWait);
            clickWhenStill(scene, shown(scene, QStringLiteral("audiobook-download-pick-0")));
            QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-chapter-picker-submit")), kWait);
            // What the user typed is theirs, not the screen's.
            QQmlProperty::write(scene.findVisible(QStringLiteral("audiobook-download-query")), "text", QString());
        } else if (state == "chapters") {
            s.open({QStringLiteral("/audiobooks/player"), QStringLiteral("audiobook-player-mobile")});
            clickWhenStill(scene, shown(scene, QStringLiteral("audiobook-player-chapters-button")));
            QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-chapter-sheet-handle")), kWait);
        } else if (state == "library") {
            s.open({QStringLiteral("/folders"), QStringLiteral("audiobook-folders-library-ab-lib")});
            clickWhenStill(scene, shown(scene, QStringLiteral("audiobook-folders-library-ab-lib")));
            QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("audiobook-folders-count")), kWait);
        } else if (state == "failedShelf") {
            scene.server().route("GET", QStringLiteral("/api/v1/books"), HttpResponse::error(500, QStringLiteral("down")));
            s.open({QStringLiteral("/tracks"), QStringLiteral("audiobook-shelf-retry")});
        } else if (state == "failedDownloads") {
            scene.server().route("GET", QStringLiteral("/api/v1/audiobooks/download/jobs"),
                                 HttpResponse::error(500, QStringLiteral("down")));
            s.open({QStringLiteral("/audiobooks/downloads"), QStringLiteral("audiobook-download-error-text")});
            QCOMPARE(textOf(scene, QStringLiteral("audiobook-download-error-text")),
                     QStringLiteral("The server ran into a problem (HTTP 500). Try again later."));
        }
        scene.settle(600);
        const QStringList found = untranslatedTexts(scene, userDataOf(*s.books));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/english_audiobook_state_") + state + ".png"));
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }

    // Each of the report's five figures (plays, days, books, chapters,
    // finished books) shows its glyph above its value: ink where the glyph
    // sits, in the primary colour, on the card.
    void reportFiguresShowTheirGlyphs() {
        AudiobookScene s;
        QVERIFY(s.start(1280, 860));
        s.open({QStringLiteral("/report"), QStringLiteral("listening-report-metric-4")});
        const QImage image = s.scene.grab();
        QVERIFY(image.save(artifactsDir() + QStringLiteral("/audiobook_report_figures.png")));
        const qreal dpr = image.devicePixelRatio();
        for (int i = 0; i < 5; ++i) {
            QQuickItem *card = s.scene.findVisible(QStringLiteral("listening-report-metric-%1").arg(i));
            QVERIFY(card);
            const QPointF origin = card->mapToScene(QPointF(0, 0));
            const QRgb ground = image.pixel(((origin + QPointF(card->width() - 12, card->height() / 2)) * dpr).toPoint());
            // The glyph's 24 × 24 square, 16 in from the card's left and 14 down.
            int ink = 0;
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 24; ++x) {
                    const QRgb p = image.pixel(((origin + QPointF(16 + x, 14 + y)) * dpr).toPoint());
                    if (qAbs(qRed(p) - qRed(ground)) + qAbs(qGreen(p) - qGreen(ground)) + qAbs(qBlue(p) - qBlue(ground)) > 90)
                        ++ink;
                }
            QVERIFY2(ink > 20, qPrintable(QStringLiteral("figure %1 shows no glyph (%2 inked pixels)").arg(i).arg(ink)));
        }
    }

    // In the narrow player the chapter list sits in its sheet with no frame
    // of its own: along the top of the list the sheet's own colour, as
    // between the handle and the list, not a second card's edge.
    void theChapterSheetDrawsOneFrame() {
        AudiobookScene s;
        QVERIFY(s.start(800, 860));
        s.open({QStringLiteral("/audiobooks/player"), QStringLiteral("audiobook-player-mobile")});
        clickWhenStill(s.scene, shown(s.scene, QStringLiteral("audiobook-player-chapters-button")));
        QQuickItem *panel = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((panel = shown(s.scene, QStringLiteral("audiobook-chapter-panel"))), kWait);
        s.scene.settle(600);
        const QImage image = s.scene.grab();
        QVERIFY(image.save(artifactsDir() + QStringLiteral("/audiobook_chapter_sheet_frame.png")));
        const qreal dpr = image.devicePixelRatio();
        const auto at = [&](qreal x, qreal y) { return image.pixel((panel->mapToScene(QPointF(x, y)) * dpr).toPoint()); };
        const QRgb sheet = at(panel->width() / 4, -4);  // between the handle and the list
        for (const qreal y : {0.0, 1.0, 3.0}) {
            const QRgb p = at(panel->width() / 4, y);
            const int d = qAbs(qRed(p) - qRed(sheet)) + qAbs(qGreen(p) - qGreen(sheet)) + qAbs(qBlue(p) - qBlue(sheet));
            QVERIFY2(d <= 6, qPrintable(QStringLiteral("row %1 of the list is %2, the sheet %3")
                                            .arg(y).arg(QColor(p).name(), QColor(sheet).name())));
        }
    }

    // The scan sees the pages: in Chinese the same continue page and bar
    // are full of Han.
    void theScanSeesChinese() {
        AppLocalizations::setActiveLocaleName(QStringLiteral("zh"));
        AudiobookScene s;
        QVERIFY(s.start(1280, 860));
        s.open(audiobookPages().first());
        const QStringList found = untranslatedTexts(s.scene, userDataOf(*s.books));
        QVERIFY2(found.size() >= 5, qPrintable(found.join(QLatin1Char('\n'))));
        QVERIFY2(found.join(QLatin1Char('\n')).contains(QStringLiteral("继续收听")), qPrintable(found.join(QLatin1Char('\n'))));
    }
};

MORAVINE_TEST_MAIN(AudiobookEnglishScreensTest)
#include "tst_audiobook_english_screens.moc"
