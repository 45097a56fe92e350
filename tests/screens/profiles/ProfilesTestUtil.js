// Shared helpers of the profiles screen tests (not a test file itself).
.pragma library

// The first item under `from` whose objectName is `name` and whose text is `text` (or any text).
function findText(from, name, text) {
    if (!from)
        return null
    if (from.objectName === name && (text === undefined || from.text === text))
        return from
    const kids = from.children || []
    for (let i = 0; i < kids.length; ++i) {
        const found = findText(kids[i], name, text)
        if (found)
            return found
    }
    return null
}

// Every item under `from` whose objectName starts with `prefix`.
function findAll(from, prefix, out) {
    out = out || []
    if (!from)
        return out
    if (from.objectName && from.objectName.indexOf(prefix) === 0)
        out.push(from)
    const kids = from.children || []
    for (let i = 0; i < kids.length; ++i)
        findAll(kids[i], prefix, out)
    return out
}

// The last shown item of that objectName (pages rebuilt after a theme or language switch may leave
// their earlier copies behind for a moment).
function findShown(from, name) {
    const all = findAll(from, name).filter(item => item.objectName === name && item.visible)
    return all.length ? all[all.length - 1] : null
}
