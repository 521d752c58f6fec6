#pragma once
// The audiobook library pages: the shelf (the tracks destination in
// audiobook mode) and the folders (the folders destination), with what they
// share: the book list of audiobookBooksProvider (a reload keeps the last
// result on show until the new one arrives), the auto-hiding top controls,
// the book rows with their rename permission, and the rename dialog.
//
// Owned by their QML pages: asynchronous steps hold a QPointer.

#include "core/providers/provider_container.h"
#include "features/audiobooks/domain/audiobook.h"
#include "features/audiobooks/presentation/audiobook_screen_rules.h"
#include "library/application/tracks_async_value.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace moravine {

// The auto-hide rule of the library pages' top controls. Scrolling toward
// the list's end by a drag hides them after 24 px, toward its start shows
// them after 36 px; each change is followed by 220 ms in which nothing
// changes; steps below 3 px, momentum and programmatic scrolling never
// count; reaching the top always shows them.
class AudiobookChromeAutoHide {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    explicit AudiobookChromeAutoHide(Clock clock = {});

    bool hidden() const { return _hidden; }
    // One scroll notification; true when the hidden flag changed.
    bool handle(bool enabled, bool vertical, double offset, bool fromDrag, std::optional<double> delta);
    void reset();

private:
    Clock _clock;
    bool _hidden = false;
    double _accumulator = 0;
    std::chrono::steady_clock::time_point _cooldownUntil{};
};

// The book list of audiobookBooksProvider as a page shows it: the first load
// shows progress, a failure the reload button; a reload keeps the last
// result (list or failure) until the new one arrives.
class AudiobookBookListWatch : public QObject {
    Q_OBJECT
public:
    explicit AudiobookBookListWatch(QObject *parent = nullptr);
    // "loading", "error" or "data".
    QString status() const;
    const QList<AudiobookSummary> &books() const { return _books; }
    void reload();

Q_SIGNALS:
    void changed();

private:
    void attach(std::shared_ptr<TracksAsyncValue<QList<AudiobookSummary>>> holder);
    void onSettled();

    std::shared_ptr<TracksAsyncValue<QList<AudiobookSummary>>> _holder;
    QMetaObject::Connection _connection;
    ProviderSubscription _subscription;
    QList<AudiobookSummary> _books;
    QString _account;  // whose list _books is
    bool _hasResult = false;
    bool _failed = false;
};

// Shared by the shelf and the folder page: rows, sort, view, chrome.
class AudiobookLibraryPageBase : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString status READ status NOTIFY booksChanged)
    Q_PROPERTY(QString sortKey READ sortKey NOTIFY viewChanged)
    Q_PROPERTY(QString sortDirection READ sortDirection NOTIFY viewChanged)
    Q_PROPERTY(QString viewStyle READ viewStyle NOTIFY viewChanged)
    Q_PROPERTY(bool chromeShown READ chromeShown NOTIFY chromeChanged)
public:
    explicit AudiobookLibraryPageBase(QObject *parent = nullptr);
    ~AudiobookLibraryPageBase() override;

    QString status() const { return _watch->status(); }
    QString sortKey() const;
    QString sortDirection() const;
    QString viewStyle() const { return AudiobookScreenRules::bookViewName(_view); }
    bool chromeShown() const { return !_autoHideEnabled || !_chrome.hidden(); }
    const QList<AudiobookSummary> &allBooks() const { return _watch->books(); }

    Q_INVOKABLE void reload() { _watch->reload(); }
    Q_INVOKABLE void setSort(const QString &key, const QString &direction);
    Q_INVOKABLE virtual void setViewStyle(const QString &name);
    // One scroll step of the content: its offset from the top, the change
    // since the last step, whether a finger or pointer drags it.
    Q_INVOKABLE void handleScroll(double offset, double delta, bool fromDrag);
    Q_INVOKABLE int gridColumns(double width) const;
    Q_INVOKABLE int folderGridColumns(double width) const;
    Q_INVOKABLE double gridCellHeight(double width, int columns) const;
    Q_INVOKABLE void openBook(const QString &bookId);
    Q_INVOKABLE bool canRename(const QString &bookId) const;
    Q_INVOKABLE QString bookTitle(const QString &bookId) const;

    // Whether the signed-in user may rename `summary` now.
    bool renameAllowed(const AudiobookSummary &summary) const;
    QVariantMap bookRow(const AudiobookSummary &summary) const;
    void setAutoHideClock(AudiobookChromeAutoHide::Clock clock) { _chrome = AudiobookChromeAutoHide(std::move(clock)); }

Q_SIGNALS:
    void booksChanged();
    void viewChanged();
    void chromeChanged();

