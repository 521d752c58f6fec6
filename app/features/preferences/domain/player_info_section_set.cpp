/*
 * Implements an ordered set on top of a list: insert() keeps out repeats, and the other ways of
 * filling the set go through it. The list order matters to names(), while encode() and mask() give
 * results that do not depend on it.
 */
#include "features/preferences/domain/player_info_section_set.h"

namespace moravine {

PlayerInfoSectionSet::PlayerInfoSectionSet(std::initializer_list<PlayerInfoSection> sections) {
    for (PlayerInfoSection section : sections) insert(section);
}

PlayerInfoSectionSet PlayerInfoSectionSet::all() {
    return {PlayerInfoSection::album, PlayerInfoSection::artist, PlayerInfoSection::recommendations};
}

PlayerInfoSectionSet PlayerInfoSectionSet::setFromName(const std::optional<QString> &text) {
    if (!text || text->trimmed().isEmpty()) return all();
    PlayerInfoSectionSet result;
    const QStringList pieces = text->split(QLatin1Char(','));
    for (const QString &piece : pieces) {
        // With "artist, foo,artist" the set ends up holding artist alone.
        if (auto section = exactFromName<PlayerInfoSection>(piece.trimmed())) result.insert(*section);
    }
    // The empty set therefore does not survive encode() followed by setFromName(); it comes back
    // as all three.
    return result.isEmpty() ? all() : result;
}

QString PlayerInfoSectionSet::encode(const PlayerInfoSectionSet &sections) {
    QStringList names;
    // Walks the enumeration, not _members, so equal sets give equal text: recommendations added
    // before album still gives "album,recommendations".
    for (PlayerInfoSection section : enumValues<PlayerInfoSection>()) {
        if (sections.contains(section)) names << enumName(section);
    }
    return names.join(QLatin1Char(','));
}

QStringList PlayerInfoSectionSet::names() const {
    QStringList result;
    for (PlayerInfoSection section : _members) result << enumName(section);
    return result;
}

void PlayerInfoSectionSet::insert(PlayerInfoSection section) {
    if (!_members.contains(section)) _members.append(section);
}

void PlayerInfoSectionSet::remove(PlayerInfoSection section) { _members.removeAll(section); }

unsigned PlayerInfoSectionSet::mask() const {
    unsigned bits = 0;
    // Album is bit 1, artist 2 and recommendations 4, so album with recommendations gives 5 in
    // either order.
    for (PlayerInfoSection section : _members) bits |= 1u << unsigned(section);
    return bits;
}

}  // namespace moravine
