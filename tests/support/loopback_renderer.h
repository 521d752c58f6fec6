/*
 * Every request goes through one handler, answer(), which serves the description by its path and
 * picks the rest by the SOAPACTION header. It logs the action, updates the transport state or the
 * volume, and wraps the reply with soap(). device() gives two control URLs on the same responder,
 * so both services share one log and one state. Tests read the public fields directly and may also
 * set them, since the status replies are built from the current values.
 */
#pragma once
// A DLNA renderer on loopback for the screens' tests: it answers its
// description and the AVTransport and RenderingControl actions, its
// transport state follows what it is told (SetAVTransportURI stops, Play
// plays, Pause pauses, Stop stops), and it keeps every action and every URI
// it was given. Nothing leaves loopback.
//
//   test::LoopbackRenderer renderer;
//   co_await cast->castTrack(track, CastDevice::fromDlna(renderer.device()));
//   QCOMPARE(renderer.commands(), QByteArrayList({"Stop", "SetAVTransportURI", "Play"}));

#include "features/casting/domain/cast_device.h"
#include "support/raw_http_responder.h"

#include <QByteArrayList>
#include <QStringList>

namespace moravine::test {

// The text of the argument `name` in a SOAP request's body, none when absent.
inline QByteArray soapArgument(const QByteArray &body, const QByteArray &name) {
    // Only a bare tag matches, without a prefix or attributes. The 2 stands for the angle
    // brackets: in "<A>xy</A>" start is 0 and end is 5, so mid(3, 2) gives "xy".
    const qsizetype start = body.indexOf("<" + name + ">");
    const qsizetype end = body.indexOf("</" + name + ">");
    // An absent argument and an empty one both come back as an empty array, so a caller can't tell
    // them apart.
    if (start < 0 || end < 0) return {};
    return body.mid(start + name.size() + 2, end - start - name.size() - 2);
}

class LoopbackRenderer {
public:
    explicit LoopbackRenderer(const QString &udn = QStringLiteral("uuid:loopback-tv"),
                              const QString &name = QStringLiteral("Loopback TV")) : _udn(udn), _name(name) {
        // The handler captures `this`, so the renderer has to stay at the address where it was
        // built for as long as requests can arrive.
        http.setHandler([this](const RawHttpRequest &request) { return answer(request); });
        // qFatal ends the program, so a test that gets past the constructor has a listening
        // renderer.
        if (!http.listen()) qFatal("loopback renderer cannot listen");
    }

    DlnaDevice device() const {
        DlnaDevice device;
        device.udn = _udn;
        device.friendlyName = _name;
        device.avTransportControlUrl = http.baseUrl() + QStringLiteral("/avt");
        device.renderingControlUrl = http.baseUrl() + QStringLiteral("/rc");
        device.host = QStringLiteral("127.0.0.1");
        return device;
    }

    // The actions other than the status reads, in order.
    QByteArrayList commands() const {
        // Filters a copy on each call and leaves `actions` complete. SetVolume and actions that
        // answer() doesn't recognise stay in the result.
        QByteArrayList out;
        for (const QByteArray &action : actions)
            if (action != "GetTransportInfo" && action != "GetPositionInfo" && action != "GetVolume") out << action;
        return out;
    }

    RawHttpResponder http;
    // Sent word for word as CurrentTransportState, so a test can put the renderer in another state
    // by assigning here.
    QString state = QStringLiteral("NO_MEDIA_PRESENT");
    QByteArrayList actions;
    QStringList uris;  // every SetAVTransportURI, unescaped once
    int volume = 40;

private:
    // `inner` is inserted as raw XML, so its markup characters must already be escaped.
    static QByteArray soap(const QByteArray &action, const QByteArray &inner) {
        return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><u:" +
               action + "Response xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\">" + inner + "</u:" + action +
               "Response></s:Body></s:Envelope>";
    }

    QByteArray answer(const RawHttpRequest &request) {
        if (request.path == "/description.xml")
            return RawHttpResponder::answer(
                200,
                "<?xml version=\"1.0\"?><root><device><friendlyName>" + _name.toUtf8() + "</friendlyName><UDN>" +
                    _udn.toUtf8() +
                    "</UDN><serviceList><service><serviceType>urn:schemas-upnp-org:service:AVTransport:1"
                    "</serviceType><controlURL>/avt</controlURL></service><service><serviceType>"
                    "urn:schemas-upnp-org:service:RenderingControl:1</serviceType><controlURL>/rc</controlURL>"
                    "</service></serviceList></device></root>",
                {{"Content-Type", "text/xml"}});
        // A header of "urn:schemas-upnp-org:service:AVTransport:1#Play", quotes included, comes
        // down to Play. Without a '#', indexOf gives -1 and mid(0) keeps the whole text; an empty
        // result is answered with 404 and isn't logged.
        QByteArray action = request.header("SOAPACTION");
        action.replace('"', "");
        action = action.mid(action.indexOf('#') + 1);
        if (action.isEmpty()) return RawHttpResponder::answer(404);
        // Logged before the dispatch, so the status reads and unrecognised actions are kept too.
        actions << action;
        if (action == "SetAVTransportURI") {
            QByteArray uri = soapArgument(request.body, "CurrentURI");
            uri.replace("&amp;", "&");
            uris << QString::fromUtf8(uri);
            state = QStringLiteral("STOPPED");
        } else if (action == "Play") {
            state = QStringLiteral("PLAYING");
        } else if (action == "Stop") {
            state = QStringLiteral("STOPPED");
        } else if (action == "Pause") {
            state = QStringLiteral("PAUSED_PLAYBACK");
        } else if (action == "GetTransportInfo") {
            return RawHttpResponder::answer(
                200, soap(action, "<CurrentTransportState>" + state.toUtf8() + "</CurrentTransportState>"));
        } else if (action == "GetPositionInfo") {
            // A fixed position, 5 s into a 200 s track, whatever the state and however much time
            // has passed.
            return RawHttpResponder::answer(
                200, soap(action, "<TrackDuration>0:03:20</TrackDuration><RelTime>0:00:05</RelTime>"));
        } else if (action == "GetVolume") {
            return RawHttpResponder::answer(
                200, soap(action, "<CurrentVolume>" + QByteArray::number(volume) + "</CurrentVolume>"));
        } else if (action == "SetVolume") {
            // toInt() gives 0 when the argument is missing or isn't a number, and the value isn't
            // clamped to a range.
            volume = soapArgument(request.body, "DesiredVolume").toInt();
        }
        // Reached by the actions that change something and by unrecognised ones: each gets a
        // success reply with no arguments in it.
        return RawHttpResponder::answer(200, soap(action, {}));
    }

    QString _udn;
    QString _name;
};

}  // namespace moravine::test
