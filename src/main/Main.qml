import QtQuick
import QtQuick.Window

Window {
    id: root
    width: 650
    height: 570
    visible: true
    title: "Varnel"
}
