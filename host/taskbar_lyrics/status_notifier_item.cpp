/*
 * Shows a tray icon with a label and a menu to the desktop over D-Bus. StatusNotifierItem holds
 * the data; one adaptor offers the item and another the menu, both reading that data on demand.
 * Setters store their value and signal it only once published, so what was set before publish() is
 * simply what a host reads first. A changed action raises _revision and makes hosts fetch the menu
 * again. A click on an entry comes back through deliver() to its QAction.
 */
#include "taskbar_lyrics/status_notifier_item.h"

#include <QAction>
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>

namespace moravine {

const QString StatusNotifierItem::watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString StatusNotifierItem::objectPath = QStringLiteral("/StatusNotifierItem");
const QString StatusNotifierItem::menuPath = QStringLiteral("/MenuBar");

namespace {

const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
// A watcher that does not answer within this keeps the tray on Qt's icon.
constexpr int kWatcherTimeoutMs = 1000;

// The menu's entry ids: 0 is the root, an action is its index plus one.
constexpr int kRootId = 0;

// A dbusmenu label reads "_" as the mark of the access key.
QString menuLabel(const QString &text) {
    QString label = text;
    // Doubled, the character is shown as itself: "a_b" is sent as "a__b".
    label.replace(QLatin1Char('_'), QStringLiteral("__"));
    return label;
}

}  // namespace

// org.kde.StatusNotifierItem on the item's object.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(QList<moravine::sni::IconPixmap> IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ emptyName)
    Q_PROPERTY(QList<moravine::sni::IconPixmap> OverlayIconPixmap READ noPixmap)
    Q_PROPERTY(QString AttentionIconName READ emptyName)
    Q_PROPERTY(QList<moravine::sni::IconPixmap> AttentionIconPixmap READ noPixmap)
    Q_PROPERTY(QString AttentionMovieName READ emptyName)
    Q_PROPERTY(moravine::sni::ToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(QString XAyatanaLabel READ label)
    Q_PROPERTY(QString XAyatanaLabelGuide READ labelGuide)
    Q_PROPERTY(uint XAyatanaOrderingIndex READ orderingIndex)

public:
    explicit StatusNotifierItemAdaptor(QObject *object, StatusNotifierItem *item)
        : QDBusAbstractAdaptor(object), _item(item) {
        // The signals sent from here are emitted on the adaptor directly, so none has to be
        // relayed from the parent object.
        setAutoRelaySignals(false);
    }

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return _item->_id; }
    QString title() const { return _item->_title; }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    // No theme name is offered; the picture travels as pixels in IconPixmap.
    QString iconName() const { return {}; }
    sni::IconPixmaps iconPixmap() const { return _item->_icon; }
    QString emptyName() const { return {}; }
    sni::IconPixmaps noPixmap() const { return {}; }
    sni::ToolTip toolTip() const { return _item->_toolTip; }
    // Tells the host to send a click to Activate rather than open the menu for it.
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const { return QDBusObjectPath(StatusNotifierItem::menuPath); }
    QString label() const { return _item->_label; }
    QString labelGuide() const { return _item->_guide; }
    uint orderingIndex() const { return 0; }

public Q_SLOTS:
    void Activate(int, int) { emit _item->activated(); }
    // Treated like the main click; the position is dropped in both.
    void SecondaryActivate(int, int) { emit _item->activated(); }
    void ContextMenu(int x, int y) { emit _item->contextMenuRequested(x, y); }
    // Does nothing, but a host that sends wheel steps gets an answer instead of an unknown-method
    // error.
    void Scroll(int, const QString &) {}

Q_SIGNALS:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString &status);
    void XAyatanaNewLabel(const QString &label, const QString &guide);

private:
    StatusNotifierItem *_item;
};

