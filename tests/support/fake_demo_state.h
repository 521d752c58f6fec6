#pragma once
// What the stand-alone demo server keeps across runs, in one JSON file: the
// sign-in sessions it issued (so an app that stayed signed in finds its
// session again after the server restarts), the shared favourites and
// playlists, the tracks the listener hid, the track metadata they edited and
// the audiobooks they renamed.
//
//   DemoServerState state(path, demo);
//   state.load();          // before listening; a missing file is a fresh start
//   state.saveIfChanged(); // called now and then while the server runs
//
// The file is written whole through a temporary file and a rename, so a
// server stopped in the middle of a write leaves the last good state.

#include "support/demo_server.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <memory>

namespace moravine::test {

class DemoServerState {
public:
    DemoServerState(QString path, DemoServer demo);

    const QString &path() const { return _path; }
    // Reads the file into the backends. False with `error` set when the file
    // exists but cannot be read or is not a state file (the backends are
    // then left as they were).
    bool load(QString *error = nullptr);
    // Writes the file when the state differs from what was last read or
    // written. False with `error` set when the write failed.
    bool saveIfChanged(QString *error = nullptr);

    QJsonObject snapshot() const;

private:
    QString _path;
    DemoServer _demo;
    QByteArray _lastWritten;
};

}  // namespace moravine::test
