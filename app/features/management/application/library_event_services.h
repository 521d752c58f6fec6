#pragma once
// The server's library event stream and the two library refreshers, as the
// root view reaches them: all three exist only while observed (the root view
// observes them while a session exists), so signing out closes the stream.
//
// Until the administration tools are built, the stream delivers no events
// and the refreshers do nothing (each reports once that it is unbound).

#include "core/providers/provider.h"

#include <QObject>
#include <QString>
#include <QVariant>

namespace moravine {

struct LibraryEvent {
    QString name;  // such as "book_progress_updated" or "library.updated"
    QVariant data;
};

class LibraryEventStream : public QObject {
    Q_OBJECT
public:
    ~LibraryEventStream() override = default;

Q_SIGNALS:
    void eventReceived(const moravine::LibraryEvent &event);
};

// Refreshes library state (while an initial scan runs / after
// "library.updated" events).
class LibraryRefresher : public QObject {
    Q_OBJECT
public:
    ~LibraryRefresher() override = default;
};

extern const Provider<LibraryEventStream> libraryEventsProvider;
extern const Provider<LibraryRefresher> initialLibraryScanRefreshProvider;
extern const Provider<LibraryRefresher> libraryEventRefreshProvider;

}  // namespace moravine
