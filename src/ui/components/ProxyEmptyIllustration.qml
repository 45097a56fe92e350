import QtQuick
import Varnel.Components

EmptyIllustration {
    asset: ":/assets/images/empty/proxy.svg"
    fill: Theme.secondaryContainer
    points: 12
    innerRatio: 0.8
    pointRounding: 0.5
    valleyRounding: 0.4
    starRotation: 0
    squash: 0.6
}
