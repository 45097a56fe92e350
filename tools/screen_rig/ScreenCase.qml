import QtQuick

// One screenshot case (a file shot_<name>.qml beside a module's screen tests):
//
//   ScreenCase {
//       name: "dashboard-running"         // file names start with it
//       seeds: ["profiles", "running"]    // what the temporary home holds (see screen_rig.h)
//       page: "dashboard"                 // the destination shown in the whole client ("" keeps it)
//       single: false                     // true: the page alone, without the shell around it
//       widths: [500, 1000]               // optional; the tool's --widths otherwise
//       function ready(frame) {}          // optional: true once the page shows what the case is
//                                         // about (rows that come from the core); the tool waits
//                                         // for it before prepare and each shot
//       function prepare(frame) {}        // once the page has settled: open a dialog, scroll, ...;
//                                         // may answer a function, called once what prepare
//                                         // opened has settled (a dialog over a page that has
//                                         // slid in), which may answer the next one
//       environment: ({ NAME: "value" })  // optional; set while the case runs (the stand-in core's
//                                         // load switches, for instance)
//   }
QtObject {
    property string name
    property var seeds: ["profiles"]
    property string page: "dashboard"
    property bool single: false
    property var widths: []
    property int height: 700
    property var environment: ({})

    // The item of that objectName under `item` (the client's root), or null.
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
}
