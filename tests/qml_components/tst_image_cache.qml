import QtQuick
import QtTest
import Varnel.Components

TestCase {
    name: "ImageCacheWidget"
    visible: true
    when: windowShown
    width: 200
    height: 200

    Component { id: fallbackComponent; Rectangle { objectName: "fallback"; color: "gray" } }
    Component { id: widgetComponent; ImageCacheWidget { width: 32; height: 32; fallback: fallbackComponent } }

    function cleanup() {
        ImageCache.useMaxAge(7 * 24 * 3600)
    }

    function test_downloadsOnceThenUsesTheFreshFile() {
        const before = ImageCache.downloadCount()
        const first = createTemporaryObject(widgetComponent, this, { url: fixtureDir + "/dot.png" })
        verify(findChild(first, "fallback") !== null, "fallback while no file is known")
        tryCompare(first, "ready", true, 5000)
        compare(ImageCache.downloadCount(), before + 1)
        compare(findChild(first, "fallback"), null)
        const again = createTemporaryObject(widgetComponent, this, { url: fixtureDir + "/dot.png" })
        compare(again.ready, true, "a fresh cached file is shown at once")
        compare(ImageCache.downloadCount(), before + 1, "and without downloading")
    }

    function test_staleFileIsShownAndFetchedAgain() {
        const url = fixtureDir + "/icon.svg"
        const first = createTemporaryObject(widgetComponent, this, { url: url })
        tryCompare(first, "ready", true, 5000)
        ImageCache.useMaxAge(0)
        const before = ImageCache.downloadCount()
        const finished = ImageCache.finishedCount()
        const stale = createTemporaryObject(widgetComponent, this, { url: url })
        compare(stale.ready, true)
        compare(ImageCache.downloadCount(), before + 1)
        // The new copy arrives while the stale one is shown.
        tryVerify(function() { return ImageCache.finishedCount() === finished + 1 }, 5000)
        compare(stale.ready, true)
    }

    function test_svgOnlyForTheLowerCaseExtension() {
        const svg = createTemporaryObject(widgetComponent, this, { url: fixtureDir + "/icon.svg" })
        tryCompare(svg, "ready", true, 5000)
        const before = ImageCache.finishedCount()
        const upper = createTemporaryObject(widgetComponent, this, { url: fixtureDir + "/icon.SVG" })
        tryVerify(function() { return ImageCache.finishedCount() === before + 1 }, 5000)
        wait(0)
        compare(upper.ready, false, "an SVG file is not a raster image")
        verify(findChild(upper, "fallback") !== null)
    }

    function test_failedDownloadKeepsTheFallback() {
        const before = ImageCache.finishedCount()
        const w = createTemporaryObject(widgetComponent, this, { url: fixtureDir + "/missing.png" })
        tryVerify(function() { return ImageCache.finishedCount() === before + 1 }, 5000)
        wait(0)
        compare(w.ready, false)
        verify(findChild(w, "fallback") !== null)
    }

    function test_downloadsGoThroughTheInjectedNetworkAccess() {
        const w = createTemporaryObject(widgetComponent, this, { url: "http://icons.invalid/via-proxy/dot.png" })
        tryCompare(w, "ready", true, 5000)
        const targets = fixtureServer.targets()
        compare(targets[targets.length - 1], "http://icons.invalid/via-proxy/dot.png", "asked of the proxy")
    }

    // Icon addresses come from profiles: only http and https are fetched, anything else is refused
    // without a request and keeps the fallback.
    function test_onlyHttpAndHttpsAreFetched_data() {
        return [
            { tag: "local file", url: localFixtureDir + "/dot.png" },
            { tag: "resource", url: "qrc:/qt/qml/Varnel/Components/Icon.qml" },
            { tag: "ftp", url: "ftp://127.0.0.1/dot.png" },
            { tag: "no host", url: "http:///dot.png" },
            { tag: "relative", url: "dot.png" },
        ]
    }

    function test_onlyHttpAndHttpsAreFetched(data) {
        const downloads = ImageCache.downloadCount()
        const finished = ImageCache.finishedCount()
        const requests = fixtureServer.targets().length
        const w = createTemporaryObject(widgetComponent, this, { url: data.url })
        tryVerify(function() { return ImageCache.finishedCount() === finished + 1 }, 5000)
        wait(0)
        compare(w.ready, false)
        verify(findChild(w, "fallback") !== null)
        compare(ImageCache.downloadCount(), downloads, "no request was sent")
        compare(fixtureServer.targets().length, requests)
    }
}
