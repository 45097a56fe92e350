import QtQuick
import Varnel.App
import Varnel.Components

// The first screen's outer wrapper: it follows the session container. While it loads, a spinner;
// signed in, the wrapped content (the announcement gate around the home shell); otherwise the sign-in
// stage, whose back action first takes the focus out of a text field.
Item {
    id: shell
    objectName: "signInShell"
    property Component content: null

    StateValue {
        id: session
        name: "authSessionProvider"
    }
    readonly property bool loading: !session.value || (session.value.loading === true && !session.value.value)
    readonly property bool signedIn: !!(session.value && session.value.value && session.value.value.isAuthenticated)

    Loader {
        anchors.fill: parent
        sourceComponent: shell.loading ? spinner : shell.signedIn ? shell.content : stage
    }

    Component {
        id: spinner
        Rectangle {
            color: Theme.surface
            CommonCircleLoading {
                anchors.centerIn: parent
            }
        }
    }
    Component {
        id: stage
        SignInStage {
            CommonPopScope {
                popHandler: function(item) {
                    const focused = item && item.Window.activeFocusItem
                    if (focused && (focused instanceof TextInput || focused instanceof TextEdit)) {
                        focused.focus = false
                        return false
                    }
                    return true
                }
            }
        }
    }
}
