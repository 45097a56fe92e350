import QtQuick
import QtTest
import Varnel.Shell
import Varnel.ScreenTest

// The managers of the real client, through the rig's fake desktop: the system proxy follows the
// running proxy and its setting (through the "proxy" channel), and a change of the hotkeys registers
// them again.
Item {
    id: root
    width: 800
    height: 600

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: ["profiles"]
    }

    TestCase {
        name: "Managers"
        when: windowShown

        function initTestCase() {
            verify(frame.start())
        }
        function cleanupTestCase() {
            frame.stop()
        }

        function starts() {
            return ScreenRig.proxyCalls().filter(c => c.startsWith("StartProxy"))
        }
        function stops() {
            return ScreenRig.proxyCalls().filter(c => c === "StopProxy")
        }

        function test_system_proxy_is_set_only_while_running_with_the_setting_on() {
            const port = ScreenRig.mixedPort()
            ScreenRig.setRunning(false)
            ScreenRig.setSystemProxySetting(false)
            ScreenRig.setSystemProxy(false, "", 0)
            ScreenRig.clearCalls()

            // Setting on while stopped: nothing is set.
            ScreenRig.setSystemProxySetting(true)
            wait(200) // no event to wait for: a call would be made within this time
            compare(starts(), [])
            compare(ScreenRig.systemProxy().enabled, false)

            // Running with the setting on: pointed at the mixed port.
            verify(ScreenRig.setRunning(true))
            tryVerify(() => ScreenRig.systemProxy().enabled)
            compare(starts(), ["StartProxy " + port])
            compare(ScreenRig.systemProxy().port, port)

            // Setting off while running: cleared at once.
            ScreenRig.setSystemProxySetting(false)
            tryVerify(() => !ScreenRig.systemProxy().enabled)

            // Setting on again, then the proxy stops: set, then cleared.
            ScreenRig.setSystemProxySetting(true)
            tryVerify(() => ScreenRig.systemProxy().enabled)
            verify(ScreenRig.setRunning(false))
            tryVerify(() => !ScreenRig.systemProxy().enabled)
            compare(starts().length, 2)
        }

        function test_a_setting_of_another_program_is_never_cleared() {
            ScreenRig.setRunning(false)
            ScreenRig.setSystemProxySetting(true)
            // Someone else's proxy: it stays through a stop of ours.
            ScreenRig.setSystemProxy(true, "10.0.0.8", 3128)
            ScreenRig.clearCalls()
            ScreenRig.setSystemProxySetting(false)
            tryVerify(() => ScreenRig.proxyCalls().indexOf("QueryProxy") >= 0)
            wait(100) // no event to wait for: a clearing call would follow within this time
            compare(stops(), [])
            compare(ScreenRig.systemProxy().host, "10.0.0.8")
            verify(ScreenRig.systemProxy().enabled)
        }

        function test_a_hotkey_change_registers_them_again() {
            ScreenRig.setHotKeys([{ action: "start", key: 0x00070004, modifiers: ["control", "alt"] }])
            tryVerify(() => ScreenRig.hotKeyCalls().length > 0)
            ScreenRig.clearCalls()
            ScreenRig.setHotKeys([
                { action: "start", key: 0x00070004, modifiers: ["control", "alt"] },
                { action: "view", key: 0x00070005, modifiers: [] },          // no modifier: left out
                { action: "mode", key: null, modifiers: ["shift"] },         // no key: left out
                { action: "tun", key: 0x0007003a, modifiers: ["meta"] },
            ])
            tryVerify(() => ScreenRig.hotKeyCalls().length === 3)
            compare(ScreenRig.hotKeyCalls(), ["unregisterAll", "register 0x00070004 alt+control",
                                               "register 0x0007003a meta"])
        }

        function test_a_hotkey_press_runs_its_action() {
            ScreenRig.setRunning(false)
            ScreenRig.setHotKeys([{ action: "start", key: 0x00070004, modifiers: ["control"] }])
            tryVerify(() => ScreenRig.hotKeyCalls().indexOf("register 0x00070004 control") >= 0)
            verify(ScreenRig.pressHotKey(0))
            tryVerify(() => ScreenRig.isStart(), 20000)
            verify(ScreenRig.setRunning(false))
        }
    }
}
