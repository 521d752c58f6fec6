#pragma once
// The sign-in facts the audiobook data depends on: whether the sign-in
// state is known, whether it holds a session, whether that session was
// confirmed online, and whose it is (server scope and user).
//
// audiobookSessionKeyProvider is built again only when one of these facts
// changes, not on every change of the sign-in state, so the providers that
// watch it (availability, continue list, bookmarks, report, plug-ins) ask
// the server again exactly when the session or account changes, and never
// show one account's data to another.

#include "core/providers/provider.h"

#include <QString>

namespace moravine {

class AuthController;

struct AudiobookSessionKey {
    bool resolved = false;
    bool hasSession = false;
    bool online = false;
    QString server;
    QString user;

    // "server|user" of a session, empty without one.
    QString account() const { return hasSession ? server + QLatin1Char('|') + user : QString(); }
    bool operator==(const AudiobookSessionKey &) const = default;
};

AudiobookSessionKey audiobookSessionKey(const AuthController &auth);

extern const Provider<AudiobookSessionKey> audiobookSessionKeyProvider;

}  // namespace moravine
