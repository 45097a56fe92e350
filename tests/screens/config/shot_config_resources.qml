import QtQuick
import Varnel.App
import Varnel.ScreenTest

// The resources page, shown by its page label.
ScreenCase {
    name: "config-resources"
    seeds: ["profiles"]
    page: "resources"
    single: true
    widths: [500, 1000]
}
