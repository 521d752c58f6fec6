#pragma once
// The server's own sound output, as the program follows it:
// - LocalOutputNotifier (localOutputStatusProvider): the last status read
//   from the server, read once at first use and again after each of its own
//   actions and on refresh(); nothing polls it.
// - LocalOutputPlaybackCoordinator: the gate the local players call on every
//   track start, transport command and seek; it acts only while the output
//   is active (enabled and auto-push) and only logs its failures.
// - LocalOutputActions: what the local output page offers; failures reach
//   the caller.

#include "core/providers/provider.h"
#include "features/casting/data/local_output_client.h"
#include "library/domain/track.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

class ProviderContainer;

class LocalOutputNotifier : public QObject, public std::enable_shared_from_this<LocalOutputNotifier> {
    Q_OBJECT
public:
    // `client` gives the current client at each call.
    explicit LocalOutputNotifier(std::function<std::shared_ptr<LocalOutputClient>()> client);

    // None until the first status has been read.
    const std::optional<LocalOutputStatus> &value() const { return _value; }
    bool isLoading() const { return _loading; }

    // Reads the status (the previous one stays readable meanwhile).
    QCoro::Task<void> refresh();
    // Each fails with the client's failure and then reads nothing.
    QCoro::Task<void> playTrack(Track track, int volume);
    QCoro::Task<void> setVolume(int volume);
    QCoro::Task<void> control(QString action);
    QCoro::Task<void> testPlay();

Q_SIGNALS:
    void stateChanged();

private:
    std::function<std::shared_ptr<LocalOutputClient>()> _client;
    std::optional<LocalOutputStatus> _value;
    bool _loading = false;
    quint64 _generation = 0;
};

class LocalOutputPlaybackCoordinator {
public:
    explicit LocalOutputPlaybackCoordinator(ProviderContainer &container);

    // Never fail.
    QCoro::Task<void> pushTrack(Track track) const;
    QCoro::Task<void> control(QString action, bool force = false) const;
    QCoro::Task<void> seek(double seconds) const;

private:
    bool _isActive() const;
    QPointer<ProviderContainer> _container;
};

class LocalOutputActions {
public:
    explicit LocalOutputActions(ProviderContainer &container);

    QCoro::Task<void> searchAndPlay(QString query) const;
    // Always at volume 60.
    QCoro::Task<void> pushTrack(Track track) const;
    QCoro::Task<void> pushCurrentPlayerQueue() const;
    QCoro::Task<void> setVolume(int volume) const;
    QCoro::Task<void> control(QString action) const;
    QCoro::Task<void> testPlay() const;

private:
    QPointer<ProviderContainer> _container;
};

// Lives for the process.
extern const Provider<LocalOutputNotifier> localOutputStatusProvider;
extern const Provider<LocalOutputPlaybackCoordinator> localOutputPlaybackCoordinatorProvider;
extern const Provider<LocalOutputActions> localOutputActionsProvider;

}  // namespace moravine
