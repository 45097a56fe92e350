import QtQuick
import Varnel.ScreenTest

// A home stored as signed in whose session token can no longer be read: the sign-in stage, the
// e-mail filled in and the reason in the card's failure box.
ScreenCase {
    name: "sign-in-session-gone"
    seeds: ["sessionTokenDamaged"]
    page: ""
}
