// What the screenshot cases do in the client: they act through the client's own items (entries, rows,
// page functions), so every page and dialog is made by the client's engine and never by the case's.
.pragma library

function find(item, name) {
    if (!item)
        return null
    if (item.objectName === name)
        return item
    const kids = item.children || []
    for (let i = 0; i < kids.length; ++i) {
        const found = find(kids[i], name)
        if (found)
            return found
    }
    return null
}

// Closes what the tools page pushed on its own navigator (wide windows) in an earlier shot.
function closePages(root) {
    const page = find(root, "toolsPage")
    if (!page)
        return
    for (let item = page.parent; item; item = item.parent) {
        if (item.varnelNavigator === true) {
            while (item.depth > 0)
                item.pop(undefined)
            return
        }
    }
}

function findLast(item, name) {
    let last = null
    if (!item)
        return null
    if (item.objectName === name)
        last = item
    const kids = item.children || []
    for (let i = 0; i < kids.length; ++i) {
        const found = findLast(kids[i], name)
        if (found)
            last = found
    }
    return last
}

// Taps an entry, row or button of that objectName as the user would (its own activate()); the newest
// one, as a page of an earlier shot may still be on its way out.
function tap(root, name) {
    const item = findLast(root, name)
    if (item)
        item.activate()
    return item
}

function openEntry(root, entryName) {
    closePages(root)
    return tap(root, entryName)
}
