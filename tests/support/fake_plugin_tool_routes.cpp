/*
 * Serves download jobs and library clean-up from lists that a test fills and inspects through the
 * returned backend. Each route goes through `with`, which locks a weak pointer and hands the
 * handler a reference to the backend for the length of the call. The caller must therefore keep
 * the returned pointer for as long as requests are expected. Creating, cancelling and deleting
 * jobs, hiding duplicates and pruning change the backend, so later replies and the test see the
 * result.
 */
#include "support/fake_plugin_tool_routes.h"

namespace moravine::test {

namespace {

QJsonArray arrayOf(const QList<QJsonObject> &items) {
    QJsonArray array;
    for (const QJsonObject &item : items) array.append(item);
    return array;
}

}  // namespace

std::shared_ptr<FakePluginToolsBackend> registerPluginToolRoutes(FakeMoravineServer &server) {
    auto backend = std::make_shared<FakePluginToolsBackend>();
    std::weak_ptr<FakePluginToolsBackend> weak = backend;
    // The handlers hold only a weak pointer, so they do not keep the backend alive: once the
    // caller drops the last shared pointer, these routes answer 500 "gone". The locked pointer `b`
    // lives until the handler returns, which keeps the reference passed to it valid.
    const auto with = [weak](auto handler) {
        return [weak, handler](const RecordedRequest &request) {
            auto b = weak.lock();
            if (!b) return HttpResponse::error(500, QStringLiteral("gone"));
            return handler(*b, request);
        };
    };
    server.route("GET", QStringLiteral("/api/v1/download/providers"), with([](FakePluginToolsBackend &b, const RecordedRequest &) {
        return HttpResponse::json(QJsonObject{{"providers", b.providers}});
    }));
    server.route("GET", QStringLiteral("/api/v1/download/search"), with([](FakePluginToolsBackend &b, const RecordedRequest &) {
        return HttpResponse::json(QJsonObject{{"tracks", b.hits}});
    }));
    server.route("GET", QStringLiteral("/api/v1/download/jobs"), with([](FakePluginToolsBackend &b, const RecordedRequest &) {
        return HttpResponse::json(QJsonObject{{"jobs", arrayOf(b.jobs)}});
    }));
    server.route("POST", QStringLiteral("/api/v1/download/jobs"), with([](FakePluginToolsBackend &b, const RecordedRequest &request) {
        const QJsonObject body = request.jsonObject();
        const QJsonObject track = body.value("track").toObject();
        // Checked before the append, so a refused request neither adds a job nor uses up a number.
        if (track.value("id").toString().isEmpty()) return HttpResponse::error(400, QStringLiteral("track required"));
        // Ids run "job 1", "job 2" and are not reused after a delete, as `nextJob` only goes up.
        // The space means a client must percent-encode the id in the cancel and delete paths. Of
        // the track only the title is kept, and a "quality" or "plugin_id" that was not sent is
        // left out of the job.
        b.jobs.append(QJsonObject{{"id", QStringLiteral("job %1").arg(b.nextJob++)},
                                  {"status", "queued"},
                                  {"track", QJsonObject{{"title", track.value("title")}}},
                                  {"quality", body.value("quality")},
                                  {"plugin_id", body.value("plugin_id")}});
        return HttpResponse::json(QJsonObject{{"ok", true}}, 201);
    }));
    server.route("POST", QStringLiteral("/api/v1/download/jobs/:id/cancel"), with([](FakePluginToolsBackend &b, const RecordedRequest &request) {
        // Iterates by reference so that the new status lands in the stored job and shows in the
        // next job list. The job stays in the list, and its current status is not checked, so
        // cancelling twice gets 204 both times.
        for (QJsonObject &job : b.jobs)
            if (job.value("id").toString() == request.param("id")) {
                job.insert("status", "cancelled");
                return HttpResponse::empty(204);
            }
        return HttpResponse::error(404, QStringLiteral("no such job"));
    }));
    server.route("DELETE", QStringLiteral("/api/v1/download/jobs/:id"), with([](FakePluginToolsBackend &b, const RecordedRequest &request) {
        const qsizetype before = b.jobs.size();
        b.jobs.removeIf([&](const QJsonObject &job) { return job.value("id").toString() == request.param("id"); });
        // The size from before the removal tells whether an id matched; an unchanged size means
        // there was no such job.
        return b.jobs.size() < before ? HttpResponse::empty(204) : HttpResponse::error(404, QStringLiteral("no such job"));
    }));
    server.route("GET", QStringLiteral("/api/v1/tracks/duplicates"), with([](FakePluginToolsBackend &b, const RecordedRequest &request) {
        // Sums the "duplicate_tracks" lists, not the groups: two groups with lists of 2 and 3 give
        // total_groups 2 and total_duplicate_tracks 5. The strategy is echoed back and does not
        // filter the groups.
        qint64 tracks = 0;
        for (const QJsonObject &group : b.duplicateGroups) tracks += group.value("duplicate_tracks").toArray().size();
        return HttpResponse::json(QJsonObject{{"strategy", request.queryValue("strategy")},
                                              {"total_groups", qint64(b.duplicateGroups.size())},
                                              {"total_duplicate_tracks", tracks},
                                              {"groups", arrayOf(b.duplicateGroups)}});
    }));
    server.route("POST", QStringLiteral("/api/v1/tracks/duplicates/hide"), with([](FakePluginToolsBackend &b, const RecordedRequest &request) {
        int count = 0;
        for (const QJsonValue &id : request.jsonObject().value("track_ids").toArray()) {
            b.hidden << id.toString();
            ++count;
        }
        return HttpResponse::json(QJsonObject{{"hidden_count", count}});
    }));
    server.route("GET", QStringLiteral("/api/v1/tracks/encrypted"), with([](FakePluginToolsBackend &b, const RecordedRequest &) {
        qint64 size = 0;
        // A track without "size_bytes" adds 0.
        for (const QJsonObject &track : b.encrypted) size += qint64(track.value("size_bytes").toDouble());
        return HttpResponse::json(QJsonObject{{"total_count", qint64(b.encrypted.size())},
                                              {"total_size_bytes", size},
                                              {"tracks", arrayOf(b.encrypted)}});
    }));
    // Sorts each requested id by the "probe_verified" of its track. With a "decodable", b
    // "unknown" and c holding another value or none, the reply has a in skipped_ids, b in
    // unconfirmed_ids and c in pruned_ids, and only c leaves `encrypted`. An id that matches no
    // track appears in none of the lists, which also holds for a second mention of c.
    server.route("POST", QStringLiteral("/api/v1/tracks/encrypted/prune"), with([](FakePluginToolsBackend &b, const RecordedRequest &request) {
        const QJsonObject body = request.jsonObject();
        QJsonArray pruned, skipped, unconfirmed;
        for (const QJsonValue &value : body.value("track_ids").toArray()) {
            const QString id = value.toString();
            for (qsizetype i = 0; i < b.encrypted.size(); ++i) {
                if (b.encrypted.at(i).value("id").toString() != id) continue;
                const QString probe = b.encrypted.at(i).value("probe_verified").toString();
                if (probe == u"decodable") {
                    skipped.append(id);
                } else if (probe == u"unknown") {
                    unconfirmed.append(id);
                } else {
                    pruned.append(id);
                    b.encrypted.removeAt(i);
                }
                // Leaves the index loop right after a match, so `i` is not used again once
                // removeAt has shifted the later tracks down.
                break;
            }
        }
        // Changes only the reported file count; the tracks are removed from the list either way. A
        // missing flag reads as false.
        const bool files = body.value("delete_physical_files").toBool();
        return HttpResponse::json(QJsonObject{{"pruned_count", pruned.size()},
                                              {"deleted_files_count", files ? pruned.size() : 0},
                                              {"pruned_ids", pruned},
                                              {"skipped_ids", skipped},
                                              {"unconfirmed_ids", unconfirmed}});
    }));
    return backend;
}

}  // namespace moravine::test
