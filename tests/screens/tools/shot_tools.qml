import QtQuick
import Varnel.ScreenTest

ScreenCase {
    name: "tools"
    seeds: ["profiles"]
    page: "tools"
}
