import QtQuick
import Varnel.ScreenTest

// The profiles page without profiles: the empty state and the import button.
ScreenCase {
    name: "profiles-empty"
    seeds: []
    page: "profiles"
}
