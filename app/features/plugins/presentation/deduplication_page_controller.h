#pragma once
// DeduplicationPageController: the duplicate finder (/plugins/deduplicate).
// The administrator picks what to keep, lets the server scan, reviews the
// groups and hides the duplicates, all ticked after a scan, or one by one.
// After a hide the result is rebuilt without exactly the ids that were
// sent (whatever count the server answers), and the track and library
// lists are marked stale.
//
// Owned by its QML page: asynchronous steps hold a QPointer and stop when
// the page has gone.

#include "features/plugins/domain/library_cleanup_models.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

class DeduplicationPageController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString strategy READ strategy WRITE setStrategy NOTIFY changed)
    Q_PROPERTY(QVariantList strategies READ strategies CONSTANT)
    Q_PROPERTY(bool scanning READ scanning NOTIFY changed)
    Q_PROPERTY(bool hiding READ hiding NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY changed)
    Q_PROPERTY(int totalGroups READ totalGroups NOTIFY changed)
    Q_PROPERTY(int totalDuplicateTracks READ totalDuplicateTracks NOTIFY changed)
    Q_PROPERTY(QVariantList groups READ groups NOTIFY changed)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY changed)
    Q_PROPERTY(bool allSelected READ allSelected NOTIFY changed)
public:
    explicit DeduplicationPageController(QObject *parent = nullptr);

    QString strategy() const { return _strategy; }
    void setStrategy(const QString &strategy);
    QVariantList strategies() const;
    bool scanning() const { return _scanning; }
    bool hiding() const { return _hiding; }
    QString errorText() const { return _errorText; }
    bool hasResult() const { return _result.has_value(); }
    int totalGroups() const { return _result ? int(_result->totalGroups) : 0; }
    int totalDuplicateTracks() const { return _result ? int(_result->totalDuplicateTracks) : 0; }
    QVariantList groups() const;
    int selectedCount() const { return int(_selected.size()); }
    // The button reads "Deselect all" when as many ids are ticked as the result counts.
    bool allSelected() const { return _result && _selected.size() == _result->totalDuplicateTracks; }
    const std::optional<DuplicateScanResult> &result() const { return _result; }
    QStringList selectedIds() const;

    Q_INVOKABLE void scan();
    Q_INVOKABLE void hideSelected();
    Q_INVOKABLE void hide(const QStringList &ids);
    Q_INVOKABLE void toggleTrack(const QString &id);
    Q_INVOKABLE void toggleSelectAll();

    // "FLAC · 44.1 kHz · 30.0 MB · 4:05" (the parts that are known).
    static QString formatTrackDetails(const Track &track);

Q_SIGNALS:
    void changed();
    void messageRequested(const QString &text);

private:
    QStringList _allDuplicateIds() const;
    static QCoro::Task<void> _scanTask(QPointer<DeduplicationPageController> self, QString strategy);
    static QCoro::Task<void> _hideTask(QPointer<DeduplicationPageController> self, QStringList ids);

    QString _strategy = QStringLiteral("max_size");
    bool _scanning = false;
    bool _hiding = false;
    QString _errorText;
    std::optional<DuplicateScanResult> _result;
    QSet<QString> _selected;
};

}  // namespace moravine
