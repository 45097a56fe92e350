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

// Closes every route of the profiles page's navigator and of the root navigator (screenshot cases
// prepare each width afresh).
function closeRoutes(frame) {
    const navs = [findText(frame, "pageNavigator_profiles"), findText(frame, "rootNavigator")]
    for (let i = 0; i < navs.length; ++i) {
        const nav = navs[i]
        while (nav && nav.depth > 0)
            nav.removeRoute(nav.topRoute)
    }
}
