import QtQuick
import Varnel.Components

EmptyIllustration {
    asset: ":/assets/images/empty/script.svg"
    fill: Theme.secondaryContainer
    points: 3
    innerRatio: 0.6
    pointRounding: 0.6
    valleyRounding: 0.2
    starRotation: 0
    squash: 0.1
}
