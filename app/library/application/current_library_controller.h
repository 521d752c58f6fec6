#pragma once
// The library the user is browsing; every library-scoped track request sends
// it as library_id. "all" stands for every library. Kept in the preference
// store under current_library_id.

#include "core/providers/provider.h"

#include <QObject>
#include <QString>

#include <memory>

namespace moravine {

class PreferenceStore;

class CurrentLibraryController : public QObject {
    Q_OBJECT
public:
    static constexpr QLatin1StringView allLibraries{"all"};
    static constexpr QLatin1StringView storageKey{"current_library_id"};

    // Starts at "all", then takes the stored id when one is stored and not
    // blank (the store is read at once; a failing read keeps "all").
    explicit CurrentLibraryController(std::shared_ptr<PreferenceStore> store, QObject *parent = nullptr);

    const QString &value() const { return _value; }

    // The trimmed id, or "all" for a blank one, becomes the value at once and
    // is then stored. A failing write is logged; the value stays.
    void select(const QString &libraryId);

Q_SIGNALS:
    void changed();

private:
    void _restore();
    void _setValue(const QString &value);

    std::shared_ptr<PreferenceStore> _store;
    QString _value = QString(allLibraries);
};

// The process's current library; lives as long as the application. Watchers
// are rebuilt when the selection changes.
extern const Provider<CurrentLibraryController> currentLibraryIdProvider;

}  // namespace moravine
