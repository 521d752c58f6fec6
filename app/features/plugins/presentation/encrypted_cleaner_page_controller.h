#pragma once
// EncryptedCleanerPageController: the encrypted-file cleaner
// (/plugins/encrypted-cleaner). The server scans one music library or all
// of them for tracks that cannot be played; the safely deletable ones are
// ticked; a prune (after the page's confirmation) removes the ticked ones,
// with or without their files. The result is rebuilt from the ids the
// server reports as pruned: tracks it kept (playable, or undecided) stay
// listed and ticked.
//
// Owned by its QML page: asynchronous steps hold a QPointer and stop when
// the page has gone.

#include "core/providers/provider_container.h"
#include "features/plugins/domain/library_cleanup_models.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

class EncryptedCleanerPageController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList libraries READ libraries NOTIFY librariesChanged)
    Q_PROPERTY(QString libraryId READ libraryId WRITE setLibraryId NOTIFY changed)
    Q_PROPERTY(bool scanning READ scanning NOTIFY changed)
    Q_PROPERTY(bool pruning READ pruning NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString resultMessage READ resultMessage NOTIFY changed)
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY changed)
    Q_PROPERTY(QVariantList tracks READ tracks NOTIFY changed)
    Q_PROPERTY(QString summaryTitle READ summaryTitle NOTIFY changed)
    Q_PROPERTY(QString summaryLine READ summaryLine NOTIFY changed)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY changed)
    Q_PROPERTY(bool allSelected READ allSelected NOTIFY changed)
    Q_PROPERTY(bool deleteFiles READ deleteFiles WRITE setDeleteFiles NOTIFY changed)
    // The open confirmation's text: for the ids taken when it opened.
    Q_PROPERTY(QString confirmText READ confirmText NOTIFY changed)
public:
    explicit EncryptedCleanerPageController(QObject *parent = nullptr);

    // "All music libraries" (id "") and the music libraries.
    QVariantList libraries() const;
    QString libraryId() const { return _libraryId; }
    void setLibraryId(const QString &id);
    bool scanning() const { return _scanning; }
    bool pruning() const { return _pruning; }
    bool busy() const { return _scanning || _pruning; }
    QString errorText() const { return _errorText; }
    QString resultMessage() const { return _resultMessage; }
    bool hasResult() const { return _result.has_value(); }
    QVariantList tracks() const;
    QString summaryTitle() const;
    QString summaryLine() const;
    int selectedCount() const { return int(_selected.size()); }
    bool allSelected() const { return _result && _selected.size() == _result->tracks.size(); }
    bool deleteFiles() const { return _deleteFiles; }
    void setDeleteFiles(bool value);
    // The confirmation's text for the ids taken by askPrune().
    QString confirmText() const;
    // The ids the open confirmation is about.
    const QStringList &pendingIds() const { return _pendingIds; }
    const std::optional<EncryptedTrackScanResult> &result() const { return _result; }
    const QStringList &selectedIds() const { return _selected; }

    Q_INVOKABLE void scan();
    Q_INVOKABLE void toggleTrack(const QString &id);
    Q_INVOKABLE void toggleSelectAll();
    Q_INVOKABLE void selectConfirmed();
    // The confirmation opens: takes the ticked ids and the delete choice as
    // they are now; false (nothing to ask) when none is ticked. A scan that
    // ends while the dialog is open changes the ticks, not what is pruned.
    Q_INVOKABLE bool askPrune();
    // The answer yes: prunes the ids taken when the confirmation opened.
    Q_INVOKABLE void prune();

    static QString scanBreakdown(const EncryptedTrackScanResult &result);
    static QString statusLine(const EncryptedTrack &track);
    static QString formatBadge(const EncryptedTrack &track);
    // Text and background colours (ARGB) of a format's badge.
    static std::pair<quint32, quint32> formatTone(const QString &detectedFormat);
    static QString pruneMessage(const EncryptedTrackPruneResult &result, bool deleteFiles);

Q_SIGNALS:
    void changed();
    void librariesChanged();

private:
    void _followLibraries();
    void _selectSafelyDeletable();
    static QCoro::Task<void> _scanTask(QPointer<EncryptedCleanerPageController> self, QString libraryId);
    static QCoro::Task<void> _pruneTask(QPointer<EncryptedCleanerPageController> self, QStringList ids, bool deleteFiles);

    QString _libraryId;
    bool _scanning = false;
    bool _pruning = false;
    QString _errorText;
    QString _resultMessage;
    std::optional<EncryptedTrackScanResult> _result;
    QStringList _selected;  // in the order they were ticked
    QStringList _pendingIds;  // taken when the confirmation opened
    bool _pendingDeleteFiles = true;
    bool _deleteFiles = true;
    ProviderSubscription _librariesSubscription;
    QMetaObject::Connection _librariesConnection;
};

}  // namespace moravine
