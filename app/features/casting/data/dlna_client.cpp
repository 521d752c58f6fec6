/*
 * Builds the search and SOAP messages for DLNA renderers, checks the addresses they announce, and
 * drives playback over HTTP. A play goes from the metadata builders through playWith to sendSoap,
 * which posts one action and returns the fields of the answer. Argument values enter the XML as
 * they stand, so whoever fills them must escape them first. Commands fail with an exception, while
 * the status read and the video probe turn failures into unset fields or false. The coroutines
 * share the Core, which holds the options and two HTTP clients, and so do not depend on the
 * DlnaClient object.
 */
#include "features/casting/data/dlna_client.h"

#include "core/async/completer.h"
#include "core/async/timeout.h"
#include "core/diagnostics/diag_log.h"
#include "core/network/http_client.h"
#include "core/network/udp_search.h"
#include "features/casting/data/dlna_client_internal.h"
#include "features/casting/data/dlna_xml.h"
#include "features/casting/data/multicast_lock.h"
#include "l10n/app_localizations.h"

#include <QElapsedTimer>
#include <QHostInfo>
#include <QTimer>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QUdpSocket>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <exception>

namespace moravine {

namespace dlna_detail {

// Gives an IPv4 address mapped into IPv6 (the ::ffff: form) as plain IPv4, and leaves other
// addresses as they are. pinnedLocation relies on this to write the short form into URLs.
QHostAddress plainAddress(const QHostAddress &address) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4 && address.protocol() == QAbstractSocket::IPv6Protocol) return QHostAddress(v4);
    return address;
}

}  // namespace dlna_detail

using namespace dlna_detail;

namespace {

// The renderer's refusal: "Fault" anywhere in an answer below 500.
bool isSoapFault(const QByteArray &body) { return body.contains("Fault"); }

// Code and description are added only when the renderer sent them non-empty; otherwise the message
// just names the refused action.
QString faultMessage(const QString &actionUrn, const dlna_xml::SoapAnswer &answer) {
    const AppLocalizations &texts = AppLocalizations::of();
    QString message = texts.text(QStringLiteral("casting.dlnaRejected"), {{QStringLiteral("action"), actionUrn}});
    const std::optional<QString> code = answer.value(QStringLiteral("errorCode"));
    if (code && !code->isEmpty())
        message += texts.text(QStringLiteral("casting.dlnaErrorCode"), {{QStringLiteral("code"), *code}});
    const std::optional<QString> description = answer.value(QStringLiteral("errorDescription"));
    if (description && !description->isEmpty())
        message += texts.text(QStringLiteral("casting.dlnaErrorDescription"),
                              {{QStringLiteral("description"), *description}});
    return message;
}

// Unreadable text gives none and not 0, so an unknown volume is not taken for silence. " 35 "
// gives 35.
std::optional<int> parseDecimal(const std::optional<QString> &text) {
    if (!text) return std::nullopt;
    bool ok = false;
    const int value = text->trimmed().toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return value;
}

// Pads but never cuts: 7 gives "07" and 123 gives "123".
QString twoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

// The host as it goes into a URL: IPv6 literals in brackets.
QString urlHost(const QString &host) {
    return host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
}

}  // namespace

namespace dlna_detail {

// The control URL of the first service naming `serviceName`, resolved and on
// the description's host (a control URL on `alias`, the name the address
// was announced under, is taken to the address itself).
std::optional<QString> controlUrlOf(const dlna_xml::Description &description, const QString &serviceName,
                                    const QString &descriptionUrl, const QString &alias) {
    const QString descriptionHost = QUrl(descriptionUrl).host();
    for (const dlna_xml::Service &service : description.services) {
        // A substring test, so the name AVTransport matches a service text that contains
        // AVTransport:1 as well as AVTransport:2.
        if (!service.text.contains(serviceName)) continue;
        // A service without a control URL is passed over, and a later one with the same name can
        // still be used.
        if (!service.controlUrl || service.controlUrl->isEmpty()) continue;
        QUrl resolved(DlnaClient::resolveUrl(descriptionUrl, *service.controlUrl));
        // Must run before the host check below, which would otherwise drop a control URL that uses
        // the announced name. Only the host is replaced: with alias tv.local, the URL keeps its
        // port and path but gets the description's host.
        if (!alias.isEmpty() && resolved.host().compare(alias, Qt::CaseInsensitive) == 0)
            resolved.setHost(descriptionHost);
        // An absolute control URL may not send our commands to another host.
        if (resolved.host().compare(descriptionHost, Qt::CaseInsensitive) != 0) continue;
        return resolved.toString(QUrl::FullyEncoded);
    }
    return std::nullopt;
}

}  // namespace dlna_detail

