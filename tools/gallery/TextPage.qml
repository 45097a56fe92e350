import QtQuick
import Varnel.Components

Column {
    id: page
    spacing: 20

    Section {
        title: "EmojiText — Latin, Cyrillic, Chinese, Japanese and emoji sequences"
        Column {
            spacing: 6
            EmojiText { text: "Proxy group 🚀 Auto select ✅"; font: Theme.bodyLarge; color: Theme.onSurface }
            EmojiText { text: "Группа прокси 🇯🇵 Япония — задержка 42 мс"; font: Theme.bodyLarge; color: Theme.onSurface }
            EmojiText { text: "代理组 🇭🇰 香港节点 · 自动选择"; font.family: "Noto Sans CJK SC"; font.pixelSize: Theme.bodyLarge.pixelSize; color: Theme.onSurface }
            EmojiText { text: "プロキシグループ 👨‍👩‍👧 日本語のテキスト"; font.family: "Noto Sans CJK JP"; font.pixelSize: Theme.bodyLarge.pixelSize; color: Theme.onSurface }
            EmojiText { text: "🇺🇸 🇩🇪 🏴󠁧󠁢󠁳󠁣󠁴󠁿 1️⃣ #️⃣ 👍🏽 ❤️ 🧑‍💻 ☕"; font: Theme.headlineSmall; color: Theme.onSurface }
        }
    }

    Section {
        title: "Type scale"
        Column {
            spacing: 4
            Repeater {
                model: ["headlineSmall", "titleLarge", "titleMedium", "titleSmall", "bodyLarge", "bodyMedium", "bodySmall", "labelLarge", "labelSmall"]
                Text {
                    required property string modelData
                    text: modelData + " — Varnel · Варнел · 代理 · プロキシ"
                    font: Theme[modelData]
                    color: Theme.onSurface
                }
            }
            Text { text: "JetBrains Mono: mixed-port: 7890  # 0O1lI"; font.family: Theme.monoFamily; font.pixelSize: 14; color: Theme.onSurfaceVariant }
        }
    }

    Section {
        title: "TooltipText — cut text offers a tooltip, text that fits does not"
        Rectangle {
            width: 180; height: 40; radius: 8; color: Theme.surfaceContainerHigh
            TooltipText { x: 8; anchors.verticalCenter: parent.verticalCenter; width: 164
                text: "Подписка на очень длинное имя"; font: Theme.titleSmall; color: Theme.onSurface }
        }
        Rectangle {
            width: 180; height: 40; radius: 8; color: Theme.surfaceContainerHigh
            TooltipText { x: 8; anchors.verticalCenter: parent.verticalCenter; width: 164
                text: "Short title"; font: Theme.titleSmall; color: Theme.onSurface }
        }
    }

    Section {
        title: "Buttons — standard, and inside the compact themes"
        CommonFilledButton { text: "Save" }
        CommonIconButton { icon: "delete" }
        CommonMinFilledButtonTheme {
            CommonFilledButton { text: "Add" }
        }
        CommonMinIconButtonTheme {
            Row {
                spacing: 4
                CommonIconButton { icon: "edit" }
                CommonIconButton { icon: "content_copy" }
                CommonIconButton { icon: "delete" }
            }
        }
    }
}
