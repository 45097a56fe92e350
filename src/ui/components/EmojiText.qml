import QtQuick
import Varnel.Components

// A text whose emoji sequences are drawn in the colour-emoji family while the rest keeps the style.
Text {
    id: root
    property string content
    readonly property var runs: Emoji.runs(root.content)

    textFormat: Text.StyledText
    text: Emoji.styled(root.content, Theme.emojiFamily)
    elide: Text.ElideNone
    wrapMode: Text.Wrap
}
