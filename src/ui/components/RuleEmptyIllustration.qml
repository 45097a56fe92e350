import QtQuick
import Varnel.Components

EmptyIllustration {
    asset: ":/assets/images/empty/rule.svg"
    fill: Theme.secondaryContainer
    points: 7
    innerRatio: 0.3
    pointRounding: 0.9
    valleyRounding: 0.1
    starRotation: 0
    squash: 0
}