QStringList dlnaSearchTargets() {
    // Ordered from narrow to broad: media renderers, then the transport service, then whatever
    // answers SSDP.
    return {QStringLiteral("urn:schemas-upnp-org:device:MediaRenderer:1"), avTransport(), QStringLiteral("ssdp:all")};
}

DlnaClient::DlnaClient(DlnaClientOptions options) : _core(std::make_shared<Core>()) {
    HttpClientOptions http;
    http.connectTimeout = options.connectTimeout;
    http.receiveTimeout = options.receiveTimeout;
    http.deadline = options.deadline;
    // A redirect comes back as the answer itself, so a request goes only to the host its URL
    // names.
    http.followRedirects = false;
    http.maxResponseBytes = options.maxBodyBytes;
    HttpClientOptions descriptions = http;
    // Descriptions get their own client because their size limit differs from that of the other
    // answers.
    descriptions.maxResponseBytes = options.maxDescriptionBytes;
    // Moved only after both sets of HTTP options have been filled from it.
    _core->options = std::move(options);
    _core->http = std::make_shared<HttpClient>(http);
    _core->descriptions = std::make_shared<HttpClient>(descriptions);
}

// ---- Building blocks -----------------------------------------------------

QByteArray DlnaClient::searchDatagram(const QString &searchTarget) {
    // SSDP wants CRLF line ends, and the empty line closes the message. MX: 2 lets devices spread
    // their answers over two seconds, so a search has to listen at least that long. The HOST line
    // is fixed text and does not follow a changed search target address.
    return QByteArrayLiteral("M-SEARCH * HTTP/1.1\r\n"
                             "HOST: 239.255.255.250:1900\r\n"
                             "MAN: \"ssdp:discover\"\r\n"
                             "MX: 2\r\n"
                             "ST: ") +
           searchTarget.toUtf8() + QByteArrayLiteral("\r\n\r\n");
}

