import QtQuick
import QtQuick.Shapes
import Varnel.App
import Varnel.Components

// The sign-in stage: a diagonal surface gradient with two soft glows, and the terminal panel with the
// sign-in card laid out by the window's size classes (StageLayout): side by side in a design box that
// shrinks into small windows (never grows), or, in narrow upright windows, the card over the lower
// part of a dimmed and blurred terminal block. The theme and language quick actions sit top right.
Item {
    id: stage
    objectName: "signInStage"
    default property alias extras: extrasHolder.data

    StageLayout {
        id: layout
        width: stage.width
        height: stage.height
        languageCode: App.account.languageCode(AppLocalizations.localeName)
    }
    readonly property alias layout: layout

    // One form for the stage's life: the card is rebuilt when the layout changes form, its state not.
    SignInCardModel {
        id: stageForm
        locale: AppLocalizations.localeName
        Component.onCompleted: stageForm.start()
    }

    // The diagonal background: surface, low surface container, surface, from the top-left corner to
    // the bottom-right one.
    Shape {
        objectName: "stageBackground"
        anchors.fill: parent
        ShapePath {
            strokeWidth: -1
            strokeColor: "transparent"
            fillGradient: LinearGradient {
                x1: 0
                y1: 0
                x2: stage.width
                y2: stage.height
                GradientStop { position: 0; color: Theme.surface }
                GradientStop { position: 0.5; color: Theme.surfaceContainerLow }
                GradientStop { position: 1; color: Theme.surface }
            }
            startX: 0
            startY: 0
            PathLine { x: stage.width; y: 0 }
            PathLine { x: stage.width; y: stage.height }
            PathLine { x: 0; y: stage.height }
            PathLine { x: 0; y: 0 }
        }
    }
    ShellGlow {
        diameter: layout.primaryGlow
        color: Theme.alpha(Theme.primary, 26)
        x: -diameter / 3
        y: -diameter / 3
    }
    ShellGlow {
        diameter: layout.tertiaryGlow
        color: Theme.alpha(Theme.tertiary, 20)
        x: stage.width - diameter * 2 / 3
        y: stage.height - diameter * 2 / 3
    }

    Loader {
        id: body
        readonly property real quickActionsBottom: quickActions.y + quickActions.height + 4
        // Where the wide stage's design box would lie, centred in the whole room.
        readonly property real designTop: layout.contentPaddingV
                                          + (layout.availableHeight - layout.stageHeight * layout.scale) / 2
        readonly property real designRight: layout.paddingH
                                            + (layout.availableWidth + layout.stageWidth * layout.scale) / 2
        // Upright windows start the terminal block below the quick actions, which would otherwise sit
        // on its title bar; a wide stage moves down (and shrinks when it must) where its card would
        // reach up under them.
        readonly property bool clearsQuickActions: layout.stacked
            || (body.designTop < body.quickActionsBottom && body.designRight > quickActions.x)
        readonly property real bodyTop: body.clearsQuickActions
            ? Math.max(layout.contentPaddingV, body.quickActionsBottom) : layout.contentPaddingV
        x: layout.paddingH
        y: body.bodyTop
        width: layout.availableWidth
        height: Math.max(0, layout.availableHeight - (body.bodyTop - layout.contentPaddingV))
        sourceComponent: layout.stacked ? overlayStage : wideStage
    }

    Component {
        id: wideStage
        Item {
            objectName: "wideStage"
            Item {
                id: design
                objectName: "stageDesignBox"
                width: layout.stageWidth
                height: layout.stageHeight
                anchors.centerIn: parent
                scale: Math.min(layout.scale, body.height / layout.stageHeight)
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    height: parent.height
                    spacing: layout.gap
                    TerminalPanel {
                        objectName: "terminalPanel"
                        anchors.verticalCenter: parent.verticalCenter
                        width: layout.terminalWidth
                        height: layout.terminalHeight
                        compact: layout.compact
                        lines: layout.wideLines
                    }
                    SignInCard {
                        id: wideCard
                        cardModel: stageForm
                        // Centred by its height without the failure box, so the box grows downwards.
                        y: Math.max(0, Math.min((parent.height - wideCard.restingHeight) / 2,
                                                parent.height - wideCard.height))
                        width: layout.cardWidth
                        compact: layout.compact
                        availableHeight: layout.stageHeight
                        height: implicitHeight
                    }
                }
            }
        }
    }

    Component {
        id: overlayStage
        Flickable {
            id: scroller
            objectName: "overlayStage"
            contentWidth: width
            contentHeight: Math.max(column.height + 20, height)
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            Item {
                id: column
                y: 10
                width: scroller.width
                height: Math.max(Math.max(0, layout.availableHeight - 20),
                                 layout.overlayCardTop + overlayCard.height)
                Item {
                    id: block
                    objectName: "terminalBlock"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: layout.availableWidth
                    height: layout.terminalBlockHeight
                    TerminalPanel {
                        id: sharp
                        objectName: "terminalPanel"
                        anchors.fill: parent
                        compact: true
                        lines: layout.overlayLines
                        // The card lies over the block's lower part: no line runs on under it.
                        linesBottom: layout.overlayCardTop
                        opacity: 0.62
                    }
                    // The same panel blurred, faded in from 38 % of the height to fully shown from 70 %,
                    // so the sharp panel shows at the top and the blurred one at the bottom.
                    BlurredSnapshot {
                        objectName: "terminalBlur"
                        anchors.fill: parent
                        source: sharp
                        sigmaX: 8
                        sigmaY: 8
                        maskStart: 0.38
                        maskEnd: 0.70
                        radius: 30
                        opacity: 0.88
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 30
                        border.width: 1
                        border.color: Theme.alpha(Theme.outlineVariant, 51)
                        gradient: Gradient {
                            GradientStop { position: 0; color: Theme.alpha(Theme.surface, 5) }
                            GradientStop { position: 0.34; color: Theme.alpha(Theme.surface, 26) }
                            GradientStop { position: 0.66; color: Theme.alpha(Theme.surface, 46) }
                            GradientStop { position: 1; color: Theme.alpha(Theme.surface, 87) }
                        }
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 30
                        gradient: Gradient {
                            GradientStop { position: 0; color: "transparent" }
                            GradientStop { position: 0.44; color: "transparent" }
                            GradientStop { position: 0.72; color: Theme.alpha(Theme.surface, 36) }
                            GradientStop { position: 1; color: Theme.alpha(Theme.surface, 71) }
                        }
                    }
                    // The primary glow from just above the block's top centre, over the whole block.
                    Shape {
                        id: blockGlow
                        anchors.fill: parent
                        readonly property real r: 30
                        ShapePath {
                            strokeWidth: -1
                            strokeColor: "transparent"
                            fillGradient: RadialGradient {
                                centerX: block.width / 2
                                centerY: block.height / 2 * (1 - 0.48)
                                centerRadius: 1.12 * Math.min(block.width, block.height) / 2
                                focalX: centerX
                                focalY: centerY
                                GradientStop { position: 0; color: Theme.alpha(Theme.primary, 20) }
                                GradientStop { position: 1; color: Theme.alpha(Theme.primary, 0) }
                            }
                            startX: blockGlow.r
                            startY: 0
                            PathLine { x: block.width - blockGlow.r; y: 0 }
                            PathArc { x: block.width; y: blockGlow.r; radiusX: blockGlow.r; radiusY: blockGlow.r }
                            PathLine { x: block.width; y: block.height - blockGlow.r }
                            PathArc { x: block.width - blockGlow.r; y: block.height; radiusX: blockGlow.r; radiusY: blockGlow.r }
                            PathLine { x: blockGlow.r; y: block.height }
                            PathArc { x: 0; y: block.height - blockGlow.r; radiusX: blockGlow.r; radiusY: blockGlow.r }
                            PathLine { x: 0; y: blockGlow.r }
                            PathArc { x: blockGlow.r; y: 0; radiusX: blockGlow.r; radiusY: blockGlow.r }
                        }
                    }
                }
                SignInCard {
                    id: overlayCard
                    cardModel: stageForm
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: layout.overlayCardTop
                    width: layout.overlayCardWidth
                    compact: true
                    height: implicitHeight
                }
            }
        }
    }

    GlobalQuickActionsBar {
        id: quickActions
        objectName: "stageQuickActions"
        anchors.top: parent.top
        anchors.topMargin: layout.paddingV
        anchors.right: parent.right
        anchors.rightMargin: layout.paddingH
        compact: true
        direction: "horizontal"
    }

    Item {
        id: extrasHolder
    }
}
