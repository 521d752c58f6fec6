#pragma once
// DlnaClient: finds UPnP media renderers on the LAN and drives them over
// SOAP (AVTransport and RenderingControl), without the server.
//
//   auto dlna = ProviderContainer::instance().read(dlnaClientProvider);
//   QList<DlnaDevice> renderers = co_await dlna->discover();
//   co_await dlna->play(renderers.first(), streamUrl, title, artist, album, seconds);
//
// Discovery sends three SSDP M-SEARCH datagrams, listens for answers, then
// reads each announced device description in turn; a renderer counts only
// when it answers a transport query. Where the search goes (group, port,
// local address, interface) and its timing are DlnaDiscoveryOptions, so a
// test can point it at a renderer inside its own network namespace, or at a
// responder on loopback, and nothing reaches the real network.
//
// Renderers are untrusted peers on the LAN:
// - a LOCATION (http or https) is read only on the very address the answer
//   came from: its host is that address, or a name that resolves to it (the
//   description is then read from the address itself); an answer cannot
//   send us to a third host;
// - one sender gives at most DlnaDiscoveryOptions::maxLocationsPerSender
//   LOCATIONs per search, and a search at most maxLocations;
// - redirects are never followed; descriptions larger than
//   DlnaClientOptions::maxDescriptionBytes and SOAP answers larger than
//   maxBodyBytes fail;
// - descriptions and answers are read by a tolerant element scanner on a
//   worker thread (dlna_xml.h), so no answer can hold up the window;
// - a control URL that names another host than the description's is
//   refused (for RenderingControl the renderer is then taken as having none).
//
// The client has its own HTTP client: no base URL, no interceptors, no
// credentials. It keeps no state between calls; every call copies what it
// needs, so the client may go away while a call is under way.

#include "core/network/http_failure.h"
#include "core/providers/provider.h"
#include "features/casting/domain/cast_device.h"

#include <QHash>
#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace moravine {

class HttpClient;

// The marker (HttpRequestOptions::extra) of a request sent to a renderer
// rather than to the server, so that its failure is told as the device's.
inline constexpr char kCastDeviceRequest[] = "castDevice";

// The renderer answered an action with a SOAP fault. The text form is the
// message (casting.dlnaRejected, with the renderer's error code and
// description when it sent them).
class DlnaException : public std::runtime_error {
public:
    explicit DlnaException(const QString &message)
        : std::runtime_error(message.toStdString()), _message(message) {}
    const QString &message() const { return _message; }

private:
    QString _message;
};

struct DlnaPlaybackStatus {
    // CurrentTransportState as sent (PLAYING, PAUSED_PLAYBACK, STOPPED,
    // TRANSITIONING, NO_MEDIA_PRESENT, ...); "STOPPED" when it was not read.
    QString transportState = QStringLiteral("STOPPED");
    // Whether the renderer told its transport state (a read that failed, on
    // a busy renderer or network, leaves the "STOPPED" above unsaid).
    bool transportStateRead = false;
    std::optional<QString> relTime;        // H:MM:SS[.fraction], as sent
    std::optional<QString> trackDuration;  // as sent
    std::optional<int> volume;             // CurrentVolume

    bool isPlaying() const { return transportState.toUpper() == QLatin1String("PLAYING"); }
    bool isPaused() const { return transportState.toUpper() == QLatin1String("PAUSED_PLAYBACK"); }

    friend bool operator==(const DlnaPlaybackStatus &, const DlnaPlaybackStatus &) = default;
};

struct DlnaDiscoveryOptions {
    using Milliseconds = std::chrono::milliseconds;

    // Where the M-SEARCH datagrams go.
    QHostAddress group{QStringLiteral("239.255.255.250")};
    quint16 port = 1900;
    // The local address the search socket binds to (port chosen by the
    // system).
    QHostAddress bindAddress{QHostAddress::AnyIPv4};
    // The interface multicast goes out on; empty: the system's choice.
    QString interfaceName;
    // Pause after each of the three sends, then the listening time.
    Milliseconds sendPause{150};
    Milliseconds listenTime{3000};
    // LOCATIONs taken from one sender, and in all, per search.
    int maxLocationsPerSender = 4;
    int maxLocations = 32;
    // The announced devices are read a few at a time, each probe (its
    // description and its transport query) within probeTimeout, and the
    // whole search, listening included, ends by searchDeadline whatever the
    // devices do: a probe still running then is dropped.
    int parallelProbes = 8;
    Milliseconds probeTimeout{2500};
    Milliseconds searchDeadline{9000};
};