std::optional<QString> DlnaClient::extractLocationHeader(const QString &datagram) {
    // The CRLF pair stands first in the pattern, so it counts as one line end and not as two.
    static const QRegularExpression lineEnd(QStringLiteral("\\r\\n|\\r|\\n"));
    const QStringList lines = datagram.split(lineEnd);
    for (const QString &line : lines) {
        // Header names are compared without regard to case, so "LOCATION:" and "Location:" both
        // match.
        if (!line.toLower().startsWith(QLatin1String("location:"))) continue;
        // "location:" has 9 characters; the rest of the line is the value.
        const QString value = line.mid(9).trimmed();
        // The first location line decides: when it is empty, later lines are not tried.
        if (value.isEmpty()) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

// The action body is put in unescaped, so it must already be well-formed XML, as actionBody builds
// it.
QByteArray DlnaClient::soapEnvelope(const QString &actionBody) {
    const QString envelope =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                       "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                       "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\r\n"
                       "  <s:Body>\r\n") +
        actionBody + QStringLiteral("\r\n  </s:Body>\r\n</s:Envelope>");
    return envelope.toUtf8();
}

// Writes one element per argument, in the order given, inside the action element. Values are not
// escaped here; text that may hold markup characters must pass through xmlEscape first, as
// playWith does.
QString DlnaClient::actionBody(const QString &action, const QString &serviceUrn, const Arguments &arguments) {
    QString body = QStringLiteral("<u:") + action + QStringLiteral(" xmlns:u=\"") + serviceUrn + QStringLiteral("\">\n");
    for (const auto &[name, value] : arguments)
        body += QStringLiteral("  <") + name + QLatin1Char('>') + value + QStringLiteral("</") + name +
                QStringLiteral(">\n");
    body += QStringLiteral("</u:") + action + QLatin1Char('>');
    return body;
}

std::optional<QString> DlnaClient::extractTag(const QString &text, const QString &name) {
    return dlna_xml::firstElementText(text.toUtf8(), name);
}

QString DlnaClient::xmlEscape(const QString &text) {
    QString escaped = text;
    // The ampersand goes first. Done later, it would escape the entities just written, and a
    // less-than sign would end as &amp;lt; instead of &lt;.
    escaped.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    escaped.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    escaped.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    escaped.replace(QLatin1Char('\''), QStringLiteral("&apos;"));
    return escaped;
}

QString DlnaClient::formatDuration(std::optional<int> seconds) {
    // An unknown, zero or negative length is written as zero time.
    if (!seconds || *seconds < 1) return QStringLiteral("00:00:00");
    const int total = *seconds;
    // 3725 s gives 3725 / 3600 = 1, then 125 / 60 = 2, then 5, so "01:02:05". From 100 hours on,
    // the first part simply grows: 360000 s gives "100:00:00".
    return twoDigits(total / 3600) + QLatin1Char(':') + twoDigits((total % 3600) / 60) + QLatin1Char(':') +
           twoDigits(total % 60);
}

namespace {

// Ends inside the open album element, so the text a caller appends must begin by closing it. The
// artist is written twice, as creator and as artist, and both stay empty when it is unknown.
QString didlHead(const QString &title, const std::optional<QString> &artist, const std::optional<QString> &album) {
    const QString escapedArtist = DlnaClient::xmlEscape(artist.value_or(QString()));
    return QStringLiteral("<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
                          "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                          "xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\">"
                          "<item id=\"0\" parentID=\"-1\" restricted=\"1\"><dc:title>") +
           DlnaClient::xmlEscape(title) + QStringLiteral("</dc:title><dc:creator>") + escapedArtist +
           QStringLiteral("</dc:creator><upnp:artist>") + escapedArtist + QStringLiteral("</upnp:artist><upnp:album>") +
           DlnaClient::xmlEscape(album.value_or(QString()));
}

}  // namespace

// Offers the same URL twice, as audio/mpeg and as any audio type, so a renderer that chooses by
// protocolInfo can match either entry. The result is XML in its own right, and playWith escapes it
// once more for the envelope.
QString DlnaClient::buildDidl(const QString &url, const QString &title, const std::optional<QString> &artist,
                              const std::optional<QString> &album, std::optional<int> durationSeconds) {
    const QString duration = formatDuration(durationSeconds);
    const QString escapedUrl = xmlEscape(url);
    return didlHead(title, artist, album) +
           QStringLiteral("</upnp:album><upnp:class>object.item.audioItem.musicTrack</upnp:class>"
                          "<res protocolInfo=\"http-get:*:audio/mpeg:*\" duration=\"") +
           duration + QStringLiteral("\">") + escapedUrl +
           QStringLiteral("</res><res protocolInfo=\"http-get:*:audio/*:*\" duration=\"") + duration +
           QStringLiteral("\">") + escapedUrl + QStringLiteral("</res></item></DIDL-Lite>");
}

QString DlnaClient::buildVideoDidl(const QString &url, const QString &title, const std::optional<QString> &artist,
                                   const std::optional<QString> &album, std::optional<int> durationSeconds,
                                   std::optional<int> width, std::optional<int> height) {
    QString resolution;
    // The attribute needs both sides, each at least 1; otherwise it is left out. 1920 and 1080
    // give resolution="1920x1080".
    if (width && height && *width >= 1 && *height >= 1)
        resolution = QStringLiteral(" resolution=\"%1x%2\"").arg(*width).arg(*height);
    return didlHead(title, artist, album) +
           QStringLiteral("</upnp:album><upnp:class>object.item.videoItem</upnp:class>"
                          "<res protocolInfo=\"http-get:*:video/mp4:*\" duration=\"") +
           formatDuration(durationSeconds) + QLatin1Char('"') + resolution + QLatin1Char('>') + xmlEscape(url) +
           QStringLiteral("</res></item></DIDL-Lite>");
}

QString DlnaClient::resolveUrl(const QString &descriptionUrl, const QString &controlUrl) {
    // An absolute URL is returned unchanged, whatever its host; controlUrlOf compares the host
    // afterwards.
    if (controlUrl.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        controlUrl.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return controlUrl;
    const QUrl base(descriptionUrl);
    const QString scheme = base.scheme().toLower();
    // The port is always written out, with the default of the scheme when the description names
    // none. A description over http on tv.local without a port and the control path /ctl/av lead
    // to tv.local, port 80, path /ctl/av.
    const int port = base.port(scheme == QLatin1String("https") ? 443 : 80);
    const QString path = controlUrl.startsWith(QLatin1Char('/')) ? controlUrl : QLatin1Char('/') + controlUrl;
    return scheme + QStringLiteral("://") + urlHost(base.host()) + QLatin1Char(':') + QString::number(port) + path;
}

std::optional<QString> DlnaClient::findServiceControlUrl(const QString &description, const QString &serviceName,
                                                         const QString &descriptionUrl) {
    // The empty alias means no host is rewritten, so an absolute control URL must already use the
    // description's host.
    return controlUrlOf(dlna_xml::readDescription(description.toUtf8()), serviceName, descriptionUrl, QString());
}

// A first check that needs no name lookup: the location must be a strict http or https URL with a
// host, and a literal address must be the one the answer came from. A host name passes for now,
// and pinnedLocation decides about it.
std::optional<QString> DlnaClient::acceptedLocation(const QString &location, const QHostAddress &sender) {
    const QUrl url(location, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return std::nullopt;
    QHostAddress host;
    if (!host.setAddress(url.host())) return location;  // a name: read once it resolves to the sender
    // Both sides are brought to plain form, so a sender seen as mapped IPv6 still equals its IPv4
    // address in the URL.
    if (!plainAddress(host).isEqual(plainAddress(sender))) return std::nullopt;
    return location;
}

// Settles a location once its host name has been looked up, with `resolved` as the result of that
// lookup. The location is returned only when it leads to the sender.
std::optional<QString> DlnaClient::pinnedLocation(const QString &location, const QHostAddress &sender,
                                                  const QList<QHostAddress> &resolved) {
    if (!acceptedLocation(location, sender)) return std::nullopt;
    QUrl url(location, QUrl::StrictMode);
    QHostAddress literal;
    // A literal address was already compared with the sender by acceptedLocation, so it needs no
    // lookup result.
    if (literal.setAddress(url.host())) return location;
    const QHostAddress from = plainAddress(sender);
    const bool matches = std::any_of(resolved.cbegin(), resolved.cend(),
                                     [&](const QHostAddress &a) { return plainAddress(a).isEqual(from); });
    // An empty lookup result also ends here.
    if (!matches) return std::nullopt;
    // Replacing the name with the checked address means later requests do not look the name up
    // again and possibly reach another host. Port and path stay.
    url.setHost(from.toString());
    return url.toString(QUrl::FullyEncoded);
}

// ---- SOAP ----------------------------------------------------------------

QCoro::Task<QHash<QString, QString>> DlnaClient::sendSoap(std::shared_ptr<Core> core, QString controlUrl,
                                                          QString serviceUrn, QString action, Arguments arguments) {
    // Posts one action and returns the fields of the answer. It throws DlnaException when the
    // renderer refuses and HttpFailure when the exchange itself fails, and callers that must go on
    // have to catch both.
    const QString actionUrn = serviceUrn + QLatin1Char('#') + action;
    HttpRequest request = HttpRequest::post(controlUrl);
    // Below 500 the answer decides; 500 and above are the client's error.
    request.withBody(soapEnvelope(actionBody(action, serviceUrn, arguments)), "text/xml; charset=\"utf-8\"")
        .withHeader("SOAPACTION", '"' + actionUrn.toUtf8() + '"')
        .withResponseType(HttpResponseType::bytes)
        .withStatusRule([](int status) { return status > 0 && status < 500; })
        .withRedirects(false);
    request.options.extra.insert(QString::fromLatin1(kCastDeviceRequest), true);
    // Copied before the request is moved into send(), because the HttpFailure below still needs
    // these options.
    const HttpRequestOptions sent = request.options;
    auto send = core->http->send(std::move(request));
    const HttpResponseData response = co_await std::move(send);
    const QByteArray body = response.body;
    // Parsing runs on a pool thread, so a large answer does not hold up the calling thread. The
    // lambda has its own copy of the body.
    auto reading = QtConcurrent::run([body]() { return dlna_xml::readSoapAnswer(body); });
    const dlna_xml::SoapAnswer answer = co_await reading;
    // Tested before the status code, so a 4xx that carries a fault is reported with the renderer's
    // own code and description, and a fault sent with status 200 is noticed too.
    if (isSoapFault(body)) throw DlnaException(faultMessage(actionUrn, answer));
    // A 4xx that is no refusal in SOAP terms (a wrong control path, a
    // renderer's web server) did not carry the action out either.
    if (response.statusCode >= 400) throw HttpFailure(HttpFailureKind::badResponse, sent, response);
    co_return answer.values;
}

// ---- Control -------------------------------------------------------------

QCoro::Task<void> DlnaClient::playWith(std::shared_ptr<Core> core, DlnaDevice device, QString url, QString metadata) {
    // Stop, SetAVTransportURI and Play go out strictly one after another, each waiting for the
    // answer before it. Only a failed Stop is passed over; when the renderer refuses the URL, the
    // exception leaves here and Play is not sent.
    try {
        auto stopping = sendSoap(core, device.avTransportControlUrl, avTransport(), QStringLiteral("Stop"), kInstance);
        co_await std::move(stopping);
    } catch (const std::exception &) {
        // A renderer that has nothing loaded may refuse to stop.
    }
    // The metadata is XML carried as text inside XML, so it is escaped a second time. A title "A &
    // B" is &amp; in the metadata and &amp;amp; in the envelope; the renderer's parser undoes one
    // level and finds the metadata intact.
    const Arguments setUri{{QStringLiteral("InstanceID"), QStringLiteral("0")},
                           {QStringLiteral("CurrentURI"), xmlEscape(url)},
                           {QStringLiteral("CurrentURIMetaData"), xmlEscape(metadata)}};
    auto setting =
        sendSoap(core, device.avTransportControlUrl, avTransport(), QStringLiteral("SetAVTransportURI"), setUri);
    co_await std::move(setting);
    // Speed 1 is normal playback speed.
    const Arguments play{{QStringLiteral("InstanceID"), QStringLiteral("0")},
                         {QStringLiteral("Speed"), QStringLiteral("1")}};
    auto playing = sendSoap(core, device.avTransportControlUrl, avTransport(), QStringLiteral("Play"), play);
    co_await std::move(playing);
}

QCoro::Task<void> DlnaClient::play(DlnaDevice device, QString url, QString title, std::optional<QString> artist,
                                   std::optional<QString> album, std::optional<int> durationSeconds) const {
    // Built before url is moved into playWith, as the metadata repeats it.
    const QString metadata = buildDidl(url, title, artist, album, durationSeconds);
    return playWith(_core, std::move(device), std::move(url), metadata);
}

QCoro::Task<void> DlnaClient::playVideo(DlnaDevice device, QString url, QString title, std::optional<QString> artist,
                                        std::optional<QString> album, std::optional<int> durationSeconds,
                                        std::optional<int> width, std::optional<int> height) const {
    // Width and height go only into the metadata; the commands sent are the same as for audio.
    const QString metadata = buildVideoDidl(url, title, artist, album, durationSeconds, width, height);
    return playWith(_core, std::move(device), std::move(url), metadata);
}

namespace {

// Turns a SOAP call into a task without a result. The call lives in this coroutine's frame until
// it is done, and its exceptions pass through to the caller.
QCoro::Task<void> discardBody(QCoro::Task<QHash<QString, QString>> soap) { co_await std::move(soap); }

}  // namespace

QCoro::Task<void> DlnaClient::stop(DlnaDevice device) const {
    // Unlike the Stop inside playWith, a refusal here reaches the caller.
    return discardBody(sendSoap(_core, device.avTransportControlUrl, avTransport(), QStringLiteral("Stop"), kInstance));
}

QCoro::Task<void> DlnaClient::pause(DlnaDevice device) const {
    return discardBody(
        sendSoap(_core, device.avTransportControlUrl, avTransport(), QStringLiteral("Pause"), kInstance));
}

QCoro::Task<void> DlnaClient::resume(DlnaDevice device) const {
    const Arguments play{{QStringLiteral("InstanceID"), QStringLiteral("0")},
                         {QStringLiteral("Speed"), QStringLiteral("1")}};
    // Play without a new SetAVTransportURI goes on with what the renderer has loaded.
    return discardBody(sendSoap(_core, device.avTransportControlUrl, avTransport(), QStringLiteral("Play"), play));
}

QCoro::Task<void> DlnaClient::setVolume(DlnaDevice device, int volume) const {
    // A renderer without a volume service counts as done, not as failed. This function is no
    // coroutine, so the small lambda supplies the finished task; it captures nothing and leaves
    // nothing dangling.
    if (!device.renderingControlUrl) return []() -> QCoro::Task<void> { co_return; }();
    // The volume is limited to 0 to 100 before it is sent, so 130 goes out as 100.
    const Arguments arguments{{QStringLiteral("InstanceID"), QStringLiteral("0")},
                              {QStringLiteral("Channel"), QStringLiteral("Master")},
                              {QStringLiteral("DesiredVolume"), QString::number(std::clamp(volume, 0, 100))}};
    return discardBody(
        sendSoap(_core, *device.renderingControlUrl, renderingControl(), QStringLiteral("SetVolume"), arguments));
}

// Asks for transport state, position and volume one after another, each in its own try block. A
// failed question leaves its fields at their defaults and does not keep the next one from being
// asked, so the status may be partly filled.
QCoro::Task<DlnaPlaybackStatus> DlnaClient::readStatus(std::shared_ptr<Core> core, DlnaDevice device) {
    using Answer = QHash<QString, QString>;
    // Keeps an absent field apart from an empty one. The names are given in lower case, the form
    // in which the answer's values are looked up here.
    const auto field = [](const Answer &answer, const char *name) -> std::optional<QString> {
        const auto it = answer.constFind(QString::fromLatin1(name));
        if (it == answer.constEnd()) return std::nullopt;
        return *it;
    };
    DlnaPlaybackStatus status;
    try {
        auto ask = sendSoap(core, device.avTransportControlUrl, avTransport(), QStringLiteral("GetTransportInfo"),
                            kInstance);
        const Answer answer = co_await std::move(ask);
        if (const auto state = field(answer, "currenttransportstate")) {
            status.transportState = *state;
            // Tells a state the renderer reported from the default the status starts with.
            status.transportStateRead = true;
        }
    } catch (const std::exception &) {
    }
    try {
        auto ask = sendSoap(core, device.avTransportControlUrl, avTransport(), QStringLiteral("GetPositionInfo"),
                            kInstance);
        const Answer answer = co_await std::move(ask);
        status.relTime = field(answer, "reltime");
        status.trackDuration = field(answer, "trackduration");
    } catch (const std::exception &) {
    }
    // The volume is asked for only when the renderer has a control URL for it; otherwise it stays
    // unset.
    if (device.renderingControlUrl) {
        try {
            const Arguments arguments{{QStringLiteral("InstanceID"), QStringLiteral("0")},
                                      {QStringLiteral("Channel"), QStringLiteral("Master")}};
            auto ask = sendSoap(core, *device.renderingControlUrl, renderingControl(), QStringLiteral("GetVolume"),
                                arguments);
            const Answer answer = co_await std::move(ask);
            // An answer that is not a whole number also leaves the volume unset.
            status.volume = parseDecimal(field(answer, "currentvolume"));
        } catch (const std::exception &) {
        }
    }
    co_return status;
}

QCoro::Task<DlnaPlaybackStatus> DlnaClient::getStatus(DlnaDevice device) const {
    return readStatus(_core, std::move(device));
}

// Asks with HEAD, so the headers tell whether there is a video and no content is fetched. The
// deadline is the receive timeout plus the connect timeout: 5 s and 3 s would end the probe after
// 8 s.
QCoro::Task<bool> DlnaClient::probeVideo(std::shared_ptr<Core> core, QString url) {
    HttpRequest request = HttpRequest::make("HEAD", url);
    request.withTimeouts(std::nullopt, core->options.videoProbeReceiveTimeout, core->options.videoProbeSendTimeout)
        .withDeadline(core->options.videoProbeReceiveTimeout + core->options.connectTimeout)
        .withStatusRule([](int status) { return status < 500; })
        .withResponseType(HttpResponseType::bytes)
        .withRedirects(false);
    try {
        auto send = core->http->send(std::move(request));
        const HttpResponseData response = co_await std::move(send);
        // Only a plain 200 counts, so a redirect or a 404 gives false. The type is compared in
        // lower case and may carry parameters, as in "Video/MP4; codecs=avc1".
        co_return response.statusCode == 200 &&
            response.headers.value("content-type").toLower().contains("video/mp4");
    } catch (const std::exception &) {
        // A timeout, a lost connection or a status of 500 and above all mean that there is no
        // video to cast.
        co_return false;
    }
}

QCoro::Task<bool> DlnaClient::hasCastVideo(QString url) const { return probeVideo(_core, std::move(url)); }

DlnaClientOptions dlnaClientOptionsFromEnvironment() {
    DlnaClientOptions options;
    // MORAVINE_SSDP_TARGET=host:port sends the searches there instead of the
    // SSDP group (a loopback host also binds the search socket to loopback).
    const QString target = qEnvironmentVariable("MORAVINE_SSDP_TARGET").trimmed();
    // The last colon separates the port, since an IPv6 host contains colons of its own.
    const qsizetype colon = target.lastIndexOf(QLatin1Char(':'));
    // Covers an unset variable, where there is no colon (-1), and a missing host, as in ":1900"
    // (0).
    if (colon <= 0) return options;
    bool ok = false;
    const uint port = target.mid(colon + 1).toUInt(&ok);
    // Takes a literal address only and looks up no names, so "localhost:1900" leaves the default
    // options in force.
    const QHostAddress host(target.left(colon));
    // Everything is checked before the first option is set, so an unusable value never leaves a
    // half-changed search target.
    if (!ok || port == 0 || port > 65535 || host.isNull()) return options;
    options.discovery.group = host;
    options.discovery.port = quint16(port);
    if (host.isLoopback()) options.discovery.bindAddress = QHostAddress(QHostAddress::LocalHost);
    return options;
}

// The environment is read when the provider builds the client; a later change of the variable does
// not reach a client that already exists.
const Provider<DlnaClient> dlnaClientProvider(QStringLiteral("dlnaClientProvider"), [](ProviderRef &) {
    return std::make_shared<DlnaClient>(dlnaClientOptionsFromEnvironment());
});

}  // namespace moravine
