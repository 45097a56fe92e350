import QtQuick
import Varnel.App
import Varnel.Components

// The first screen's outer wrapper: it follows the session container. While it loads, a spinner;
// signed in, the wrapped content (the announcement gate around the home shell); otherwise the sign-in
// stage (SignInStageScreen), whose back action first takes the focus out of a text field.
Item {
    id: shell
    objectName: "signInShell"
    property Component content: null

    StateValue {
        id: session
        name: "authSessionProvider"
    }
    // "loading", "content" or "stage": one property read by both loaders, so that they change together.
    // With two (loading, signed in), the stage loader could see the session loaded before it saw it
    // signed in, and build the stage for a moment at every signed-in start.
    readonly property string view: !session.value || (session.value.loading === true && !session.value.value)
                                   ? "loading"
                                   : session.value.value && session.value.value.isAuthenticated ? "content" : "stage"

    Loader {
        anchors.fill: parent
        sourceComponent: shell.view === "loading" ? spinner : shell.view === "content" ? shell.content : null
    }
    // By its address, not as a component of this file: the stage and the types it uses are compiled
    // only when a signed-out user sees them, never for a session that starts signed in.
    Loader {
        objectName: "signInStageLoader"
        anchors.fill: parent
        active: shell.view === "stage"
        source: "SignInStageScreen.qml"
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
}
