#pragma once
// The playback-progress and listening endpoints of the fake Moravine server:
//
//   GET    /api/v1/me/playback-progress  the stored point with "updated_at"
//                                        (ISO-8601, set by the server at each
//                                        PUT); {} when none is stored
//   PUT    /api/v1/me/playback-progress  {"track_id", "position_ms",
//                                        "queue_track_ids", "current_index"};
//                                        400 without a track id or position,
//                                        413 when the queue holds more ids
//                                        than maxQueueTrackIds (when set)
//   DELETE /api/v1/me/playback-progress  forgets the point
//   POST   /api/v1/listening/events      {"events": [...]}: at most 50 (400
//                                        otherwise), each needs an event_id
//                                        and a track_id; an event id already
//                                        received is not stored again;
//                                        answers {"accepted": n}
//
// With a sign-in backend (fake_auth_routes.h) every call needs a valid
// bearer token (401 otherwise) and each user has a point and events of
// their own; without one everything is shared under the empty user id.
//
//   auto playback = registerPlaybackRoutes(server);
//   ...
//   QCOMPARE(playback->events.value(QString()).size(), 120);

#include "support/fake_auth_routes.h"
#include "support/fake_moravine_server.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

namespace moravine::test {

class FakePlaybackBackend {
public:
    // User id -> stored point, as the PUT sent it.
    QHash<QString, QJsonObject> progress;
    // User id -> when the point was stored (answered as "updated_at").
    QHash<QString, QDateTime> progressUpdatedAt;
    // User id -> events in the order they were received.
    QHash<QString, QList<QJsonObject>> events;
    // Number of queue ids above which a PUT is refused with 413 (0: no limit).
    int maxQueueTrackIds = 0;
    int progressPuts = 0;
    // Sizes of the accepted event batches, in order.
    QList<int> eventBatchSizes;
};

std::shared_ptr<FakePlaybackBackend> registerPlaybackRoutes(FakeMoravineServer &server,
                                                            std::shared_ptr<FakeAuthBackend> auth = nullptr,
                                                            std::shared_ptr<FakePlaybackBackend> backend = nullptr);

// The demo server's routes: one shared point and event list.
void registerPlaybackDemoRoutes(FakeMoravineServer &server);

}  // namespace moravine::test
