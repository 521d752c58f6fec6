#include "core/widgets/plain_text_tool_tips.h"

#include <QDynamicPropertyChangeEvent>
#include <QEvent>
#include <QQmlEngine>
#include <QVariant>

namespace moravine {

namespace {

// Where Qt Quick Controls keeps an engine's shared tool tip: a dynamic
// property of the engine, set once the tool tip is made (the name changed
// after Qt 6.4; both are watched).
constexpr const char *kSharedToolTipNames[] = {"_q_QQuickToolTip", "_q_shared_QQuickToolTip"};
// The watch's name among the engine's children (one per engine).
constexpr const char *kWatchName = "plain-text-tool-tips";

bool isSharedToolTipName(const QByteArray &name) {
    for (const char *known : kSharedToolTipNames)
        if (name == known) return true;
    return false;
}

// The tool tip's label shows its text as it stands (Text.PlainText).
void makePlain(QObject *toolTip) {
    if (!toolTip || !toolTip->inherits("QQuickToolTip")) return;
    auto *label = toolTip->property("contentItem").value<QObject *>();
    if (label && label->property("textFormat").isValid()) label->setProperty("textFormat", 0);
}

// Lives on the engine; sees the dynamic property that stores the shared
// tool tip being set (sent to the engine at once, before the tool tip opens).
class SharedToolTipWatch : public QObject {
public:
    explicit SharedToolTipWatch(QQmlEngine &engine) : QObject(&engine) {
        setObjectName(QLatin1String(kWatchName));
        for (const char *name : kSharedToolTipNames) makePlain(engine.property(name).value<QObject *>());
        engine.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::DynamicPropertyChange) {
            const QByteArray name = static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName();
            if (isSharedToolTipName(name)) makePlain(watched->property(name.constData()).value<QObject *>());
        }
        return false;
    }
};

}  // namespace

void PlainTextToolTips::install(QQmlEngine &engine) {
    if (engine.findChild<QObject *>(QLatin1String(kWatchName), Qt::FindDirectChildrenOnly)) return;
    new SharedToolTipWatch(engine);
}

void PlainTextToolTips::componentComplete() {
    if (QQmlEngine *engine = qmlEngine(this)) install(*engine);
}

}  // namespace moravine
