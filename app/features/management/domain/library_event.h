#pragma once
// One event of the server's library event stream, and the stream as the app
// holds it: an object that announces each event while it lives.
//
// The server sends "library.updated" (with an optional "reason", such as
// "download") when its library changed, and "book_progress_updated" when an
// audiobook's listening progress changed elsewhere.

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace moravine {

inline constexpr QLatin1StringView kLibraryUpdatedEvent{"library.updated"};
inline constexpr QLatin1StringView kBookProgressUpdatedEvent{"book_progress_updated"};

struct LibraryEvent {
    QString name;
    QVariantMap data;  // the event's JSON object; empty without a usable one

    friend bool operator==(const LibraryEvent &, const LibraryEvent &) = default;
};

// The events of one connection to the server (reconnected as needed). The
// connection lives as long as this object: destroying it cancels the open
// request and any further attempt.
class LibraryEventStream : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~LibraryEventStream() override = default;

Q_SIGNALS:
    void eventReceived(const moravine::LibraryEvent &event);
};

}  // namespace moravine

Q_DECLARE_METATYPE(moravine::LibraryEvent)
