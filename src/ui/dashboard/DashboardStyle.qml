pragma Singleton
import QtQuick
import Varnel.Components

// Text styles and the two fixed colours of the dashboard (the connected core's green and the red of a
// failed address check), so tiles do not restate them.
QtObject {
    // The type style with its size changed by delta pixels and, when given, another weight.
    function adjusted(style, delta, weight) {
        return Qt.font({ family: style.family, pixelSize: Math.max(1, style.pixelSize + delta),
                         weight: weight === undefined ? style.weight : weight,
                         letterSpacing: style.letterSpacing })
    }
    readonly property font bodyMediumPlus: adjusted(Theme.bodyMedium, 1)
    readonly property font titleSmallPlus: adjusted(Theme.titleSmall, 1)
    readonly property font titleSmallMinus: adjusted(Theme.titleSmall, -2)
    readonly property font runTime: adjusted(Theme.titleMedium, 0, 500)
    // The accent green of a connected core and the plain red of "timeout".
    readonly property color connected: "#FF69F0AE"
    readonly property color connectedText: "#DD000000"
    readonly property color failed: "#FFF44336"
}
