import QtQuick
import Varnel.Components

EmptyIllustration {
    asset: ":/assets/images/empty/profile.svg"
    fill: Theme.secondaryContainer
    points: 8
    innerRatio: 0.6
    pointRounding: 1.0
    valleyRounding: 0
    starRotation: 0
    squash: 1.0
}
