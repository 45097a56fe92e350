import QtQuick
import Varnel.ScreenTest

ScreenCase {
    name: "account"
    seeds: ["profiles"]
    page: "account"
}
