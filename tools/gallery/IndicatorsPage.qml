import QtQuick
import Varnel.Components

Column {
    id: page
    spacing: 20

    Section {
        title: "CommonCircleLoading at 24, 48 and 96, and in a square with 2 of padding"
        CommonCircleLoading { width: 24; height: 24 }
        CommonCircleLoading { width: 48; height: 48 }
        CommonCircleLoading { width: 96; height: 96 }
        Rectangle {
            width: 40; height: 40; radius: 8; color: Theme.surfaceContainerHigh
            CommonCircleLoading { anchors.fill: parent; anchors.margins: 2 }
        }
    }

    Section {
        title: "The star at 3, 4.5, 6 and 9 points; stretched boxes show the half squash"
        Repeater {
            model: [3, 4.5, 6, 9]
            StarItem { required property real modelData; width: 64; height: 64; points: modelData; color: Theme.primary }
        }
        StarItem { width: 120; height: 64; points: 5; color: Theme.tertiary }
        StarItem { width: 64; height: 120; points: 5; color: Theme.secondary }
    }

    Section {
        title: "CommonTargetIcon — empty text, inline base64 image, undecodable data, missing remote file"
        Repeater {
            model: [
                { src: "", label: "empty" },
                { src: "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAYAAAAf8/9hAAAAO0lEQVR4nGNgoAV4amn6HxumSDNRhhDSjNcQYjVjNYRUzRiGjBpABQMojkaqJCRiDcGrmZAhRGkmFQAAWFVqCK2n3WcAAAAASUVORK5CYII=", label: "base64" },
                { src: "data:image/png;base64,aGVsbG8=", label: "not an image" },
                { src: "file:///nonexistent/icon.png", label: "missing file" }
            ]
            Column {
                required property var modelData
                spacing: 4
                Rectangle {
                    width: 56; height: 56; radius: 12; color: Theme.surfaceContainerHigh
                    CommonTargetIcon { anchors.centerIn: parent; src: modelData.src; size: 32 }
                }
                Text { text: modelData.label; font: Theme.labelSmall; color: Theme.onSurfaceVariant }
            }
        }
    }
}
