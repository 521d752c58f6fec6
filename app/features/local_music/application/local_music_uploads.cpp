// LocalMusicController's uploads: one file at a time to the server, and the
// record of the uploaded paths in the local library store.

#include "features/local_music/application/local_music_controller.h"

#include "core/diagnostics/diag_log.h"
#include "core/network/api_error.h"
#include "core/network/http_client.h"
#include "core/network/http_client_provider.h"
#include "core/providers/provider_container.h"
#include "core/storage/preference_store.h"
#include "features/auth/application/auth_controller.h"
#include "library/application/tracks_providers.h"
#include "l10n/app_localizations.h"
#include "l10n/failure_text.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace moravine {

namespace {

QString localMusicUploadsCompactJson(const QJsonObject &value) { return QString::fromUtf8(QJsonDocument(value).toJson(QJsonDocument::Compact)); }

// What the listener reads when a step of an upload other than the send
// failed: the record of uploaded files not stored, or the catalogue's own
// words for anything else. The exception's own text (a file path, a system
// message in English) goes to the log only.
QString localMusicUploadsErrorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const PreferenceStoreError &e) {
        DiagLog::warn(QStringLiteral("local_music"), QStringLiteral("uploaded_paths_not_saved"), {}, DiagError(e));
        return AppLocalizations::of().text(QStringLiteral("localMusic.uploadedListNotSaved"));
    } catch (...) {
        DiagLog::warn(QStringLiteral("local_music"), QStringLiteral("upload_step_failed"), {}, DiagError(std::current_exception()));
        return FailureText::ofAny(std::current_exception());
    }
}

}  // namespace

QCoro::Task<bool> LocalMusicController::uploadTrack(Track track) {
    auto self = shared_from_this();
    if (!track.path || track.path->isEmpty()) co_return false;
    const QString path = *track.path;
    // Uploads run one at a time. The same file asked for again while it
    // uploads or waits is not sent twice: the repeated request waits its
    // turn and answers true when the earlier one has put the file on the
    // server (else it tries again).
    const bool repeated = self->_uploadsPending.value(path) > 0;
    self->_uploadsPending[path] += 1;
    auto turn = self->_uploads.run<bool>([self, track, repeated, path]() -> QCoro::Task<bool> {
        if (repeated && self->_state.uploadedFilePaths.contains(path) && !self->_lastUploadFailed.contains(path))
            return []() -> QCoro::Task<bool> { co_return true; }();
        return _upload(self, track);
    });
    bool uploaded = false;
    try {
        uploaded = co_await std::move(turn);
    } catch (...) {
        uploaded = false;
    }
    if (--self->_uploadsPending[path] <= 0) self->_uploadsPending.remove(path);
    co_return uploaded;
}