struct DlnaClientOptions {
    std::chrono::milliseconds connectTimeout{4000};
    std::chrono::milliseconds receiveTimeout{5000};
    // The whole of one description or SOAP exchange, however steadily a
    // renderer trickles its answer.
    std::chrono::milliseconds deadline{15000};
    // The video check waits longer: the server may be remuxing.
    std::chrono::milliseconds videoProbeReceiveTimeout{40000};
    std::chrono::milliseconds videoProbeSendTimeout{5000};
    // The largest SOAP answer read.
    qint64 maxBodyBytes = 256 * 1024;
    // The largest device description read.
    qint64 maxDescriptionBytes = 64 * 1024;
    DlnaDiscoveryOptions discovery;
};

// The service URNs and the search targets, in the order they are searched.
inline constexpr const char *kDlnaAvTransportUrn = "urn:schemas-upnp-org:service:AVTransport:1";
inline constexpr const char *kDlnaRenderingControlUrn = "urn:schemas-upnp-org:service:RenderingControl:1";
QStringList dlnaSearchTargets();

class DlnaClient {
public:
    explicit DlnaClient(DlnaClientOptions options = {});

    const DlnaClientOptions &options() const { return _core->options; }

    // ---- Discovery ----

    // The renderers that answered, in the order their descriptions were
    // first announced, each UDN once. Never fails: socket errors end the
    // search early, an unreadable or silent device is left out.
    //
    // `known`: the renderers found by earlier searches. Their hosts' answers
    // are probed first and are taken even when other senders have filled
    // the search's cap (one of theirs makes room). A UDN stays with the host
    // it was found on: an answer with a known UDN from another host is left
    // out while the known host still answers a transport query (a device
    // that copies a renderer's UDN never takes its place); within one
    // search, the first host announced for a UDN has it.
    QCoro::Task<QList<DlnaDevice>> discover(QList<DlnaDevice> known = {}) const;
    // The description at `url`, when it is readable and the renderer answers
    // a transport query; none otherwise. Fails as fetchDeviceDescription.
    QCoro::Task<std::optional<DlnaDevice>> probeDevice(QString url) const;
    // Reads the description at `url`. None for a description without a
    // friendly name or a usable AVTransport control URL, or a 2xx other than
    // 200. Throws HttpFailure for transport failures, statuses outside 200
    // to 299, redirects and answers over the size limit.
    QCoro::Task<std::optional<DlnaDevice>> fetchDeviceDescription(QString url) const;

    // ---- Control ----
    // Control calls read every answer below 500: one that says "Fault"
    // throws DlnaException; any other 2xx or 3xx is success, a 4xx throws
    // HttpFailure with its status. A status of 500 or more (a fault sent as
    // the UPnP architecture prescribes included) and transport failures
    // throw HttpFailure.

    // Stop (failures ignored), SetAVTransportURI with audio metadata, Play.
    QCoro::Task<void> play(DlnaDevice device, QString url, QString title, std::optional<QString> artist = {},
                           std::optional<QString> album = {}, std::optional<int> durationSeconds = {}) const;
    // The same with video metadata.
    QCoro::Task<void> playVideo(DlnaDevice device, QString url, QString title, std::optional<QString> artist = {},
                                std::optional<QString> album = {}, std::optional<int> durationSeconds = {},
                                std::optional<int> width = {}, std::optional<int> height = {}) const;
    QCoro::Task<void> stop(DlnaDevice device) const;
    QCoro::Task<void> pause(DlnaDevice device) const;
    // Play at speed 1.
    QCoro::Task<void> resume(DlnaDevice device) const;
    // Sends nothing when the renderer has no RenderingControl; otherwise
    // SetVolume with `volume` clamped to 0..100.
    QCoro::Task<void> setVolume(DlnaDevice device, int volume) const;
    // Transport state, position and volume, each read on its own. Never fails.
    QCoro::Task<DlnaPlaybackStatus> getStatus(DlnaDevice device) const;
    // True when a HEAD of `url` answers 200 with a video/mp4 content type.
    // Never fails.
    QCoro::Task<bool> hasCastVideo(QString url) const;

    // ---- Building blocks (exposed for tests) ----

