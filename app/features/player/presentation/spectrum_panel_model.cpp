/*
 * Collects what a spectrum panel shows for one track: axis and cutoff, a verdict, and a
 * spectrogram picture or the reason it failed. A new track id starts two separate paths, one from
 * watchVisualizer() to refreshVerdict(), the other from refreshPicture() to pictureUpdated().
 * Changes of preferences or of the track's extension renew the verdict; changes of width or server
 * configuration renew the picture request. When a picture fails, a coroutine asks the server for
 * the reason, and _failureGeneration tells whether its answer is still wanted.
 */
#include "features/player/presentation/spectrum_panel_model.h"

#include "core/config/server_config_controller.h"
#include "core/network/api_error.h"
#include "core/network/http_client.h"
#include "core/network/http_client_provider.h"
#include "core/network/http_failure.h"
#include "core/network/http_request.h"
#include "features/player/application/player_controller.h"
#include "features/player/domain/spectrum_verdict.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "l10n/app_localizations.h"

#include <QVariantMap>

namespace moravine {

namespace {
constexpr std::chrono::milliseconds pictureTimeout{60'000};
constexpr int pictureSize = 1024;

std::optional<QString> transportReason(HttpFailureKind kind) {
    switch (kind) {
    case HttpFailureKind::connectionTimeout:
    case HttpFailureKind::sendTimeout:
    case HttpFailureKind::receiveTimeout: return AppLocalizations::of().text(QStringLiteral("spectrum.serverTimedOut"));
    case HttpFailureKind::connectionError: return AppLocalizations::of().text(QStringLiteral("spectrum.serverUnreachable"));
    // No text for the other kinds; the caller then shows the message that gives no reason.
    default: return std::nullopt;
    }
}
}  // namespace

SpectrumPanelModel::SpectrumPanelModel(QObject *parent) : QObject(parent) {
    ProviderContainer &c = ProviderContainer::instance();
    _player = c.read(playerControllerProvider);
    if (_player)
        _playerConnection = connect(_player.get(), &PlayerController::stateChanged, this, [this]() {
            // Only the track's extension feeds the verdict.
            const QString extension = currentTrack().extension.value_or(QString());
            // stateChanged can come for reasons that don't touch the verdict, so the extension is
            // compared with the one refreshVerdict() last used.
            if (extension != _verdictExtension) refreshVerdict();
        });
    if (auto preferences = c.read(playerPreferencesProvider))
        _preferencesConnection =
            connect(preferences.get(), &PlayerPreferencesController::stateChanged, this, &SpectrumPanelModel::refreshVerdict);
    // The base URL is part of the picture's address. If it came out unchanged, refreshPicture()
    // finds an equal request and stops.
    _configSubscription = c.listen<ServerConfigController>(
        serverConfigControllerProvider, [this](const std::shared_ptr<ServerConfigController> &) { refreshPicture(); });
    refreshVerdict();
}

SpectrumPanelModel::~SpectrumPanelModel() {
    // Both handlers read members of this model, so they are cut off before those members are
    // destroyed.
    disconnect(_playerConnection);
    disconnect(_preferencesConnection);
}

void SpectrumPanelModel::setTrackId(const QString &trackId) {
    if (trackId == _trackId) return;
    _trackId = trackId;
    Q_EMIT trackIdChanged();
    watchVisualizer();
    refreshPicture();
}

void SpectrumPanelModel::setAreaWidth(double width) {
    // The comparison is relative, so any width other than 0 counts as different from 0.
    if (qFuzzyCompare(width, _areaWidth)) return;
    _areaWidth = width;
    Q_EMIT areaWidthChanged();
    refreshPicture();
}

QString SpectrumPanelModel::baseUrl() const {
    if (auto config = ProviderContainer::instance().read(serverConfigControllerProvider); config && config->current())
        return config->current()->baseUrl;
    return resolveDefaultServerUrl();
}

Track SpectrumPanelModel::currentTrack() const {
    // The player may be on another track than the panel. A bare Track with the panel's id is used
    // then, so that a foreign extension doesn't feed the verdict.
    if (_player && _player->state().currentTrack && _player->state().currentTrack->id == _trackId)
        return *_player->state().currentTrack;
    return Track(_trackId, QString());
}

void SpectrumPanelModel::watchVisualizer() {
    _visualizer.clear();
    if (!_trackId.isEmpty())
        _visualizer.watch(this, trackVisualizerProvider(_trackId), [this]() { visualizerUpdated(); });
    // watch() doesn't call back for the value it attaches first, and an empty id has no watch at
    // all, so the fields are brought up to date here.
    visualizerUpdated();
}

void SpectrumPanelModel::visualizerUpdated() {
    const auto &holder = _visualizer.value();
    if (holder && holder->value()) {
        _effectiveCutoff = holder->value()->effectiveCutoffHz();
        _axis = holder->value()->spectrumAxisRange();
    } else {
        _effectiveCutoff = 0;
        // Keeps axisTicks() and axisPosition() working on a definite range while there is no data.
        _axis = {20, 22050};
    }
    Q_EMIT visualizerChanged();
    // Comes after the cutoff is stored, because the verdict is computed from it.
    refreshVerdict();
}

QString SpectrumPanelModel::visualizerStatus() const {
    const auto &holder = _visualizer.value();
    if (!holder || holder->isLoading()) return QStringLiteral("loading");
    return holder->hasError() ? QStringLiteral("error") : QStringLiteral("data");
}

QString SpectrumPanelModel::visualizerErrorText() const {
    const auto &holder = _visualizer.value();
    if (!holder || !holder->hasError()) return {};
    return spectrumVisualizerErrorText(holder->error());
}

void SpectrumPanelModel::refreshVerdict() {
    // Applies until a preferences record is there.
    QString mode = QStringLiteral("full");
    if (auto preferences = ProviderContainer::instance().read(playerPreferencesProvider);
        preferences && preferences->record())
        mode = preferences->record()->spectrumVerdictModeName();
    const Track track = currentTrack();
    // Stored ahead of the early return below. Otherwise an extension that leaves the verdict
    // unchanged would cause a new computation on each player change.
    _verdictExtension = track.extension.value_or(QString());
    QString text;
    int severity = 0;
    // With "off" or without data the text stays empty and the severity 0. "brief" takes the
    // summary, any other mode the detail.
    if (const auto &holder = _visualizer.value(); holder && holder->value() && mode != QLatin1String("off")) {
        const SpectrumVerdict verdict = spectrumVerdictFor(*holder->value(), _effectiveCutoff, track);
        text = mode == QLatin1String("brief") ? verdict.summary : verdict.detail;
        severity = verdict.severity;
    }
    if (mode == _verdictMode && text == _verdictText && severity == _verdictSeverity) return;
    _verdictMode = mode;
    _verdictText = text;
    _verdictSeverity = severity;
    Q_EMIT verdictChanged();
}

void SpectrumPanelModel::refreshPicture() {
    if (_trackId.isEmpty() || _areaWidth <= 0) {
        if (_request) {
            _picture.clear();
            // Forgetting the request lets the same track and width start a new one later; it would
            // otherwise be taken for a repeat.
            _request.reset();
        }
        return;
    }
    const int bucket = spectrogramWidthBucket(_areaWidth);
    const QString url = moravine::spectrogramUrl(baseUrl(), _trackId, bucket);
    ArtworkCacheRequest request{url, _trackId + QStringLiteral("-spectrogram"), pictureSize, pictureTimeout};
    // Resizing within one width bucket gives the same URL and ends here, without disturbing the
    // picture or its status.
    if (_request && *_request == request) return;
    _request = request;
    _widthBucket = bucket;
    _url = url;
    // The previous picture stays in the view until the new file is there.
    _imageStatus = QStringLiteral("loading");
    _failureStatus.clear();
    _failureText.clear();
    // Makes a reason still being fetched for the previous picture stale, so it can't overwrite the
    // texts just cleared.
    ++_failureGeneration;
    _picture.watch(this, artworkImageUriProvider(request), [this]() { pictureUpdated(); });
    pictureUpdated();
}

void SpectrumPanelModel::pictureUpdated() {
    const auto &answer = _picture.value();
    QString status = QStringLiteral("loading");
    // Starts from the present source, so that loading and failure both leave the old picture's URL
    // in place.
    QUrl source = _imageSource;
    if (answer && answer->status() == ArtworkImageUri::Status::data && answer->url()) {
        status = QStringLiteral("file");
        source = *answer->url();
    } else if (answer && answer->status() != ArtworkImageUri::Status::loading) {
        // Anything settled without a usable file lands here, including a data status that has no
        // URL.
        status = QStringLiteral("failed");
    }
    // Compared before _imageStatus is overwritten. Only the step into failure asks for a reason; a
    // repeated failed notification sends no second request.
    const bool becameFailed = status == QLatin1String("failed") && _imageStatus != QLatin1String("failed");
    _imageStatus = status;
    _imageSource = source;
    Q_EMIT pictureChanged();
    if (becameFailed) askFailureReason();
}

void SpectrumPanelModel::askFailureReason() {
    _failureStatus = QStringLiteral("loading");
    _failureText.clear();
    Q_EMIT pictureChanged();
    // The new generation number goes along with the call, so a later request or failure outdates
    // this one.
    [[maybe_unused]] auto task = fetchFailureReason(QPointer<SpectrumPanelModel>(this), ++_failureGeneration, _url);
}

// Can outlive the model while it waits for the reply, hence the QPointer. The URL is taken by
// value because a reference might not last beyond the first suspension.
QCoro::Task<void> SpectrumPanelModel::fetchFailureReason(QPointer<SpectrumPanelModel> self, quint64 generation, QString url) {
    auto client = ProviderContainer::instance().read(httpClientProvider);
    std::optional<QString> reason;
    bool failed = false;
    if (!client) {
        failed = true;
    } else {
        HttpRequest request = HttpRequest::get(url);
        // The status rule lets a 404 come back as a reply, whose body is searched for a message
        // below. A 503 doesn't pass it, and its body is looked for in the failure's response.
        request.withResponseType(HttpResponseType::bytes)
            .withTimeouts(pictureTimeout, pictureTimeout)
            .withStatusRule([](int status) { return status < 500; });
        try {
            auto send = client->send(request);
            const HttpResponseData reply = co_await send;
            if (reply.statusCode >= 400) reason = spectrumErrorMessageFromBytes(reply.body);
        } catch (const HttpFailure &failure) {
            if (failure.response()) reason = spectrumErrorMessageFromBytes(failure.response()->body);
            // The server's own message comes first; the kind of transport failure is used when
            // there is none.
            if (!reason) reason = transportReason(failure.kind());
        } catch (const ApiError &error) {
            if (error.failureKind()) reason = transportReason(*error.failureKind());
        } catch (...) {
            failed = true;
        }
    }
    // Time has passed since the request was sent, so the model may be gone or showing another
    // picture. Nothing of it may be touched before this check.
    if (!self || self->_failureGeneration != generation) co_return;
    self->_failureStatus = failed ? QStringLiteral("error") : QStringLiteral("done");
    const AppLocalizations &l10n = AppLocalizations::of();
    // Three outcomes: the question itself failed, a reason was found, or none was. A reply of 200
    // to this second request belongs to the last.
    self->_failureText = failed   ? l10n.text(QStringLiteral("spectrum.unavailable"))
                         : reason ? l10n.text(QStringLiteral("spectrum.unavailableReason"), {{QStringLiteral("reason"), *reason}})
                                  : l10n.text(QStringLiteral("spectrum.none"));
    Q_EMIT self->pictureChanged();
}

QVariantList SpectrumPanelModel::axisTicks() const {
    QVariantList ticks;
    for (int hz : spectrumAxisTicks) {
        // A tick on the upper end is left out too: with an axis up to 16000 Hz, 16000 gets no
        // label.
        if (hz >= _axis.second) continue;
        ticks.append(QVariantMap{{QStringLiteral("hz"), hz},
                                 {QStringLiteral("label"), spectrumTickLabel(hz)},
                                 {QStringLiteral("fraction"), axisPosition(hz)}});
    }
    return ticks;
}

double SpectrumPanelModel::axisPosition(double hz) const { return spectrumAxisPosition(hz, _axis.first, _axis.second); }

QString SpectrumPanelModel::shortHz(int hz) const { return spectrumShortHz(hz); }

QString SpectrumPanelModel::formatPosition(double ms) const {
    // Negative positions become 0 and fractions of a millisecond are cut off: -5 gives 0 and
    // 1234.9 gives 1234.
    return spectrumFormatPosition(std::chrono::milliseconds(qint64(std::max(ms, 0.0))));
}

}  // namespace moravine