QCoro::Task<bool> LocalMusicController::_upload(std::shared_ptr<LocalMusicController> self, Track track) {
    const QString path = track.path.value_or(QString());
    auto container = self->_env.container;
    std::shared_ptr<AuthController> auth = container ? container->read(authControllerProvider) : nullptr;
    if (!auth || !auth->state() || !auth->state()->session) {
        LocalMusicStatePatch patch;
        patch.errorMessage = AppLocalizations::of().text(QStringLiteral("localMusic.uploadNeedsSignIn"));
        self->_publish(patch);
        co_return false;
    }
    auto endUpload = [&self](std::optional<QString> error) {
        LocalMusicStatePatch patch;
        patch.uploadingTrackId = std::optional<QString>();
        patch.uploadProgress = std::optional<double>();
        patch.errorMessage = error;
        self->_publish(patch);
    };
    {
        LocalMusicStatePatch patch;
        patch.uploadingTrackId = std::optional<QString>(track.id);
        patch.uploadProgress = std::optional<double>(0.0);
        self->_publish(patch);
    }
    try {
        static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
        QString partName = track.fileName.value_or(QString());
        if (partName.isEmpty()) partName = path.split(separators).last();
        if (!QFileInfo(path).isFile()) {
            endUpload(AppLocalizations::of().text(QStringLiteral("localMusic.fileMissing"), {{QStringLiteral("path"), path}}));
            co_return false;
        }
        QList<HttpMultipartField> fields{HttpMultipartField::file("file", path, partName)};
        if (self->_state.scrapedMetadataByPath.contains(path))
            fields << HttpMultipartField::text("metadata", localMusicUploadsCompactJson(self->_state.scrapedMetadataByPath.value(path)));
        auto request = HttpRequest::post(QStringLiteral("/api/v1/tracks/upload"))
                           .withMultipart(fields)
                           .withResponseType(HttpResponseType::bytes)
                           .withStatusRule([](int status) { return status >= 200 && status < 300; });
        const std::weak_ptr<LocalMusicController> weak = self;
        const QString id = track.id;
        request.onSendProgress = [weak, id](qint64 sent, qint64 total) {
            auto c = weak.lock();
            if (!c || total <= 0 || c->_state.uploadingTrackId != id) return;
            LocalMusicStatePatch patch;
            patch.uploadProgress = std::optional<double>(std::clamp(double(sent) / double(total), 0.0, 1.0));
            c->_publish(patch);
        };
        std::shared_ptr<HttpClient> client = container ? container->read(httpClientProvider) : nullptr;
        if (!client) throw std::runtime_error("no HTTP client");
        auto send = client->send(std::move(request));
        const HttpResponseData response = co_await std::move(send);
        if (response.statusCode != 200 && response.statusCode != 201) {
            endUpload(AppLocalizations::of().text(QStringLiteral("localMusic.uploadHttpFailed"), {{QStringLiteral("status"), response.statusCode}}));
            co_return false;
        }
        QSet<QString> uploaded = self->_state.uploadedFilePaths;
        uploaded.insert(path);
        LocalMusicStatePatch patch;
        patch.uploadedFilePaths = uploaded;
        patch.uploadingTrackId = std::optional<QString>();
        patch.uploadProgress = std::optional<double>();
        self->_publish(patch);
        self->_lastUploadFailed.remove(path);
        // A failed write of the uploaded paths makes the answer the upload
        // error (the file is on the server, the record of it is not); the
        // answer waits until the record is on disk.
        auto save = _saveUploadedPaths(self);
        co_await std::move(save);
        if (self->_env.container) invalidateLibraryTracks(*self->_env.container);
        co_return true;
    } catch (const HttpFailure &failure) {
        // A status the client refuses (4xx, 5xx) is a failed send like a
        // lost connection: the upload error, in the user's words.
        self->_lastUploadFailed.insert(path);
        endUpload(AppLocalizations::of().text(QStringLiteral("localMusic.uploadError"),
                                              {{QStringLiteral("error"), FailureText::of(ApiError::fromObject(failure))}}));
    } catch (...) {
        self->_lastUploadFailed.insert(path);
        endUpload(AppLocalizations::of().text(QStringLiteral("localMusic.uploadError"), {{QStringLiteral("error"), localMusicUploadsErrorText(std::current_exception())}}));
    }
    co_return false;
}

QCoro::Task<int> LocalMusicController::uploadTracks(QList<Track> tracks) {
    auto self = shared_from_this();
    int count = 0;
    for (const Track &track : tracks) {
        auto one = self->uploadTrack(track);
        if (co_await std::move(one)) ++count;
    }
    co_return count;
}

QCoro::Task<void> LocalMusicController::_saveUploadedPaths(std::shared_ptr<LocalMusicController> self) {
    if (!self->_wired) co_return;
    QStringList paths = self->_state.uploadedFilePaths.values();
    paths.sort();
    const std::shared_ptr<PreferenceStore> store = self->_env.library ? self->_env.library : self->_env.prefs;
    store->set(uploadedPathsKey, QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(paths)).toJson(QJsonDocument::Compact)));
    if (store->writeMode() != PreferenceWriteMode::background) co_return;
    // The store writes its file on a worker; the wait for it runs on a pool
    // thread, not on this one.
    auto written = QtConcurrent::run([store]() { return store->flush(); });
    const bool ok = co_await std::move(written);
    if (!ok)
        throw PreferenceWriteError(
            AppLocalizations::of().text(QStringLiteral("localMusic.uploadedListNotSaved")).toStdString());
}

}  // namespace moravine