// com.canonical.dbusmenu on the menu's object.
class DBusMenuAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    DBusMenuAdaptor(QObject *object, StatusNotifierItem *item) : QDBusAbstractAdaptor(object), _item(item) {
        setAutoRelaySignals(false);
    }

    uint version() const { return 3; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

    // The properties of entry `id`, only those named (all when none is).
    QVariantMap properties(int id, const QStringList &names) const {
        // Stays empty for an id without an action.
        QVariantMap all;
        if (id == kRootId) {
            all.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
        } else if (QAction *action = actionOf(id)) {
            // A separator gets its type and visibility but neither label nor enabled state.
            if (action->isSeparator()) {
                all.insert(QStringLiteral("type"), QStringLiteral("separator"));
            } else {
                all.insert(QStringLiteral("label"), menuLabel(action->text()));
                all.insert(QStringLiteral("enabled"), action->isEnabled());
            }
            all.insert(QStringLiteral("visible"), action->isVisible());
        }
        if (names.isEmpty()) return all;
        // Names the entry does not have are left out, not sent empty.
        QVariantMap asked;
        for (const QString &name : names)
            if (all.contains(name)) asked.insert(name, all.value(name));
        return asked;
    }

    QAction *actionOf(int id) const {
        // Id 3 is _actions[2]. The root (index -1), an id past the end and a null slot all give
        // null.
        const int index = id - 1;
        return index >= 0 && index < _item->_actions.size() ? _item->_actions[index].data() : nullptr;
    }

    bool known(int id) const { return id == kRootId || actionOf(id); }

    void emitLayoutUpdated() { emit LayoutUpdated(_item->_revision, kRootId); }

public Q_SLOTS:
    // On the bus the returned revision is the first output and `layout` the second. A depth of 0
    // asks for the parent alone; any other value gives the full flat menu. Null slots are skipped
    // but still counted, so the remaining entries keep their ids. An unknown parent yields a node
    // with no properties and no children.
    uint GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames,
                   moravine::sni::MenuLayout &layout) {
        layout = sni::MenuLayout{parentId, properties(parentId, propertyNames), {}};
        // The menu is flat: only the root has entries under it.
        if (parentId == kRootId && recursionDepth != 0)
            for (int i = 0; i < _item->_actions.size(); ++i)
                if (_item->_actions[i]) layout.children.append({i + 1, properties(i + 1, propertyNames), {}});
        return _item->_revision;
    }

    QList<moravine::sni::MenuItemProperties> GetGroupProperties(const QList<int> &ids,
                                                               const QStringList &propertyNames) {
        sni::MenuItemPropertiesList list;
        // An empty request means the whole menu: with three actions the loop asks for 0 to 3, the
        // root included. Ids that known() rejects are dropped without an error.
        QList<int> asked = ids;
        if (asked.isEmpty())
            for (int i = 0; i <= _item->_actions.size(); ++i) asked.append(i);
        for (const int id : asked)
            if (known(id)) list.append({id, properties(id, propertyNames)});
        return list;
    }

    QDBusVariant GetProperty(int id, const QString &name) {
        // D-Bus cannot carry an invalid variant, so a property that is not there is answered with
        // an empty string.
        return QDBusVariant(properties(id, {name}).value(name, QString()));
    }

    void Event(int id, const QString &eventId, const QDBusVariant &, uint) { deliver(id, eventId); }

    QList<int> EventGroup(const QList<moravine::sni::MenuEvent> &events) {
        // Collects the unknown ids for the reply; the other events are still delivered.
        QList<int> errors;
        for (const sni::MenuEvent &event : events) {
            if (!known(event.id)) errors.append(event.id);
            else deliver(event.id, event.eventId);
        }
        return errors;
    }

    // No refetch is needed before opening, as changes have already been announced through
    // LayoutUpdated.
    bool AboutToShow(int) { return false; }

    QList<int> AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors) {
        for (const int id : ids)
            if (!known(id)) idErrors.append(id);
        // The returned list would name menus that need a refetch; unknown ids go back in the
        // second output.
        return {};
    }

Q_SIGNALS:
    void ItemsPropertiesUpdated(const QList<moravine::sni::MenuItemProperties> &updated,
                                const QList<moravine::sni::MenuItemRemovedKeys> &removed);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    void deliver(int id, const QString &eventId) {
        if (eventId != QLatin1String("clicked")) return;
        QAction *action = actionOf(id);
        // Checked again here, because the host may be showing a layout fetched before the action
        // was disabled or went away.
        if (!action || action->isSeparator() || !action->isEnabled()) return;
        // After the host's call has had its answer: the action may remove
        // this very item.
        QMetaObject::invokeMethod(action, [action = QPointer<QAction>(action)] {
            if (action) action->trigger();
        }, Qt::QueuedConnection);
    }

    StatusNotifierItem *_item;
};

