#pragma once
// LibrarySectionSource: whether the library page's albums, artists or
// playlists section can show its view yet. Albums and artists follow the
// selected library's whole track list, the playlists their preview tracks
// (the first track of each playlist); the other sections load nothing here
// and always read "data".
//
// "loading" until the source has answered, "error" when it failed, "data"
// once it holds tracks. A result already shown (tracks or a failure) stays
// while the source loads again after Retry or after something else asked for
// it afresh; choosing another library shows the loading state.

#include "core/providers/provider_container.h"
#include "library/application/tracks_async_value.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace moravine {

class LibrarySectionSource : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString section READ section WRITE setSection NOTIFY sectionChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
public:
    explicit LibrarySectionSource(QObject *parent = nullptr);

    QString section() const { return _section; }
    void setSection(const QString &section);
    QString status() const { return _status; }

    // The source loads again; a failure stays on screen until it has ended.
    Q_INVOKABLE void retry();

Q_SIGNALS:
    void sectionChanged();
    void statusChanged();

private:
    void _follow();
    void _update();
    QString _libraryId() const;

    QString _section;
    QString _status = QStringLiteral("loading");
    // What stays on screen while the source loads again ("" for nothing).
    QString _kept;
    // The last result shown (tracks or a failure), and for which library.
    bool _hadResult = false;
    QString _resultLibraryId;
    TracksAsyncNotifier *_value = nullptr;
    std::shared_ptr<void> _holder;
    std::function<bool()> _hasValue;
    QMetaObject::Connection _valueConnection;
    ProviderSubscription _subscription;
};

}  // namespace moravine
