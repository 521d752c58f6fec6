// Messages of the collections (favourites and playlists) themselves.
#include "l10n/text_catalog.h"

namespace moravine {
namespace {
constexpr TextEntry kCollectionsTexts[] = {
    plural("collections.changesRefused",
           "The server refused {count} change to your favorites or playlists; it was not saved.",
           "The server refused {count} changes to your favorites or playlists; they were not saved.",
           "服务器拒绝了对收藏或歌单的 {count} 项更改，这些更改未能保存。"),
};
const TextTable collectionsTextsTable("collections", kCollectionsTexts);
}  // namespace
}  // namespace moravine
