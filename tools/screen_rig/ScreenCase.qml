import QtQuick

// One screenshot case (a file shot_<name>.qml beside a module's screen tests):
//
//   ScreenCase {
//       name: "dashboard-running"         // file names start with it
//       seeds: ["profiles", "running"]    // what the temporary home holds (see screen_rig.h)
//       page: "dashboard"                 // the destination shown in the whole client ("" keeps it)
//       single: false                     // true: the page alone, without the shell around it
//       widths: [500, 1000]               // optional; the tool's --widths otherwise
//       function prepare(frame) {}        // after the page is shown: open a dialog, scroll, ...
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
}
