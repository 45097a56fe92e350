import QtQuick
import Varnel.ScreenTest

// The account page alone without a session: only the no-session note.
ScreenCase {
    name: "account-no-session"
    seeds: ["signedOut"]
    page: "account"
    single: true
    widths: [800]
    height: 400
}
