import QtQuick
import QtTest

// The harness fails any test that runs into a binding loop (qml_test_main.cpp). This case makes one on
// purpose and expects exactly that failure, so a harness that no longer notices loops fails here.
TestCase {
    name: "BindingLoops"

    Component {
        id: looping
        Item {
            width: height
            height: width + 1
        }
    }

    function test_aBindingLoopFailsTheTest() {
        expectFail("", "the harness turns the loop warning into a failure")
        createTemporaryObject(looping, this)
    }
}