// True only if a watcher is on the bus and reports a host that displays items. Any failure on the
// way, a timeout included, counts as no.
bool StatusNotifierItem::watcherWithHost(const QDBusConnection &bus) {
    if (!bus.isConnected() || !bus.interface()) return false;
    // Asked first, so that Get does not go to a name without an owner, which could make the bus
    // launch a service for it.
    const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(watcherService);
    if (!registered.isValid() || !registered.value()) return false;
    QDBusMessage get = QDBusMessage::createMethodCall(watcherService, kWatcherPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << watcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    // Blocks the calling thread for up to a second.
    const QDBusMessage reply = QDBusConnection(bus).call(get, QDBus::Block, kWatcherTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    // Get wraps the value in a D-Bus variant, hence the two steps. A reply of another type ends up
    // as an invalid variant and so as false.
    return qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toBool();
}

StatusNotifierItem::StatusNotifierItem(QDBusConnection bus, QString id, QString title, QList<QAction *> menu)
    : _bus(std::move(bus)), _id(std::move(id)), _title(std::move(title)) {
    // Qt must know these types before adaptors that use them in properties and slots are exported.
    sni::registerTypes();
    static int counter = 0;
    // The counter keeps several items of one process apart: in process 4321 the names end in
    // -4321-1, then -4321-2.
    _service = QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    for (QAction *action : menu) {
        _actions.append(action);
        // Text, enabled state and visibility all report through changed(), so one connection per
        // action covers what the menu shows.
        connect(action, &QAction::changed, this, &StatusNotifierItem::menuChanged);
    }
    _itemAdaptor = new StatusNotifierItemAdaptor(this, this);
    // ExportAdaptors offers all adaptors of an object at its path. An object of its own keeps the
    // menu interface off the item's path. Each adaptor is a child of its object and is deleted
    // with it.
    _menuObject = std::make_unique<QObject>();
    _menuAdaptor = new DBusMenuAdaptor(_menuObject.get(), this);
}

StatusNotifierItem::~StatusNotifierItem() {
    if (!_published) return;
    _bus.unregisterObject(menuPath);
    _bus.unregisterObject(objectPath);
    _bus.unregisterService(_service);
}

bool StatusNotifierItem::publish() {
    if (_published) return true;
    // Both objects stand before the name is taken, and the name before the watcher hears of it, so
    // a host can read the item as soon as it learns of it. Each failure undoes the steps before
    // it, which leaves publish() free to be tried again. The paths are the same for all items, so
    // a second item on the same connection is turned down here.
    if (!_bus.registerObject(objectPath, this, QDBusConnection::ExportAdaptors)) return false;
    if (!_bus.registerObject(menuPath, _menuObject.get(), QDBusConnection::ExportAdaptors)) {
        _bus.unregisterObject(objectPath);
        return false;
    }
    if (!_bus.registerService(_service)) {
        _bus.unregisterObject(menuPath);
        _bus.unregisterObject(objectPath);
        return false;
    }
    _published = true;
    announce();
    return true;
}

void StatusNotifierItem::announce() {
    // Before publish() there is no name to hand over. Afterwards the call can be repeated, for
    // instance for a watcher that started later.
    if (!_published) return;
    QDBusMessage call = QDBusMessage::createMethodCall(watcherService, kWatcherPath, watcherService,
                                                       QStringLiteral("RegisterStatusNotifierItem"));
    call << _service;
    // The reply is not looked at, so publish() returning true does not mean that a watcher
    // accepted the item.
    _bus.asyncCall(call, kWatcherTimeoutMs);
}

void StatusNotifierItem::setIcon(const QImage &image) {
    // There is no comparison with the previous image, so each call on a published item signals and
    // makes the host read the pixels again.
    _icon = {sni::IconPixmap::fromImage(image)};
    if (_published) emit _itemAdaptor->NewIcon();
}

void StatusNotifierItem::setToolTip(const QString &title, const QString &description) {
    // Unchanged text sends no signal, which spares hosts a needless read.
    if (_toolTip.title == title && _toolTip.description == description) return;
    _toolTip.title = title;
    _toolTip.description = description;
    if (_published) emit _itemAdaptor->NewToolTip();
}

void StatusNotifierItem::setLabel(const QString &label, const QString &guide) {
    if (_label == label && _guide == guide) return;
    _label = label;
    _guide = guide;
    // This signal carries the new texts itself, so the host need not read the properties.
    if (_published) emit _itemAdaptor->XAyatanaNewLabel(_label, _guide);
}

QList<QAction *> StatusNotifierItem::menuActions() const {
    // Null slots are left out, so a position in this list need not match a menu id.
    QList<QAction *> actions;
    for (const auto &action : _actions)
        if (action) actions.append(action);
    return actions;
}

void StatusNotifierItem::menuChanged() {
    // Counts before publishing as well, so the first layout a host fetches may already have a
    // raised revision.
    ++_revision;
    // Even a changed label is announced as a new layout of the root, not as
    // ItemsPropertiesUpdated.
    if (_published) _menuAdaptor->emitLayoutUpdated();
}

}  // namespace moravine

#include "status_notifier_item.moc"
