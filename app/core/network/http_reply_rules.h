#pragma once
// The rules the HTTP transport applies to each exchange, apart from the
// exchange itself: the manager it sends with, which statuses pass, which
// redirect, how the manager's errors map onto failures, multipart bodies,
// and which headers are credentials that another origin never gets.

#include "core/network/http_transport.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QString>

class QHttpMultiPart;
class QNetworkAccessManager;
class QObject;

namespace moravine::http_rules {

// A manager as the transport sends with: no cookie jar, redirects by hand.
QNetworkAccessManager *makeManager(QObject *parent);

bool defaultStatusRule(int status);
bool isRedirectStatus(int status);
bool methodFollowsRedirects(const QByteArray &method);

// Whether the manager's error came with a complete HTTP response (it calls
// many statuses errors); failures of the connection itself do not.
bool isResponseError(QNetworkReply::NetworkError error);

// Where in the exchange an error came.
enum class Phase { connecting, sending, receiving };
HttpFailureKind kindForError(QNetworkReply::NetworkError error, Phase phase);

// The media type of a Content-Type value, without its parameters.
QByteArray mimeType(const QByteArray &contentType);

// The fields as a multipart form, or null with `error` set when a file
// cannot be read.
QHttpMultiPart *buildMultipart(const QList<HttpMultipartField> &fields, QString *error);

// A header that proves who is asking.
bool isCredentialHeader(const QByteArray &name);
// Another origin gets none of the request's credentials.
void dropCredentialHeaders(HttpHeaders &headers);

}  // namespace moravine::http_rules
