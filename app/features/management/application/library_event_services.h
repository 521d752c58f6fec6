#pragma once
// The server's library event stream and the two library refreshers, as the
// root view reaches them: all three exist only while observed (the root view
// observes them while a session exists), so signing out closes the stream.
//
// - libraryEventsProvider: the event stream of the active server; empty
//   (no connection) while no server is configured. Rebuilt, and the
//   connection replaced, whenever the server configuration changes.
// - libraryEventRefreshProvider: 750 ms after the last "library.updated" of
//   a burst, reloads the library state: the scanner's status, the watcher
//   and the collections' track lists, and the paged track list too unless
//   the last event's reason was "download".
// - initialLibraryScanRefreshProvider: reads the scanner's status, polls it
//   every second while the server scans, and reloads the track lists once
//   the server reports a finished scan.

#include "core/providers/provider.h"
#include "features/management/domain/library_event.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <exception>
#include <optional>

namespace moravine {

// A refresher's state: running until its work is done (or failed).
class LibraryRefresher : public QObject {
    Q_OBJECT
public:
    enum class Status { running, done, failed };
    ~LibraryRefresher() override = default;

    Status status() const { return _status; }
    std::exception_ptr error() const { return _error; }

    // Ends the work (with the failure that ended it).
    void settle(std::exception_ptr error = nullptr);

Q_SIGNALS:
    void settled();

private:
    Status _status = Status::running;
    std::exception_ptr _error;
};

// The debounced refresh after library events.
class LibraryEventRefresher final : public LibraryRefresher {
    Q_OBJECT
public:
    explicit LibraryEventRefresher(std::chrono::milliseconds delay);

    // Handles one event of the stream.
    void onEvent(const LibraryEvent &event);
    bool hasPendingRefresh() const { return _timer.isActive(); }

    // The two refresh actions (also run by the timer).
    static void refreshLibrarySummaries();
    static void refreshVisibleLibrary();

private:
    QTimer _timer;
    bool _reloadTracks = true;
};

extern const Provider<LibraryEventStream> libraryEventsProvider;
extern const Provider<LibraryRefresher> initialLibraryScanRefreshProvider;
// The debounce delay of the library event refresh (750 ms).
extern const Provider<std::chrono::milliseconds> libraryEventRefreshDelayProvider;
extern const Provider<LibraryRefresher> libraryEventRefreshProvider;

}  // namespace moravine
