import QtQuick
import Varnel.ScreenTest

// The connections page with forty live made-up connections of the stand-in core, proxied and direct.
ConnectionsShot {
    name: "connections"
}
