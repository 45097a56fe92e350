// What a page's list draws under its floating button, for the screen cases that check the page leaves
// room for the button.
.pragma library

// Whether the item paints anything itself (a plain item, a loader or a see-through box does not).
function paints(item) {
    const kind = String(item)
    if (kind.indexOf("QQuickItem(") === 0 || kind.indexOf("QQuickLoader(") === 0
            || kind.indexOf("QQuickRepeater(") === 0 || kind.indexOf("QQuickMouseArea(") === 0)
        return false
    if (item.text !== undefined && item.text === "")
        return false
    if (item.color !== undefined && item.border !== undefined && item.gradient !== undefined
            && item.color.a === 0 && item.border.width === 0 && !item.gradient)
        return false
    return true
}
// What the list shows in its view that meets the rectangle (in the list's coordinates): the
// visible items without visible children of their own, as far as they are drawn (inside the items
// that clip them), described for the failure message.
function drawnOver(list, rect) {
    const found = []
    const walk = (item) => {
        if (!item.visible || item.opacity === 0 || item.width <= 0 || item.height <= 0)
            return
        let leaf = true
        for (let i = 0; i < item.children.length; ++i) {
            const c = item.children[i]
            if (c.visible && c.opacity > 0 && c.width > 0 && c.height > 0) {
                leaf = false
                walk(c)
            }
        }
        if (!leaf || !paints(item))
            return
        const p = item.mapToItem(list, 0, 0)
        // Only the part inside every clipping item around it is drawn.
        let top = p.y
        let bottom = p.y + item.height
        for (let a = item.parent; a; a = a.parent) {
            if (a.clip) {
                const c = a.mapToItem(list, 0, 0)
                top = Math.max(top, c.y)
                bottom = Math.min(bottom, c.y + a.height)
            }
        }
        const inView = top < bottom
        const meets = p.x < rect.x + rect.width && p.x + item.width > rect.x
                && top < rect.y + rect.height && bottom > rect.y
        if (inView && meets)
            found.push(String(item) + " '" + (item.objectName || item.text || "") + "' at "
                       + Math.round(p.x) + "," + Math.round(p.y) + " " + Math.round(item.width) + "x"
                       + Math.round(item.height))
    }
    walk(list.contentItem)
    return found
}

// The list's drawn items under the page's floating button slot, as the list shows them now.
function underButton(list, slot) {
    const p = slot.mapToItem(list, 0, 0)
    return drawnOver(list, { x: p.x, y: p.y, width: slot.width, height: slot.height })
}
