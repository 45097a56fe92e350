import QtQuick
import Varnel.Components

EmptyIllustration {
    asset: ":/assets/images/empty/log.svg"
    fill: Theme.primaryContainer
    points: 5
    innerRatio: 0.8
    pointRounding: 0.7
    valleyRounding: 0.1
    starRotation: 0
    squash: 0.5
}
