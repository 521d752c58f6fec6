#pragma once
// Whose library the track lists belong to: the signed-in account on its
// server. The lists are dropped when it changes (tracks_providers.cpp). The
// provider is defined by the sign-in feature
// (features/auth/application/library_account_binding.cpp), which reads its
// controller.

#include "core/providers/provider.h"
#include "core/providers/provider_container.h"

#include <QString>

#include <functional>

namespace moravine {

class LibraryAccountSource {
public:
    virtual ~LibraryAccountSource() = default;
    // The signed-in session's server and stable user id ("server\nuser");
    // empty while signed out, and in a container where the sign-in has not
    // started.
    virtual QString currentAccount(ProviderContainer &container) const = 0;
    // Calls `changed` at every publish of the sign-in state while the value
    // `ref` builds lives. Nothing in a container where the sign-in has not
    // started (a test of the lists alone): following never starts it.
    virtual void followChanges(ProviderRef &ref, std::function<void()> changed) const = 0;
};

extern const Provider<LibraryAccountSource> libraryAccountSourceProvider;

}  // namespace moravine
