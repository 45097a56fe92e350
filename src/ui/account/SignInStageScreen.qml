import QtQuick
import Varnel.Components

// The signed-out screen of the first screen's outer wrapper: the sign-in stage, whose back action first
// takes the focus out of a text field. A file of its own so that the wrapper loads it by address, only
// when a signed-out user is to see it.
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
