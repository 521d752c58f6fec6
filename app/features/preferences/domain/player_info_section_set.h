#pragma once
// The sections shown on the player's information screen: a set of
// PlayerInfoSection that remembers the order in which its members were
// added. Two sets are equal when they hold the same members, in any order.

#include "features/preferences/domain/preference_enums.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>

namespace moravine {

class PlayerInfoSectionSet {
public:
    PlayerInfoSectionSet() = default;
    PlayerInfoSectionSet(std::initializer_list<PlayerInfoSection> sections);

    // album, artist, recommendations.
    static PlayerInfoSectionSet all();

    // Reads the stored section list: trimmed comma-separated names, in
    // order of first appearance; repeats and unknown names are ignored. An
    // absent or blank text, or one naming no section, gives all three.
    static PlayerInfoSectionSet setFromName(const std::optional<QString> &text);
    // The names of the members in declaration order, joined by "," (empty
    // for the empty set).
    static QString encode(const PlayerInfoSectionSet &sections);

    bool contains(PlayerInfoSection section) const { return _members.contains(section); }
    bool isEmpty() const { return _members.isEmpty(); }
    qsizetype size() const { return _members.size(); }
    // Members in the order they were added.
    const QList<PlayerInfoSection> &members() const { return _members; }
    // Names of the members in the order they were added.
    QStringList names() const;

    // Adds at the end unless present.
    void insert(PlayerInfoSection section);
    void remove(PlayerInfoSection section);

    // One bit per member: the same for equal sets.
    unsigned mask() const;

    friend bool operator==(const PlayerInfoSectionSet &a, const PlayerInfoSectionSet &b) {
        return a.mask() == b.mask();
    }

private:
    QList<PlayerInfoSection> _members;
};

}  // namespace moravine
