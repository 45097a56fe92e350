import QtQuick
import Varnel.ScreenTest

// The connections page with forty live made-up connections of the stand-in core, proxied and direct.
ScreenCase {
    name: "connections"
    seeds: ["profiles", "running"]
    page: "connections"
    single: true
    widths: [500, 1000]
    environment: ({ STANDIN_SYNTHETIC_CONNECTIONS: "40", STANDIN_SYNTHETIC_CHURN: "0" })
}
