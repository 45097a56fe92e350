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
        const stale = createTemporaryObject(widgetComponent, this, { url: url })
        compare(stale.ready, true)
        compare(ImageCache.downloadCount(), before + 1)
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
        const w = createTemporaryObject(widgetComponent, this, { url: "file:///nonexistent/varnel/missing.png" })
        tryVerify(function() { return ImageCache.finishedCount() === before + 1 }, 5000)
        wait(0)
        compare(w.ready, false)
        verify(findChild(w, "fallback") !== null)
    }
}
