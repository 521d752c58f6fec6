/*
 * Translates speaker actions to and from their words, gives the base output its do-nothing
 * behaviour, and provides the calls that player hooks make on an output. Those three calls share
 * one path: each packs its arguments into a closure, and a common coroutine looks the output up,
 * runs the closure on it and waits for the result.
 */
#include "features/player/application/remote_outputs.h"

#include "core/providers/provider_container.h"
#include "core/providers/provider_unbound.h"

#include <functional>

namespace moravine {

QString xiaoAiControlActionWord(XiaoAiControlAction action) {
    switch (action) {
    case XiaoAiControlAction::play: return QStringLiteral("play");
    case XiaoAiControlAction::pause: return QStringLiteral("pause");
    case XiaoAiControlAction::next: return QStringLiteral("next");
    case XiaoAiControlAction::previous: return QStringLiteral("previous");
    case XiaoAiControlAction::stop: return QStringLiteral("stop");
    case XiaoAiControlAction::shuffle: return QStringLiteral("shuffle");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers
    // that check enum switches can report an action added without a word.
    return QStringLiteral("play");
}

// The match is exact and case-sensitive: "Pause" gives play. "shuffle" gives play as well, so a
// word from xiaoAiControlActionWord does not convert back for that action.
XiaoAiControlAction xiaoAiControlActionFor(const QString &word) {
    if (word == QLatin1String("pause")) return XiaoAiControlAction::pause;
    if (word == QLatin1String("stop")) return XiaoAiControlAction::stop;
    if (word == QLatin1String("next")) return XiaoAiControlAction::next;
    if (word == QLatin1String("previous")) return XiaoAiControlAction::previous;
    return XiaoAiControlAction::play;
}

RemoteOutput::RemoteOutput(QString name, QObject *parent) : QObject(parent), _name(std::move(name)) {}

void RemoteOutput::setAutoPushEnabled(bool) { warnProviderUnbound(QStringLiteral("casting"), _name); }

QCoro::Task<void> RemoteOutput::pushTrack(Track) {
    warnProviderUnbound(QStringLiteral("casting"), _name);
    co_return;
}

QCoro::Task<void> RemoteOutput::control(QString, bool) {
    warnProviderUnbound(QStringLiteral("casting"), _name);
    co_return;
}

QCoro::Task<void> RemoteOutput::seek(std::chrono::milliseconds) {
    warnProviderUnbound(QStringLiteral("casting"), _name);
    co_return;
}

namespace {

// The parameters are taken by value so that the coroutine frame owns them: `call` and what it
// captured, and the `output` read below, last until the awaited work ends.
QCoro::Task<void> onOutput(QPointer<ProviderContainer> container, const Provider<RemoteOutput> *provider,
                           std::function<QCoro::Task<void>(RemoteOutput &)> call) {
    auto output = readFrom(container, *provider);
    if (!output) co_return;
    auto running = call(*output);
    co_await std::move(running);
}

}  // namespace

QCoro::Task<void> pushToOutput(QPointer<ProviderContainer> container, const Provider<RemoteOutput> *provider,
                               Track track) {
    return onOutput(std::move(container), provider,
                    [track = std::move(track)](RemoteOutput &output) { return output.pushTrack(track); });
}

QCoro::Task<void> controlOutput(QPointer<ProviderContainer> container, const Provider<RemoteOutput> *provider,
                                QString action) {
    // `force` keeps its default of false here, unlike the stop that watchRemoteOutput sends.
    return onOutput(std::move(container), provider,
                    [action = std::move(action)](RemoteOutput &output) { return output.control(action); });
}

QCoro::Task<void> seekOutput(QPointer<ProviderContainer> container, const Provider<RemoteOutput> *provider,
                             std::chrono::milliseconds position) {
    return onOutput(std::move(container), provider,
                    [position](RemoteOutput &output) { return output.seek(position); });
}

}  // namespace moravine
