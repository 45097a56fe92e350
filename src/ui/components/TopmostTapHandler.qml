import QtQuick
import Varnel.Components

// A TapHandler that acts only for the presses it owns (TapGate): when several tappers lie at the spot
// of a tap (a button over a card, a button over a strip of tabs), only the topmost one acts. Use
// onActivated where a plain TapHandler would use onTapped.
TapHandler {
    id: handler
    signal activated()
    onPressedChanged: if (handler.pressed) TapGate.claim(handler)
    onTapped: (eventPoint) => { if (TapGate.act(handler, eventPoint.scenePosition)) handler.activated() }
}
