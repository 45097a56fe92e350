import QtQuick
import QtQuick.Window

Window {
    id: root
    width: 650
    height: 570
    // Shown by the start-up steps once the window is prepared (hidden for a silent launch).
    visible: false
    title: "Varnel"
}
