// The window points benchmarks/client/drive.py presses, in the client's default window (650 x 570):
// read by drive.py (the object below is JSON) and pressed by tests/screens/driver, which checks that
// each one still lands on what the driver means, so a change of layout cannot leave the driver
// pressing an empty spot.
.pragma library

var points = {
    "email": [468, 290],
    "notice_close": [443, 355],
    "start": [606, 526],
    "rail_dashboard": [40, 74],
    "dashboard_blank": [330, 67],
    "rail_tools": [40, 282],
    "tools_connections": [185, 203],
    "close_all": [622, 68]
}
