#pragma once
// What the audiobook mode's own QML shows: the player bar, the continue
// page, the report page and the plug-ins page. Each model is owned by its
// QML item; asynchronous steps hold a QPointer and end when it has gone
// ("the page is no longer mounted"). Lists are QVariantLists of maps.
//
//   AudiobookBarModel { id: bar; view: barItem }
//   AudiobookContinuePageModel { id: model; view: page }
//   AudiobookReportPageModel { id: report }
//   AudiobookPluginsPageModel { id: plugins }

#include "core/providers/provider_container.h"
#include "features/audiobooks/application/audiobook_page_providers.h"
#include "features/audiobooks/application/audiobook_player_controller.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

// The player bar: the book and chapter the audiobook player holds.
class AudiobookBarModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *view MEMBER _view NOTIFY viewChanged)
    Q_PROPERTY(bool hasChapter READ hasChapter NOTIFY stateChanged)
    Q_PROPERTY(QString bookTitle READ bookTitle NOTIFY stateChanged)
    Q_PROPERTY(QString chapterTitle READ chapterTitle NOTIFY stateChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY stateChanged)
    Q_PROPERTY(double volume READ volume NOTIFY stateChanged)
    Q_PROPERTY(double durationMs READ durationMs NOTIFY stateChanged)
    Q_PROPERTY(double positionMs READ positionMs NOTIFY stateChanged)
    Q_PROPERTY(double progress READ progress NOTIFY stateChanged)
    Q_PROPERTY(QString coverUrl READ coverUrl NOTIFY stateChanged)
    Q_PROPERTY(QString coverKey READ coverKey NOTIFY stateChanged)
    // What the player could not do (a chapter that does not open, the next
    // chapter's stream, a seek), in the user's words; empty while all is well.
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    // A chapter is being opened (the disc shows its spinner meanwhile).
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
public:
    explicit AudiobookBarModel(QObject *parent = nullptr);

    bool hasChapter() const;
    QString bookTitle() const;
    QString chapterTitle() const;
    bool isPlaying() const { return state().isPlaying; }
    double volume() const { return state().volume; }
    double durationMs() const;
    double positionMs() const;
    double progress() const;
    QString coverUrl() const;
    QString coverKey() const;
    QString errorText() const { return state().error.value_or(QString()); }
    bool isLoading() const { return state().isLoading; }

    Q_INVOKABLE void togglePlayback();
    Q_INVOKABLE void previous();
    Q_INVOKABLE void next();
    Q_INVOKABLE void skip(int seconds);
    // A tap at `fraction` of the progress line (clamped to 0 .. 1).
    Q_INVOKABLE void seekFraction(double fraction);
    Q_INVOKABLE void setVolume(double volume);
    Q_INVOKABLE void addBookmark();
    Q_INVOKABLE void openPlayer();

    // The target of a tap at `fraction` of a chapter of `durationMs`.
    static qint64 seekTarget(qint64 durationMs, double fraction);

Q_SIGNALS:
    void viewChanged();
    void stateChanged();
    void messageRequested(const QString &text);

private:
    const AudiobookPlaybackState &state() const;
    static QCoro::Task<void> runBookmark(QPointer<AudiobookBarModel> self, std::shared_ptr<AudiobookPlayerController> player,
                                         QString bookId, QString trackId, qint64 positionMs);

    std::shared_ptr<AudiobookPlayerController> _player;
    QPointer<QQuickItem> _view;
};

// The continue-listening page: the continue list and all bookmarks.
class AudiobookContinuePageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *view MEMBER _view NOTIFY viewChanged)
    // "loading", "error" or "data"; a refresh over shown content keeps it.
    Q_PROPERTY(QString status READ status NOTIFY continueChanged)
    // [{ bookId, title, chapterLine, progress, timeLine, coverUrl, coverKey }]
    Q_PROPERTY(QVariantList items READ items NOTIFY continueChanged)
    Q_PROPERTY(QString bookmarksStatus READ bookmarksStatus NOTIFY bookmarksChanged)
    // [{ bookId, bookmarkId, title, line, coverUrl, coverKey }]
    Q_PROPERTY(QVariantList bookmarks READ bookmarks NOTIFY bookmarksChanged)
public:
    explicit AudiobookContinuePageModel(QObject *parent = nullptr);

    QString status() const;
    QVariantList items() const;
    QString bookmarksStatus() const;
    QVariantList bookmarks() const;

    Q_INVOKABLE void retry();
    Q_INVOKABLE void refreshBookmarks();
    Q_INVOKABLE void openContinue(int index);
    Q_INVOKABLE void openBookmark(int index);
    // After the sheet and the confirmation: deletes the bookmark.
    // The bookmark of that book with that id, as it was shown when the user
    // chose it (a reload in between does not make it another one).
    Q_INVOKABLE void deleteBookmark(const QString &bookId, const QString &bookmarkId);

