#pragma once
// How a back request of the app's root navigation reaches the folder page
// that is showing. Two process-wide values:
//
//   FoldersBack.canHandleBack   true while the visible folder page has a
//                               library open and would step up one level
//   FoldersBack.requestBack()   one back request (the counter grows by one)
//   FoldersBack.requestRoot()   the folder tab chosen again: back to the
//                               list of libraries, whatever level is shown
//
// The root navigation reads canHandleBack and calls requestBack(); the music
// folder page (and the audiobook one in audiobook mode) sets canHandleBack
// and steps back on every request.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace moravine {

class FoldersBackRequests : public QObject {
    Q_OBJECT
public:
    static FoldersBackRequests &instance();

    bool canHandleBack() const { return _canHandleBack; }
    void setCanHandleBack(bool value);
    int requests() const { return _requests; }
    void requestBack();
    void requestRoot();

Q_SIGNALS:
    void canHandleBackChanged();
    void requestsChanged();
    void rootRequested();

private:
    bool _canHandleBack = false;
    int _requests = 0;
};

// The same two values for QML (one view per engine, all on the one instance).
class FoldersBackView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(FoldersBack)
    QML_SINGLETON
    Q_PROPERTY(bool canHandleBack READ canHandleBack NOTIFY canHandleBackChanged)
    Q_PROPERTY(int requests READ requests NOTIFY requestsChanged)
public:
    explicit FoldersBackView(QObject *parent = nullptr);
    bool canHandleBack() const { return FoldersBackRequests::instance().canHandleBack(); }
    int requests() const { return FoldersBackRequests::instance().requests(); }
    Q_INVOKABLE void requestBack() { FoldersBackRequests::instance().requestBack(); }
    Q_INVOKABLE void requestRoot() { FoldersBackRequests::instance().requestRoot(); }

Q_SIGNALS:
    void canHandleBackChanged();
    void requestsChanged();
};

}  // namespace moravine
