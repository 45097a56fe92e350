import QtQuick
import Varnel.Components

EmptyIllustration {
    asset: ":/assets/images/empty/connection.svg"
    fill: Theme.secondaryContainer
    points: 4
    innerRatio: 0.1
    pointRounding: 1.0
    valleyRounding: 0
    starRotation: Math.PI / 4
    squash: 1.0
}
