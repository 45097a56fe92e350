import QtQuick
import Varnel.ScreenTest

// The requests page before any connection has ended.
ScreenCase {
    name: "requests-empty"
    seeds: ["profiles"]
    page: "requests"
    single: true
    widths: [500, 1000]
}
