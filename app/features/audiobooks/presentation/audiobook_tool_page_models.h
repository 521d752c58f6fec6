#pragma once
// The two audiobook tool pages: the metadata scrape page
// (/audiobooks/plugins/scrape) and the download search page
// (/audiobooks/downloads) with its chapter picker.
//
// Scrape: the listener ticks books, searches one plug-in for each ticked
// book in the list's order (one request at a time; the best candidate is
// chosen), adjusts the choices and applies them one at a time. A search or
// an apply that fails stops there and says for which book; the books
// applied before it keep their new metadata.
//
// Download search: sources and jobs load together; a search names the
// chosen source or all of them; the chapter picker lists a found book's
// chapters (all ticked), and queues the ticked ones with one quality word.
// Covers of found books are on the sources' own sites: they are fetched
// without the server's credentials and shown from memory.
//
// Owned by their QML pages: asynchronous steps hold a QPointer.

#include "features/audiobooks/application/audiobook_page_providers.h"
#include "core/providers/provider_container.h"
#include "features/audiobooks/domain/audiobook_download_records.h"
#include "features/audiobooks/domain/audiobook_records.h"
#include "features/audiobooks/presentation/audiobook_library_page_models.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <optional>

namespace moravine {

class AudiobookScrapePageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // "loading", "booksError", "pluginsError" or "data".
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QVariantList plugins READ pluginRows NOTIFY changed)
    Q_PROPERTY(int pluginIndex READ pluginIndex NOTIFY changed)
    Q_PROPERTY(QVariantList books READ bookRows NOTIFY changed)
    Q_PROPERTY(QVariantList candidateSections READ candidateSections NOTIFY changed)
    Q_PROPERTY(int chosenCount READ chosenCount NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool canSearch READ canSearch NOTIFY changed)
    Q_PROPERTY(bool canApply READ canApply NOTIFY changed)
public:
    explicit AudiobookScrapePageModel(QObject *parent = nullptr);

    QString status() const;
    QVariantList pluginRows() const;
    int pluginIndex() const;
    QVariantList bookRows() const;
    QVariantList candidateSections() const;
    int chosenCount() const { return int(_chosen.size()); }
    bool busy() const { return _busy; }
    bool canSearch() const { return !_busy && !_ticked.isEmpty() && _pluginId.has_value(); }
    bool canApply() const { return !_busy && !_chosen.isEmpty(); }
    std::optional<QString> pluginId() const { return _pluginId; }

    Q_INVOKABLE void retry();
    Q_INVOKABLE void choosePlugin(int index);
    Q_INVOKABLE void setTicked(const QString &bookId, bool ticked);
    Q_INVOKABLE void choose(const QString &bookId, int candidateIndex);
    Q_INVOKABLE void search();
    Q_INVOKABLE void apply();

Q_SIGNALS:
    void changed();
    void messageRequested(const QString &text);

private:
    QList<AudiobookProvider> enabledPlugins() const;
    void followPlugins();
    void attachPlugins(std::shared_ptr<AudiobookProvidersValue> holder);
    void onPluginsSettled();
    void setChoice(const QString &bookId, const AudiobookSearchMatch &match);
    static QCoro::Task<void> _search(QPointer<AudiobookScrapePageModel> self, QString pluginId,
                                     QList<AudiobookSummary> books);
    static QCoro::Task<void> _apply(QPointer<AudiobookScrapePageModel> self,
                                    QList<QPair<QString, AudiobookSearchMatch>> chosen, QHash<QString, QString> titles);

    AudiobookBookListWatch *_watch;
    std::optional<QList<AudiobookProvider>> _plugins;
    bool _pluginsFailed = false;
    std::shared_ptr<AudiobookProvidersValue> _pluginsHolder;
    QMetaObject::Connection _pluginsConnection;
    ProviderSubscription _pluginsSubscription;
    std::optional<QString> _pluginId;
    QSet<QString> _ticked;
    QHash<QString, QList<AudiobookSearchMatch>> _candidates;
    QList<QPair<QString, AudiobookSearchMatch>> _chosen;  // in order of first choice
    bool _busy = false;
};

class AudiobookDownloadSearchPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool searching READ searching NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QVariantList providers READ providerRows NOTIFY changed)
    Q_PROPERTY(int providerIndex READ providerIndex NOTIFY changed)
    Q_PROPERTY(bool hasProviders READ hasProviders NOTIFY changed)
    Q_PROPERTY(QVariantList results READ resultRows NOTIFY changed)
    Q_PROPERTY(QVariantList jobs READ jobRows NOTIFY changed)