Q_SIGNALS:
    void viewChanged();
    void continueChanged();
    void bookmarksChanged();
    void messageRequested(const QString &text);

private:
    void follow();
    static QCoro::Task<void> runOpen(QPointer<AudiobookContinuePageModel> self, std::optional<AudiobookContinueItem> item,
                                     std::optional<AudiobookUserBookmark> bookmark);
    static QCoro::Task<void> runDelete(QPointer<AudiobookContinuePageModel> self, AudiobookUserBookmark bookmark);

    ProviderSubscription _continueSubscription;
    ProviderSubscription _bookmarksSubscription;
    std::shared_ptr<AudiobookContinueValue> _continue;
    std::shared_ptr<AudiobookUserBookmarksValue> _bookmarks;
    // What is shown: kept while a refresh of the same account runs.
    std::optional<QList<AudiobookContinueItem>> _shownItems;
    bool _shownContinueError = false;
    QString _shownContinueAccount;
    std::optional<QList<AudiobookUserBookmark>> _shownBookmarks;
    bool _shownBookmarksError = false;
    QString _shownBookmarksAccount;
    QPointer<QQuickItem> _view;
};

// The yearly audiobook report in the records ListeningReportView draws.
class AudiobookReportPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString status READ status NOTIFY reportChanged)
    Q_PROPERTY(int year READ year CONSTANT)
    Q_PROPERTY(QString heroValue READ heroValue NOTIFY reportChanged)
    Q_PROPERTY(QVariantList metrics READ metrics NOTIFY reportChanged)
    Q_PROPERTY(QVariantList heatPoints READ heatPoints NOTIFY reportChanged)
    Q_PROPERTY(QVariantList rankSections READ rankSections NOTIFY reportChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY reportChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY reportChanged)
public:
    explicit AudiobookReportPageModel(QObject *parent = nullptr);

    QString status() const;
    int year() const { return _year; }
    QString heroValue() const;
    QVariantList metrics() const;
    QVariantList heatPoints() const;
    QVariantList rankSections() const;
    bool isEmpty() const { return !_shown || !_shown->hasHistory(); }
    bool refreshing() const { return _holder && _holder->isLoading() && _shown.has_value(); }

    Q_INVOKABLE void retry();
    Q_INVOKABLE void refresh() { retry(); }

Q_SIGNALS:
    void reportChanged();

private:
    void follow();

    int _year = 0;
    ProviderSubscription _subscription;
    std::shared_ptr<AudiobookReportValue> _holder;
    std::optional<AudiobookReport> _shown;
    bool _shownError = false;
    QString _shownAccount;
};

// The plug-ins page of audiobook mode.
class AudiobookPluginsPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString status READ status NOTIFY providersChanged)
    Q_PROPERTY(bool isAdmin READ isAdmin NOTIFY providersChanged)
    Q_PROPERTY(int enabledCount READ enabledCount NOTIFY providersChanged)
    // [{ id, name, enabled, line }]
    Q_PROPERTY(QVariantList plugins READ plugins NOTIFY providersChanged)
    Q_PROPERTY(bool scrapeEnabled READ scrapeEnabled NOTIFY providersChanged)
    Q_PROPERTY(QString scrapeSubtitle READ scrapeSubtitle NOTIFY providersChanged)
    Q_PROPERTY(QString localOutputSubtitle READ localOutputSubtitle NOTIFY outputsChanged)
    Q_PROPERTY(QString airPlaySubtitle READ airPlaySubtitle NOTIFY outputsChanged)
    Q_PROPERTY(QString xiaoAiSubtitle READ xiaoAiSubtitle NOTIFY outputsChanged)
public:
    explicit AudiobookPluginsPageModel(QObject *parent = nullptr);

    QString status() const;
    bool isAdmin() const;
    int enabledCount() const;
    QVariantList plugins() const;
    bool scrapeEnabled() const { return isAdmin() && enabledCount() > 0; }
    QString scrapeSubtitle() const;
    QString localOutputSubtitle() const;
    QString airPlaySubtitle() const;
    QString xiaoAiSubtitle() const;

    Q_INVOKABLE void retry();
    Q_INVOKABLE void testProvider(const QString &providerId);
    // The cast of the current chapter: { hasTrack, trackId, queue: [track ids], index }.
    Q_INVOKABLE QVariantMap castRequest() const;

Q_SIGNALS:
    void providersChanged();
    void outputsChanged();
    void messageRequested(const QString &text);

private:
    void follow();
    static QCoro::Task<void> runTest(QPointer<AudiobookPluginsPageModel> self, QString providerId);

    ProviderSubscription _subscription;
    ProviderSubscription _authSubscription;
    ProviderSubscription _castSubscription;
    std::vector<ProviderSubscription> _outputSubscriptions;
    std::shared_ptr<AudiobookProvidersValue> _holder;
    std::optional<QList<AudiobookProvider>> _shown;
    bool _shownError = false;
    QString _shownAccount;
};

}  // namespace moravine
