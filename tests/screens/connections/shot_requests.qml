import QtQuick
import Varnel.ScreenTest

// The requests page filling up as the stand-in core's made-up connections end (a tenth a second).
ScreenCase {
    name: "requests"
    seeds: ["profiles", "running"]
    page: "requests"
    single: true
    widths: [500, 1000]
    environment: ({ STANDIN_SYNTHETIC_CONNECTIONS: "60", STANDIN_SYNTHETIC_CHURN: "100" })
}
