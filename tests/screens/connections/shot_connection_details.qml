import QtQuick
import Varnel.ScreenTest

// One connection's details: a full page on a narrow window, a side sheet over the list on a wide one.
ConnectionsShot {
    name: "connection-details"
    function prepare(frame) {
        const row = find(frame, "trackerRow_synthetic-1")
        if (row)
            row.tap()
    }
}
