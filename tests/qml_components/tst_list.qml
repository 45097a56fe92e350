import QtQuick
import QtQuick.Controls
import QtTest
import Varnel.Components

TestCase {
    name: "CommonListView"
    visible: true
    when: windowShown
    width: 200
    height: 200

    Component {
        id: listComponent
        CommonListView {
            width: 200
            height: 200
            clamping: true
            model: 50
            delegate: Rectangle { width: 200; height: 20; color: index % 2 ? "white" : "gray" }
        }
    }

    function test_flingAgainstTheTopDoesNotMove() {
        const list = createTemporaryObject(listComponent, this)
        compare(list.contentY, list.originY)
        list.flick(0, 3000)
        wait(50) // no event to wait for: a move would start within this time
        compare(list.contentY, list.originY)
    }

    function test_pastTheEndSnapsToTheBoundAtOnce() {
        const list = createTemporaryObject(listComponent, this)
        const end = list.originY + list.contentHeight - list.height
        list.contentY = end + 300
        list.returnToBounds()
        tryCompare(list, "contentY", end, 1000)
    }

    function test_hiddenBar() {
        const list = createTemporaryObject(listComponent, this, { hiddenBar: true })
        verify(!list.ScrollBar.vertical.visible)
    }
}