public:
    explicit AudiobookDownloadSearchPageModel(QObject *parent = nullptr);

    bool loading() const { return _loading; }
    bool searching() const { return _searching; }
    QString errorText() const { return _errorText; }
    QVariantList providerRows() const;
    // 0: all enabled sources; i: the i-th source.
    int providerIndex() const;
    bool hasProviders() const { return !_providers.isEmpty(); }
    QVariantList resultRows() const;
    QVariantList jobRows() const;

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void chooseProvider(int index);
    Q_INVOKABLE void search(const QString &text);
    // The source the picker of result `index` downloads from; "" when
    // there is none (and the message is shown).
    Q_INVOKABLE QString sourceForResult(int index);
    Q_INVOKABLE void cancelJob(const QString &jobId);
    Q_INVOKABLE void removeJob(const QString &jobId);
    // After the picker queued chapters.
    Q_INVOKABLE void queued();

    const QList<AudiobookDownloadBook> &results() const { return _results; }

Q_SIGNALS:
    void changed();
    void messageRequested(const QString &text);

private:
    void fetchCovers();
    // Reads both lists again. A failure is kept for the error card and
    // handed back as its text (a job change tells it in a snack bar too);
    // empty when the read worked or a newer one took over.
    static QCoro::Task<QString> _refresh(QPointer<AudiobookDownloadSearchPageModel> self, quint64 generation);
    static QCoro::Task<void> _search(QPointer<AudiobookDownloadSearchPageModel> self, QString text,
                                     std::optional<QString> providerId);
    static QCoro::Task<void> _jobAction(QPointer<AudiobookDownloadSearchPageModel> self, QString jobId, bool cancel);
    static QCoro::Task<void> _cover(QPointer<AudiobookDownloadSearchPageModel> self, QString url);

    QList<AudiobookDownloadProvider> _providers;
    QList<AudiobookDownloadBook> _results;
    QList<AudiobookDownloadJob> _jobs;
    std::optional<QString> _providerId;
    QString _errorText;
    // Reads overlap (a queued job, then a cancel): only the newest is shown.
    quint64 _refreshGeneration = 0;
    bool _loading = true;
    bool _searching = false;
    QHash<QString, QString> _covers;  // source address -> data URL ("" while loading or failed)
};

// The chapter picker of one found book.
class AudiobookChapterPickerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool submitting READ submitting NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QVariantList chapters READ chapterRows NOTIFY changed)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY changed)
    Q_PROPERTY(bool allSelected READ allSelected NOTIFY changed)
    Q_PROPERTY(QString headerLine READ headerLine NOTIFY changed)
    Q_PROPERTY(QString quality READ quality NOTIFY changed)
public:
    explicit AudiobookChapterPickerModel(QObject *parent = nullptr);

    // Reads the chapters of result `index` of `page` from `source`.
    Q_INVOKABLE void load(AudiobookDownloadSearchPageModel *page, int index, const QString &source);
    void loadBook(AudiobookDownloadBook book, QString source);

    QString title() const { return _book.title; }
    bool loading() const { return _loading; }
    bool submitting() const { return _submitting; }
    QString errorText() const { return _errorText; }
    QVariantList chapterRows() const;
    int selectedCount() const { return int(_selected.size()); }
    bool allSelected() const { return !_chapters.isEmpty() && _selected.size() == _chapters.size(); }
    QString headerLine() const;
    QString quality() const { return _quality; }

    Q_INVOKABLE void setSelected(const QString &chapterId, bool selected);
    Q_INVOKABLE void toggleAll();
    Q_INVOKABLE void submit();

Q_SIGNALS:
    void changed();
    void queued();
    void messageRequested(const QString &text);

private:
    static QCoro::Task<void> _fetch(QPointer<AudiobookChapterPickerModel> self, AudiobookDownloadBook book,
                                    QString source);
    static QCoro::Task<void> _submit(QPointer<AudiobookChapterPickerModel> self, AudiobookDownloadBook book,
                                     QList<AudiobookDownloadChapter> chapters, QString source, QString quality);

    AudiobookDownloadBook _book;
    QString _source;
    QList<AudiobookDownloadChapter> _chapters;
    QSet<QString> _selected;
    QString _quality = QStringLiteral("standard");
    bool _loading = true;
    bool _submitting = false;
    QString _errorText;
};

}  // namespace moravine
