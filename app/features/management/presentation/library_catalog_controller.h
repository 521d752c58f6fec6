#pragma once
// LibraryCatalogController: the library catalogue card of the management
// page. Lists the administrator's libraries, creates, renames and deletes
// them, removes assigned directories, starts the server's music-video scan
// and fetches the directory roots before the directory picker opens. After
// every change it invalidates what the change affects (library lists,
// status, track list), so that the rest of the app follows.
//
// A library's kind is compared in its normalised form, as everywhere else:
// " Music_Video " is a music-video library here too.
//
// Owned by its QML card: asynchronous steps hold a QPointer and record
// nothing once the card has gone.

#include "core/widgets/keyed_row_model.h"
#include "core/providers/provider_container.h"
#include "features/management/domain/library_admin_models.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace moravine {

class LibraryManagementApi;

template <typename T>
class TracksAsyncValue;

class LibraryCatalogController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString nameText READ nameText WRITE setNameText NOTIFY changed)
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool librariesLoading READ librariesLoading NOTIFY changed)
    Q_PROPERTY(QString librariesError READ librariesError NOTIFY changed)
    Q_PROPERTY(QVariantList libraries READ libraries NOTIFY changed)
    // The libraries shown (none while the list failed), keyed by id and
    // changed in place on a reload: an opened entry stays open after a
    // folder is removed or added or a library renamed.
    Q_PROPERTY(moravine::KeyedRowModel *libraryModel READ libraryModel CONSTANT)
public:
    explicit LibraryCatalogController(QObject *parent = nullptr);
    ~LibraryCatalogController() override;

    QString nameText() const { return _nameText; }
    void setNameText(const QString &text);
    QString kind() const { return _kind; }
    // An unknown kind chooses "music".
    void setKind(const QString &kind);
    bool busy() const { return _busy; }
    QString errorText() const;
    bool librariesLoading() const;
    QString librariesError() const;
    // {id, name, title, tag, subtitle, isVideo, directories: [{id, path, missing}]}
    QVariantList libraries() const;
    KeyedRowModel *libraryModel() { return &_libraryModel; }

    Q_INVOKABLE void create();
    Q_INVOKABLE void rename(const QString &libraryId, const QString &name);
    Q_INVOKABLE void remove(const QString &libraryId);
    Q_INVOKABLE void removeDirectory(const QString &libraryId, double directoryId);
    Q_INVOKABLE void scanMusicVideos();
    // Fetches the roots, then asks for the picker (pickerRequested) or
    // records that there are none.
    Q_INVOKABLE void addDirectories(const QString &libraryId, const QString &libraryName);
    // The picker closed, however it closed.
    Q_INVOKABLE void pickerClosed();

Q_SIGNALS:
    void changed();
    void messageRequested(const QString &text);
    // roots: [{id, name}]
    void pickerRequested(const QString &libraryId, const QString &libraryName, const QVariantList &roots);

private:
    void _record(std::exception_ptr failure);
    void _recordText(const QString &text);
    static void _invalidateLibraries(bool withTracks);
    using Call = std::function<QCoro::Task<void>(LibraryManagementApi &)>;
    static QCoro::Task<void> _call(QPointer<LibraryCatalogController> self, bool busy, Call call,
                                   std::function<void()> done);
    static QCoro::Task<void> _createTask(QPointer<LibraryCatalogController> self, QString name, QString kind);
    static QCoro::Task<void> _renameTask(QPointer<LibraryCatalogController> self, QString id, QString name);
    static QCoro::Task<void> _removeTask(QPointer<LibraryCatalogController> self, QString id);
    static QCoro::Task<void> _removeDirectoryTask(QPointer<LibraryCatalogController> self, QString id, qint64 directoryId);
    static QCoro::Task<void> _scanVideosTask(QPointer<LibraryCatalogController> self);
    static QCoro::Task<void> _rootsTask(QPointer<LibraryCatalogController> self, QString id, QString name);

    ProviderSubscription _subscription;
    std::shared_ptr<TracksAsyncValue<QList<LibrarySummary>>> _holder;
    std::optional<QList<LibrarySummary>> _libraries;
    KeyedRowModel _libraryModel{QStringLiteral("id")};
    QString _nameText;
    QString _kind = QStringLiteral("music");
    bool _busy = false;
    std::exception_ptr _error;
    QString _errorText;  // a text error (set instead of _error)
};

}  // namespace moravine
