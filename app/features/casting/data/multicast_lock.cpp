/*
 * Keeps the count of holders and turns only its steps from 0 to 1 and from 1 to 0 into channel
 * calls; with three overlapping searches the host hears one "acquire" and one "release". The guard
 * template in the header pairs the two calls.
 */
#include "features/casting/data/multicast_lock.h"

#include "core/providers/app_messenger_provider.h"
#include "core/providers/provider_container.h"
#include "embedding/method_channel.h"

#include <QDebug>

namespace moravine {

namespace {

int holderCount = 0;

// Invokes `method` on the channel. No messenger or no handler: nothing
// happens. A failure in the host: one debug line.
QCoro::Task<void> invokeQuietly(QString method) {
    BinaryMessenger *messenger = ProviderContainer::instance().read(appMessengerProvider)->messenger.data();
    if (!messenger) co_return;
    const MethodChannel channel(MulticastLock::channelName, messenger);
    try {
        auto call = channel.invoke(method);
        co_await std::move(call);
    } catch (const MissingPluginException &) {
    } catch (const PlatformException &e) {
        qDebug().noquote() << QStringLiteral("MulticastLock %1 failed: %2").arg(method, e.message);
    }
}

}  // namespace

const QString MulticastLock::channelName = QStringLiteral("com.moravine.player/multicast");

int MulticastLock::holders() { return holderCount; }

QCoro::Task<void> MulticastLock::acquire() {
    // Counted before the await, so a search that starts while the host is still answering sees a
    // holder and sends no second "acquire".
    ++holderCount;
    if (holderCount == 1) {
        auto call = invokeQuietly(QStringLiteral("acquire"));
        co_await std::move(call);
    }
}

QCoro::Task<void> MulticastLock::release() {
    // Keeps the count from going below zero when nothing is held.
    if (holderCount == 0) co_return;
    --holderCount;
    if (holderCount <= 0) {
        auto call = invokeQuietly(QStringLiteral("release"));
        co_await std::move(call);
    }
}

}  // namespace moravine
