import QtQuick
import Varnel.ScreenTest

// The profiles page with subscriptions (usage bars, a managed profile, a file profile).
ScreenCase {
    name: "profiles"
    seeds: ["subscriptions"]
    page: "profiles"
}