    // The M-SEARCH datagram for one search target.
    static QByteArray searchDatagram(const QString &searchTarget);
    // The trimmed value of the first "location:" header line (any letter
    // case, no blank before the colon); none when there is none or it is empty.
    static std::optional<QString> extractLocationHeader(const QString &datagram);
    // The whole SOAP request body for one action.
    static QByteArray soapEnvelope(const QString &actionBody);
    // "<u:Action xmlns:u=\"urn\">\n  <Arg>value</Arg>\n...</u:Action>";
    // values are written as given (escape them first).
    static QString actionBody(const QString &action, const QString &serviceUrn,
                              const QList<std::pair<QString, QString>> &arguments);
    // The first element named `name` (any prefix, attributes, letter case),
    // its content trimmed and its entities decoded (dlna_xml.h); none when
    // there is none.
    static std::optional<QString> extractTag(const QString &text, const QString &name);
    static QString xmlEscape(const QString &text);
    // "HH:MM:SS"; "00:00:00" for none or less than one second.
    static QString formatDuration(std::optional<int> seconds);
    static QString buildDidl(const QString &url, const QString &title, const std::optional<QString> &artist,
                             const std::optional<QString> &album, std::optional<int> durationSeconds);
    static QString buildVideoDidl(const QString &url, const QString &title, const std::optional<QString> &artist,
                                  const std::optional<QString> &album, std::optional<int> durationSeconds,
                                  std::optional<int> width, std::optional<int> height);
    // The control URL of the first service block naming `serviceName`,
    // resolved against `descriptionUrl`; none when absent, empty or on
    // another host.
    static std::optional<QString> findServiceControlUrl(const QString &description, const QString &serviceName,
                                                        const QString &descriptionUrl);
    // `controlUrl` made absolute against the scheme, host and port of
    // `descriptionUrl` (from the root, never from the description's folder).
    static QString resolveUrl(const QString &descriptionUrl, const QString &controlUrl);
    // The description URL of an SSDP answer from `sender`, when it may be
    // read: http or https, and its host the sender's address or a name (a
    // name is read only once it resolves to the sender, see discover()).
    static std::optional<QString> acceptedLocation(const QString &location, const QHostAddress &sender);
    // `location` with its host name replaced by `sender` when one of
    // `resolved` is the sender; none otherwise. A literal address passes as
    // it is when it is the sender.
    static std::optional<QString> pinnedLocation(const QString &location, const QHostAddress &sender,
                                                 const QList<QHostAddress> &resolved);

private:
    struct Core {
        DlnaClientOptions options;
        std::shared_ptr<HttpClient> http;
        std::shared_ptr<HttpClient> descriptions;
    };
    struct Announced {
        QString location;
        QHostAddress sender;
    };
    static QCoro::Task<QHash<QString, QString>> sendSoap(std::shared_ptr<Core> core, QString controlUrl, QString serviceUrn,
                                         QString action, QList<std::pair<QString, QString>> arguments);
    // `alias`: the host name the LOCATION gave for the address in `url`.
    static QCoro::Task<std::optional<DlnaDevice>> fetchDescription(std::shared_ptr<Core> core, QString url,
                                                                   QString alias = {});
    static QCoro::Task<std::optional<DlnaDevice>> probe(std::shared_ptr<Core> core, QString url, QString alias = {});
    static QCoro::Task<QList<DlnaDevice>> runDiscovery(std::shared_ptr<Core> core, QList<DlnaDevice> known);
    static QCoro::Task<QList<Announced>> searchLocations(DlnaDiscoveryOptions options, QStringList knownHosts);
    // One announced device, within the probe timeout; none on any failure.
    static QCoro::Task<std::optional<DlnaDevice>> probeAnnounced(std::shared_ptr<Core> core, Announced entry);
    // Every entry, parallelProbes at a time, until all are done or `budget`
    // has passed; the result of each entry (none when not done in time).
    static QCoro::Task<QList<std::optional<DlnaDevice>>> probeAll(std::shared_ptr<Core> core,
                                                                  QList<Announced> entries,
                                                                  std::chrono::milliseconds budget);
    // Whether the renderer answers a transport query.
    static QCoro::Task<bool> answersTransport(std::shared_ptr<Core> core, DlnaDevice device);
    static QCoro::Task<void> playWith(std::shared_ptr<Core> core, DlnaDevice device, QString url, QString metadata);
    static QCoro::Task<DlnaPlaybackStatus> readStatus(std::shared_ptr<Core> core, DlnaDevice device);
    static QCoro::Task<bool> probeVideo(std::shared_ptr<Core> core, QString url);

    std::shared_ptr<Core> _core;
};

// One DlnaClient with the default options, made on first use.
// The options of the default client: the SSDP group, or the host:port in
// MORAVINE_SSDP_TARGET when that is set.
DlnaClientOptions dlnaClientOptionsFromEnvironment();
extern const Provider<DlnaClient> dlnaClientProvider;

}  // namespace moravine
