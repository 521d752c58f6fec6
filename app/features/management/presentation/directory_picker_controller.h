#pragma once
// DirectoryPickerController: the dialog that assigns server directories to
// one library. The authorised roots are shown as a tree whose levels are
// fetched when first expanded; the administrator adds one directory (or a
// whole root) at once, or ticks several at any depth and adds them in one
// batch. Directories that already belong to a library are shown occupied
// and cannot be chosen; a root can be chosen only once its own listing is
// known.
//
// The tree is handed to QML flattened: `rows` lists the visible rows in
// order, each a node or a line under an expanded node (progress, "no
// subdirectories"), each with a stable key. `rowModel` holds the same rows
// and changes them in place at every change (a tick, an expansion, a
// level that loaded), so the view keeps its scroll position and the row
// the user is on.
//
// Owned by its QML dialog, and kept from one opening to the next: every
// opening is a session of its own. A load or an add that ends after the
// dialog closed (dismissed()) or was opened again changes nothing and
// reports nothing.

#include "core/widgets/keyed_row_model.h"
#include "features/management/domain/library_admin_models.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <exception>

#include <qcoro/qcorotask.h>

namespace moravine {

class DirectoryPickerController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString libraryId READ libraryId NOTIFY changed)
    Q_PROPERTY(QString libraryName READ libraryName NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(moravine::KeyedRowModel *rowModel READ rowModel CONSTANT)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY changed)
    Q_PROPERTY(bool adding READ adding NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
public:
    explicit DirectoryPickerController(QObject *parent = nullptr);

    // Opens on a library and the roots ([{id, name}], in order).
    Q_INVOKABLE void open(const QString &libraryId, const QString &libraryName, const QVariantList &roots);
    void open(const QString &libraryId, const QString &libraryName, const QList<LibraryRoot> &roots);
    // The dialog has closed, however: what is still under way is dropped.
    Q_INVOKABLE void dismissed();

    QString libraryId() const { return _libraryId; }
    QString libraryName() const { return _libraryName; }
    QVariantList rows() const;
    KeyedRowModel *rowModel() { return &_rowModel; }
    int selectedCount() const { return int(_selected.size()); }
    bool adding() const { return _adding; }
    QString errorText() const;

    // The key of a node: root id, U+0000, path ("" for the root).
    static QString keyOf(const QString &rootId, const QString &path);
    static LibraryDirectorySelection selectionOf(const QString &key);

    Q_INVOKABLE void toggle(const QString &key);
    Q_INVOKABLE void toggleSelection(const QString &key);
    Q_INVOKABLE void assign(const QString &key);
    Q_INVOKABLE void assignSelected();
    Q_INVOKABLE void clearSelection();

Q_SIGNALS:
    void changed();
    void messageRequested(const QString &text);
    // Close the dialog (true: something was added).
    void closeRequested(bool added);

private:
    struct Node {
        QString rootId;
        QString path;
        int depth = 0;
        bool isRoot = false;
        bool expandable = false;
        QString label;
        bool occupied = false;
        std::optional<QString> libraryName;
    };
    void _appendRows(QVariantList &rows, const Node &node) const;
    bool _chooseable(const Node &node, const QString &key) const;
    void _load(const QString &key);
    // The opening a step was started in is still the current one.
    static bool _current(const QPointer<DirectoryPickerController> &self, quint64 session);
    static QCoro::Task<void> _loadTask(QPointer<DirectoryPickerController> self, quint64 session, QString key);
    static QCoro::Task<void> _assignTask(QPointer<DirectoryPickerController> self, quint64 session, QString libraryId,
                                         LibraryDirectorySelection selection);
    static QCoro::Task<void> _assignSelectedTask(QPointer<DirectoryPickerController> self, quint64 session,
                                                 QString libraryId, QList<LibraryDirectorySelection> selections);

    QString _libraryId;
    QString _libraryName;
    QList<LibraryRoot> _roots;
    QHash<QString, LibraryRootBrowse> _listings;
    QSet<QString> _expanded;
    QSet<QString> _loading;
    QStringList _selected;  // in the order ticked
    std::exception_ptr _error;
    bool _adding = false;
    quint64 _session = 0;  // one per opening; closing ends it
    KeyedRowModel _rowModel;
};

}  // namespace moravine
