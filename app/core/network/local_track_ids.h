#pragma once
// Tracks that live on this computer have ids made of "local:" and the file's
// path. A path is private to the device, so such an id never reaches the
// server. The check sits at the two points every server address passes:
// HttpClient refuses a request whose address or JSON body carries one
// before anything is sent
// (an HttpFailure with localTrackIdRefusedMessage()), and
// appendMediaAccessToken answers
// an empty URL for a media address (stream, artwork, spectrogram, lyrics)
// that carries one, so no view, engine or cache can open it.
//
//   carriesLocalTrackId(QUrl("http://nas/api/v1/tracks/local:%2Fhome%2Fa.mp3/artwork"))  // true
//   carriesLocalTrackId(QUrl("http://nas/api/v1/tracks?ids=7,local:%2Fhome%2Fa.mp3"))    // true

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QUrl>

namespace moravine {

// "local:" followed by anything (leading blanks ignored).
bool isLocalTrackId(QStringView id);

// A path segment of the URL (decoded) is a local id, or a query value that
// names ids (its key contains "id", in any case) holds one, alone or in a
// comma-separated list.
bool carriesLocalTrackId(const QUrl &url);

// A JSON request body names a local id: a value under a key that names ids
// (its key contains "id", in any case; "track_id", "id", "track_ids"), alone
// or in a list, at any depth. Bodies that are not JSON name none.
bool bodyCarriesLocalTrackId(const QByteArray &body);

// The URL with every local id replaced by "local:…", for errors and logs.
QUrl withoutLocalTrackIds(const QUrl &url);

// The message of the refusal.
QString localTrackIdRefusedMessage();

}  // namespace moravine