protected:
    AudiobookScreenRules::BookSort _sort = AudiobookScreenRules::BookSort::title;
    AudiobookScreenRules::SortDirection _direction = AudiobookScreenRules::SortDirection::ascending;
    AudiobookScreenRules::BookView _view = AudiobookScreenRules::BookView::grid;
    AudiobookBookListWatch *_watch;

private:
    AudiobookChromeAutoHide _chrome;
    bool _autoHideEnabled = false;
    ProviderSubscription _autoHide;
    QMetaObject::Connection _auth;
};

class AudiobookShelfPageModel : public AudiobookLibraryPageBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList libraries READ libraryItems NOTIFY booksChanged)
    Q_PROPERTY(int libraryIndex READ libraryIndex NOTIFY filterChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY filterChanged)
    Q_PROPERTY(QVariantList books READ bookRows NOTIFY rowsChanged)
    Q_PROPERTY(int bookCount READ bookCount NOTIFY rowsChanged)
public:
    static inline const QString viewStyleKey = QStringLiteral("audiobook_library_view_style");

    explicit AudiobookShelfPageModel(QObject *parent = nullptr);

    // {"id", "name"}: the libraries in order of first appearance.
    QVariantList libraryItems() const;
    // 0: all libraries; i: the i-th library of `libraries`.
    int libraryIndex() const;
    QString query() const { return _query; }
    void setQuery(const QString &query);
    QVariantList bookRows() const;
    int bookCount() const { return int(shownBooks().size()); }
    QList<AudiobookSummary> shownBooks() const;

    Q_INVOKABLE void selectLibrary(int index);
    void setViewStyle(const QString &name) override;

Q_SIGNALS:
    void filterChanged();
    void rowsChanged();

private:
    void restoreView();

    std::optional<QString> _libraryId;
    QString _query;
};

class AudiobookFoldersPageModel : public AudiobookLibraryPageBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool librarySelected READ librarySelected NOTIFY placeChanged)
    Q_PROPERTY(QString libraryName READ libraryName NOTIFY placeChanged)
    Q_PROPERTY(QStringList path READ path NOTIFY placeChanged)
    Q_PROPERTY(QVariantList libraries READ libraryRows NOTIFY placeChanged)
    Q_PROPERTY(QVariantList folders READ folderRows NOTIFY placeChanged)
    Q_PROPERTY(QVariantList books READ bookRows NOTIFY placeChanged)
    Q_PROPERTY(int entryCount READ entryCount NOTIFY placeChanged)
public:
    explicit AudiobookFoldersPageModel(QObject *parent = nullptr);
    ~AudiobookFoldersPageModel() override;

    bool librarySelected() const { return _libraryId.has_value(); }
    QString libraryName() const;
    QStringList path() const { return _path; }
    QVariantList libraryRows() const;
    QVariantList folderRows() const;
    QVariantList bookRows() const;
    int entryCount() const;
    AudiobookScreenRules::FolderLevel level() const;

    Q_INVOKABLE void selectLibrary(const QString &libraryId);
    Q_INVOKABLE void leaveLibrary();
    Q_INVOKABLE void goToRoot();
    Q_INVOKABLE void goToSegment(int index);
    Q_INVOKABLE void openFolder(const QString &name);
    // One level up; true when there was nothing to go back to.
    Q_INVOKABLE bool back();

Q_SIGNALS:
    void placeChanged();

private:
    QList<AudiobookSummary> libraryBooks() const;
    void publishCanHandleBack();
    bool audiobookMode() const;

    std::optional<QString> _libraryId;
    QStringList _path;
    ProviderSubscription _modeSubscription;
};

// The rename dialog's state: the edited title and whether it may be saved.
class AudiobookRenameDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString bookId READ bookId WRITE setBookId NOTIFY changed)
    Q_PROPERTY(QString currentTitle READ currentTitle WRITE setCurrentTitle NOTIFY changed)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY changed)
public:
    static constexpr int maxLength = 200;
    explicit AudiobookRenameDialogModel(QObject *parent = nullptr);

    QString bookId() const { return _bookId; }
    void setBookId(const QString &id);
    QString currentTitle() const { return _currentTitle; }
    void setCurrentTitle(const QString &title);
    QString text() const { return _text; }
    void setText(const QString &text);
    bool saving() const { return _saving; }
    bool canSubmit() const;

    Q_INVOKABLE void submit();

Q_SIGNALS:
    void changed();
    void saved();
    void failed(const QString &message);

private:
    static QCoro::Task<void> _submit(QPointer<AudiobookRenameDialogModel> self, QString bookId, QString title);

    QString _bookId;
    QString _currentTitle;
    QString _text;
    bool _saving = false;
};

}  // namespace moravine
