.pragma library

// Scrolls `flickable` up or down, as little as it takes, so that `item` (an
// item anywhere inside its content) is in full sight. Nothing moves when it
// is already; an item taller than the view shows its top. The page never
// scrolls above its start.
//     ScrollIntoView.vertically(pageFlickable, keyboardReachedItem)
function vertically(flickable, item) {
    const box = item.mapToItem(flickable.contentItem, 0, 0, item.width, item.height)
    const top = flickable.contentY
    let y = top
    if (box.y + box.height > top + flickable.height) y = box.y + box.height - flickable.height
    if (box.y < y) y = box.y
    if (y !== top) flickable.contentY = Math.max(flickable.originY, y)
}
