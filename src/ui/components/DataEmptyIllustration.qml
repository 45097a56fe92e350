import QtQuick
import Varnel.Components

EmptyIllustration {
    asset: ":/assets/images/empty/data.svg"
    fill: Theme.secondaryContainer
    points: 3
    innerRatio: 1.0
    pointRounding: 0.3
    valleyRounding: 0.5
    starRotation: 0
    squash: 0.2
}
