// DlnaClient: discovery. The SSDP search, the probes of what it found (a
// few at a time, under one deadline) and the rules that keep a UDN with its
// host (dlna_client.h).

#include "features/casting/data/dlna_client.h"

#include "core/async/completer.h"
#include "core/async/timeout.h"
#include "core/diagnostics/diag_log.h"
#include "core/network/http_client.h"
#include "core/network/udp_search.h"
#include "features/casting/data/dlna_client_internal.h"
#include "features/casting/data/multicast_lock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTimer>
#include <QUdpSocket>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <exception>

namespace moravine {

using namespace dlna_detail;

// ---- Discovery -----------------------------------------------------------

QCoro::Task<std::optional<DlnaDevice>> DlnaClient::fetchDescription(std::shared_ptr<Core> core, QString url,
                                                                    QString alias) {
    // Every way this can fail to name a usable renderer ends in none: a status other than 200, an
    // empty body, no friendly name, or no AVTransport control URL. What the request itself throws
    // passes through to the caller.
    HttpRequest request = HttpRequest::get(url);
    // With redirects off, a 3xx answer fails the check for 200 below, so a description is read
    // from the URL that was asked for and not from where that URL points.
    request.withResponseType(HttpResponseType::bytes).withRedirects(false);
    request.options.extra.insert(QString::fromLatin1(kCastDeviceRequest), true);
    // A description read from an address announced under a name carries that name.
    if (!alias.isEmpty()) request.withHeader("Host", (alias + (QUrl(url).port() > 0 ? QLatin1Char(':') + QString::number(QUrl(url).port()) : QString())).toUtf8());
    auto send = core->descriptions->send(std::move(request));
    const HttpResponseData response = co_await std::move(send);
    if (response.statusCode != 200 || response.body.isEmpty()) co_return std::nullopt;

    const QByteArray body = response.body;
    // The parse runs on a pool thread, so a large description does not hold up the event loop. The
    // lambda has its own copy of the body.
    auto reading = QtConcurrent::run([body]() { return dlna_xml::readDescription(body); });
    const dlna_xml::Description text = co_await reading;
    if (!text.friendlyName || text.friendlyName->isEmpty()) co_return std::nullopt;
    const std::optional<QString> avTransportUrl = controlUrlOf(text, QStringLiteral("AVTransport"), url, alias);
    if (!avTransportUrl) co_return std::nullopt;

    DlnaDevice device;
    // A description without a UDN is known by its URL instead, so the UDN comparisons in
    // runDiscovery have something to compare.
    device.udn = text.udn && !text.udn->isEmpty() ? *text.udn : url;
    device.friendlyName = *text.friendlyName;
    device.manufacturer = text.manufacturer;
    device.modelName = text.modelName;
    device.avTransportControlUrl = *avTransportUrl;
    device.renderingControlUrl = controlUrlOf(text, QStringLiteral("RenderingControl"), url, alias);
    // The host comes from the URL that was read, not from the description's own text. runDiscovery
    // compares this host when two devices give the same UDN.
    device.host = QUrl(url).host();
    co_return device;
}

QCoro::Task<bool> DlnaClient::answersTransport(std::shared_ptr<Core> core, DlnaDevice device) {
    try {
        // A description alone does not prove that the renderer works, so its transport is asked
        // for its state. The answer must hold the state under its lower-case key; an answer
        // without it, or anything thrown on the way, counts as no.
        auto ask = sendSoap(core, device.avTransportControlUrl, avTransport(), QStringLiteral("GetTransportInfo"),
                            kInstance);
        const QHash<QString, QString> answer = co_await std::move(ask);
        co_return answer.contains(QStringLiteral("currenttransportstate"));
    } catch (const std::exception &) {
        co_return false;
    }
}

QCoro::Task<std::optional<DlnaDevice>> DlnaClient::probe(std::shared_ptr<Core> core, QString url, QString alias) {
    // The description comes first because it supplies the control URL that the transport question
    // is sent to. A device is returned only when both steps succeed.
    auto read = fetchDescription(core, url, alias);
    std::optional<DlnaDevice> device = co_await std::move(read);
    if (!device) co_return std::nullopt;
    auto ping = answersTransport(core, *device);
    if (!co_await std::move(ping)) co_return std::nullopt;
    co_return device;
}

QCoro::Task<QList<DlnaClient::Announced>> DlnaClient::searchLocations(DlnaDiscoveryOptions options,
                                                                       QStringList knownHosts) {
    struct Found {
        QList<Announced> announced;
        QHash<QString, int> perSender;
    };
    // Both the datagram handler and this coroutine hold the result, so neither depends on the
    // other for its lifetime.
    auto found = std::make_shared<Found>();
    auto socket = std::make_unique<QUdpSocket>();
    if (!socket->bind(options.bindAddress, 0)) {
        DiagLog::diagnostic(kModule, QStringLiteral("search_bind_failed"), {{"reason", socket->errorString()}});
        co_return {};
    }
    if (!options.interfaceName.isEmpty()) {
        const QNetworkInterface interface = QNetworkInterface::interfaceFromName(options.interfaceName);
        // Never fall back to another interface than the one asked for.
        if (!interface.isValid()) {
            DiagLog::diagnostic(kModule, QStringLiteral("search_interface_missing"),
                                {{"interface", options.interfaceName}});
            co_return {};
        }
        socket->setMulticastInterface(interface);
    }
    QUdpSocket *listener = socket.get();
    // A cap of zero or less is taken as one, so a search can still find something.
    const int perSenderCap = std::max(1, options.maxLocationsPerSender);
    const int totalCap = std::max(1, options.maxLocations);
    // The handler is connected before the first send, because answers can arrive during the pauses
    // between the targets. With the socket as the context object, the connection ends when the
    // socket does.
    QObject::connect(listener, &QUdpSocket::readyRead, listener, [listener, found, perSenderCap, totalCap, knownHosts] {
        // Everything waiting is read in one go, since readyRead is not emitted again for datagrams
        // left unread.
        while (listener->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = listener->receiveDatagram();
            if (!datagram.isValid()) break;
            const std::optional<QString> location = extractLocationHeader(QString::fromUtf8(datagram.data()));
            if (!location) continue;
            const QHostAddress sender = plainAddress(datagram.senderAddress());
            const std::optional<QString> accepted = acceptedLocation(*location, sender);
            if (!accepted) {
                DiagLog::diagnostic(kModule, QStringLiteral("location_refused"), {{"sender", sender.toString()}});
                continue;
            }
            // A renderer may answer several targets with the same location. Repeats are dropped
            // before the counting below, so they use up none of the sender's share.
            const bool known = std::any_of(found->announced.cbegin(), found->announced.cend(),
                                           [&](const Announced &a) { return a.location == *accepted; });
            if (known) continue;
            const QString from = sender.toString();
            int &taken = found->perSender[from];
            // The count goes one past the cap to mark that the log line was written. With a cap of
            // 3, three locations bring it to 3, the fourth is logged and makes it 4, and later
            // ones are dropped silently.
            if (taken >= perSenderCap) {
                // A sender that floods the search gets no more than its share.
                if (taken == perSenderCap)
                    DiagLog::diagnostic(kModule, QStringLiteral("locations_capped"), {{"sender", from}});
                if (taken <= perSenderCap) ++taken;
                continue;
            }
            if (found->announced.size() >= totalCap) {
                // A renderer found before is not pushed out by strangers:
                // the last stranger's entry makes room for it.
                const auto stranger = std::find_if(found->announced.crbegin(), found->announced.crend(),
                                                   [&](const Announced &a) {
                                                       return !knownHosts.contains(a.sender.toString());
                                                   });
                // At the total cap, a newcomer that is not known is dropped, and so is a known one
                // when the list holds only known hosts.
                if (!knownHosts.contains(from) || stranger == found->announced.crend()) continue;
                // A reverse iterator's base() is one element further on, so the iterator is
                // advanced first. In [K, S1, S2, K] the last stranger is S2 at index 2, and this
                // gives the forward iterator to index 2.
                found->announced.erase(std::next(stranger).base());
            }
            ++taken;
            found->announced.append({*accepted, sender});
        }
    });

    const QStringList targets = dlnaSearchTargets();
    for (const QString &target : targets) {
        // A send the network refuses is not the end of the search.
        listener->writeDatagram(searchDatagram(target), options.group, options.port);
        // Awaiting the pause returns to the event loop, which both spaces the sends and lets the
        // handler above read early answers.
        auto pause = delay(options.sendPause);
        co_await std::move(pause);
    }
    // The listening time starts after the last send and its pause, so the whole search lasts
    // longer than listenTime by one pause for each target.
    auto listen = listenThenClose(listener, options.listenTime);
    co_await std::move(listen);
    co_return found->announced;
}

QCoro::Task<std::optional<DlnaDevice>> DlnaClient::probeAnnounced(std::shared_ptr<Core> core, Announced entry) {
    // The lambda takes its inputs as parameters and captures nothing. Parameters are kept in the
    // coroutine's own frame, while captures would live in the lambda object, which can be gone if
    // the steps go on after the timeout.
    const auto steps = [](std::shared_ptr<Core> core, Announced entry) -> QCoro::Task<std::optional<DlnaDevice>> {
        // A name is read only on the address that answered, once it
        // resolves to it.
        const QString host = QUrl(entry.location).host();
        QHostAddress literal;
        QList<QHostAddress> resolved;
        QString alias;
        // A literal address needs no lookup and leaves the alias empty, so no Host header is set
        // for it later. A name is looked up on a pool thread, because QHostInfo::fromName blocks.
        if (!literal.setAddress(host)) {
            auto lookup = QtConcurrent::run([host]() { return QHostInfo::fromName(host).addresses(); });
            resolved = co_await lookup;
            alias = host;
        }
        const std::optional<QString> url = pinnedLocation(entry.location, entry.sender, resolved);
        if (!url) {
            DiagLog::diagnostic(kModule, QStringLiteral("location_refused"), {{"sender", entry.sender.toString()}});
            co_return std::nullopt;
        }
        auto probing = probe(core, *url, alias);
        co_return co_await std::move(probing);
    };
    try {
        // The lookup, the description and the transport question share this one timeout. A timeout
        // or any other exception becomes none, so one bad entry cannot end the probes of the
        // others.
        auto probing = withTimeout(steps(core, entry), core->options.discovery.probeTimeout);
        co_return co_await std::move(probing);
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

QCoro::Task<QList<std::optional<DlnaDevice>>> DlnaClient::probeAll(std::shared_ptr<Core> core,
                                                                   QList<Announced> entries,
                                                                   std::chrono::milliseconds budget) {
    // The workers, the deadline timer and the awaiting coroutine share this state. It is held by
    // shared_ptr because a worker or the timer can still touch it after probeAll has returned.
    struct Probing {
        QList<Announced> entries;
        QList<std::optional<DlnaDevice>> results;
        qsizetype next = 0;
        int running = 0;
        bool finished = false;
        Completer<void> done;
        // Both the last worker and the timer call this, and the timer fires even when all work is
        // done. Only the first call completes the future.
        void finish() {
            if (finished) return;
            finished = true;
            done.complete();
        }
    };
    auto probing = std::make_shared<Probing>();
    probing->entries = std::move(entries);
    // Each entry has its slot from the start, so results line up with entries in whatever order
    // the probes end. A slot stays empty when its probe failed or was not finished in time.
    probing->results.resize(probing->entries.size());
    // There are no more workers than entries: with 4 allowed, 10 entries get 4 workers and 2
    // entries get 2. A setting below one counts as one.
    const int workers = int(std::min<qsizetype>(std::max(1, core->options.discovery.parallelProbes),
                                                probing->entries.size()));
    // Without workers nothing would complete the future before the deadline, so an empty list
    // returns here.
    if (workers == 0 || budget <= std::chrono::milliseconds(0)) co_return probing->results;
    const auto work = [](std::shared_ptr<Core> core, std::shared_ptr<Probing> p) -> QCoro::Task<void> {
        while (!p->finished && p->next < p->entries.size()) {
            // The index is taken before the worker suspends, so no two workers read the same
            // entry. A worker that ends early goes straight on to the next one.
            const qsizetype index = p->next++;
            auto one = probeAnnounced(core, p->entries.at(index));
            std::optional<DlnaDevice> device = co_await std::move(one);
            // The deadline may have passed during the await. The results are then already handed
            // over, so a late device is dropped.
            if (p->finished) co_return;
            p->results[index] = std::move(device);
        }
        if (--p->running == 0) p->finish();
    };
    // The count must be complete before any worker starts, because a task runs at once up to its
    // first suspension. If it were raised one by one, a worker ending immediately would bring it
    // from 1 to 0 and finish the whole run.
    probing->running = workers;
    for (int i = 0; i < workers; ++i) work(core, probing);
    // One deadline for them all: what is not read by then is left out.
    QTimer::singleShot(budget, QCoreApplication::instance(), [probing]() {
        // Unread are the entries not yet taken plus those in progress. With 10 entries, 6 taken
        // and 4 workers still busy, that is 10 - 6 + 4 = 8.
        if (!probing->finished)
            DiagLog::diagnostic(kModule, QStringLiteral("probes_cut_at_deadline"),
                                {{"unread", int(probing->entries.size() - probing->next + probing->running)}});
        probing->finish();
    });
    auto done = probing->done.future();
    co_await std::move(done);
    co_return probing->results;
}

QCoro::Task<QList<DlnaDevice>> DlnaClient::runDiscovery(std::shared_ptr<Core> core, QList<DlnaDevice> known) {
    QElapsedTimer clock;
    clock.start();
    const DlnaDiscoveryOptions &options = core->options.discovery;
    QStringList knownHosts;
    for (const DlnaDevice &device : known) {
        QHostAddress address;
        // Known addresses take the same plain form as the senders, so the two can be compared as
        // strings. A host that is not an address stays as it is.
        knownHosts << (address.setAddress(device.host) ? plainAddress(address).toString() : device.host);
    }
    auto search = searchLocations(options, knownHosts);
    const QList<Announced> announced = co_await std::move(search);

    // Renderers found before are read first; the rest keep their order.
    QList<qsizetype> order;
    // The list holds indexes into announced, not entries, so the results can be put back later.
    // For senders [A, B, K] with K known it becomes [2, 0, 1].
    for (qsizetype i = 0; i < announced.size(); ++i)
        if (knownHosts.contains(announced[i].sender.toString())) order << i;
    for (qsizetype i = 0; i < announced.size(); ++i)
        if (!knownHosts.contains(announced[i].sender.toString())) order << i;
    QList<Announced> entries;
    for (qsizetype i : order) entries << announced[i];
    // The search has already used part of the deadline, so the probes and the later transport
    // questions get only what remains, and never a negative time.
    const auto left = [&]() {
        return std::chrono::milliseconds(std::max<qint64>(0, options.searchDeadline.count() - clock.elapsed()));
    };
    auto probing = probeAll(core, entries, left());
    const QList<std::optional<DlnaDevice>> probed = co_await std::move(probing);
    QList<std::optional<DlnaDevice>> results(announced.size());
    // The results return to the order of announcement: with the order [2, 0, 1], the first probe's
    // result goes to slot 2. Reading known hosts first therefore changes neither the order of the
    // list nor which duplicate comes first.
    for (qsizetype k = 0; k < order.size(); ++k) results[order[k]] = probed[k];

    const auto knownOf = [&](const QString &udn) -> std::optional<DlnaDevice> {
        for (const DlnaDevice &device : known)
            if (device.udn == udn) return device;
        return std::nullopt;
    };
    const auto sameHost = [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; };
    QList<DlnaDevice> devices;
    for (const std::optional<DlnaDevice> &device : results) {
        if (!device) continue;
        // One renderer can be announced under several locations. The first device listed with a
        // UDN stands for it.
        const bool listed = std::any_of(devices.cbegin(), devices.cend(),
                                        [&](const DlnaDevice &other) { return other.udn == device->udn; });
        if (listed) continue;
        const std::optional<DlnaDevice> bound = knownOf(device->udn);
        // The UDN is known from another host, so this device may take it over only when the known
        // host no longer answers.
        if (bound && !sameHost(bound->host, device->host)) {
            // The known host answered this search too: it keeps its UDN.
            const bool boundAnswered = std::any_of(results.cbegin(), results.cend(), [&](const auto &other) {
                return other && other->udn == device->udn && sameHost(other->host, bound->host);
            });
            bool keepBound = boundAnswered;
            if (!keepBound) {
                // Else it keeps it while it still answers; unasked, it is
                // kept too.
                keepBound = true;
                // The question goes to the control URL remembered for the known host. A timeout
                // counts as no answer, and the UDN then passes to the new host.
                const std::chrono::milliseconds budget = std::min(options.probeTimeout, left());
                if (budget > std::chrono::milliseconds(0)) {
                    try {
                        auto ping = withTimeout(answersTransport(core, *bound), budget);
                        keepBound = co_await std::move(ping);
                    } catch (const std::exception &) {
                        keepBound = false;
                    }
                }
            }
            if (keepBound) {
                DiagLog::diagnostic(kModule, QStringLiteral("udn_claimed_by_another_host"),
                                    {{"host", device->host}, {"bound", bound->host}});
                // The known host's new record takes the claimant's place in the list, and its own
                // turn in the loop is then skipped as already listed. A known host that was only
                // asked about its transport adds no record here.
                if (boundAnswered) {
                    const auto it = std::find_if(results.cbegin(), results.cend(), [&](const auto &other) {
                        return other && other->udn == device->udn && sameHost(other->host, bound->host);
                    });
                    devices.append(**it);
                }
                continue;
            }
        }
        devices.append(*device);
    }
    DiagLog::diagnostic(kModule, QStringLiteral("discovery_done"),
                        {{"locations", int(announced.size())},
                         {"renderers", int(devices.size())},
                         {"ms", int(clock.elapsed())}});
    co_return devices;
}

QCoro::Task<QList<DlnaDevice>> DlnaClient::discover(QList<DlnaDevice> known) const {
    // The search works on its own reference to the core, not on this client, so it does not need
    // the client to stay alive.
    std::shared_ptr<Core> core = _core;
    return MulticastLock::guard<QList<DlnaDevice>>([core, known] { return runDiscovery(core, known); });
}

// Unlike a probe during discovery, this one has no probe timeout around it, and what
// fetchDescription throws reaches the caller.
QCoro::Task<std::optional<DlnaDevice>> DlnaClient::probeDevice(QString url) const { return probe(_core, url); }

QCoro::Task<std::optional<DlnaDevice>> DlnaClient::fetchDeviceDescription(QString url) const {
    // This reads the description only; the transport is not asked, so a returned device need not
    // be answering control requests.
    return fetchDescription(_core, url);
}

}  // namespace moravine
