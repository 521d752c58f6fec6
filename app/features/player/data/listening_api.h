#pragma once
// Listening events to the server:
//   POST /api/v1/listening/events  {"events": [event objects, in order]}
// at most 50 events a call. Failures are thrown as ApiError.

#include "features/player/domain/listening_event.h"

#include "core/providers/provider.h"

#include <QCoroTask>
#include <QList>

#include <memory>

namespace moravine {

class HttpClient;

class ListeningApi {
public:
    static constexpr int maxBatch = 50;
    virtual ~ListeningApi() = default;
    virtual QCoro::Task<void> submitEvents(QList<ListeningEvent> events) = 0;
};

class HttpListeningApi : public ListeningApi {
public:
    static const QString path;

    explicit HttpListeningApi(std::shared_ptr<HttpClient> client);

    // No request for an empty list; PlayerArgumentError ("events", "Must be
    // at most 50.") for more than 50. The reply's body is not read.
    QCoro::Task<void> submitEvents(QList<ListeningEvent> events) override;

    static QByteArray requestBody(const QList<ListeningEvent> &events);

private:
    std::shared_ptr<HttpClient> _client;
};

// Over the shared HTTP client (watched).
extern const Provider<ListeningApi> listeningApiProvider;

}  // namespace moravine
