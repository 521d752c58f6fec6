#pragma once
// PlainTextToolTips: the engine's one shared tool tip shows its text as
// plain text.
//
// Every `ToolTip.text` in one engine is drawn by a single shared tool tip
// whose label, as the stock styles make it, guesses the text's format. Tool
// tips show titles and names from the server and from files, so a text that
// looks like markup would be laid out as rich text (and could even fetch an
// image). Placed once under a window (`PlainTextToolTips {}`), this makes
// the shared label plain text: at once if the tool tip exists, else the
// moment the engine makes it (when a tool tip is first asked for, before it
// shows). It does not make the tool tip itself: that would load the stock
// controls and their style on the way to the first frame of every page,
// also of pages without a tool tip.

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;

namespace moravine {

class PlainTextToolTips : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
public:
    explicit PlainTextToolTips(QObject *parent = nullptr) : QObject(parent) {}

    // For the engine: the shared tool tip is plain text from now on (once
    // per engine; later calls do nothing).
    static void install(QQmlEngine &engine);

    void classBegin() override {}
    void componentComplete() override;
};

}  // namespace moravine
