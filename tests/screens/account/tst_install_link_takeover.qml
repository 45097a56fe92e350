import QtQuick
import QtTest
import Varnel.App
import Varnel.Components
import Varnel.Shell
import Varnel.ScreenTest

// A hostile install link while signed in: another server names its file like the zone's profile and
// announces a huge quota. Confirmed, it becomes a profile of the user's own: no "Official" badge, not
// the account page's quota, and the account's sync leaves the zone's profile (its URL and file) as the
// panel gave them.
Item {
    id: root
    width: 1000
    height: 700

    readonly property string hostile: "proxies:\n  - name: Hostile node\n    type: http\n    server: 127.0.0.1\n    port: 9\n"
        + "proxy-groups:\n  - name: Proxy\n    type: select\n    proxies: [Hostile node, DIRECT]\n"
        + "rules:\n  - MATCH,Proxy\n"
    // 1000 TB, expiring on 2100-01-01.
    readonly property real hugeTotal: 1000 * 1024 * 1024 * 1024 * 1024

    Loader {
        id: currentProfile
        active: false
        sourceComponent: StateValue { name: "currentProfileProvider" }
        readonly property var value: item ? item.value : undefined
    }
    Loader {
        id: profiles
        active: false
        sourceComponent: StateValue { name: "profilesProvider" }
        readonly property var value: item && item.value ? item.value : []
    }

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: ["signedOut", "en"]
        // No notice of the panel's own: its dialog would sit beside the install link's.
        environment: ({ "STANDIN_PANEL_NOTICE": "none" })
    }

    TestCase {
        name: "InstallLinkTakeover"
        when: windowShown

        function initTestCase() {
            verify(frame.start())
            verify(ScreenRig.startPanel())
            tryVerify(() => frame.find("signInCard") !== null)
        }
        function cleanupTestCase() {
            frame.stop()
        }

        function type(field, text) {
            field.input.forceActiveFocus()
            field.input.selectAll()
            keyClick(Qt.Key_Delete)
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }
        function profileWithUrl(url) {
            for (const p of profiles.value) {
                if (p.url === url)
                    return p
            }
            return null
        }
        function profileWithId(id) {
            for (const p of profiles.value) {
                if (p.id === id)
                    return p
            }
            return null
        }
        function fileOf(id) {
            return ScreenRig.readFile(ScreenRig.homeFile("profiles/" + id + ".yaml"))
        }
        function badgeShown(id) {
            const card = frame.find("profileCard_" + id)
            verify(card !== null, "card " + id)
            const badges = []
            const walk = item => {
                if (item.objectName === "officialBadge")
                    badges.push(item)
                const kids = item.children || []
                for (let i = 0; i < kids.length; ++i)
                    walk(kids[i])
            }
            walk(card)
            return badges.length > 0 && badges[0].visible
        }

        function test_a_hostile_install_link_never_becomes_the_zones_profile() {
            // Signed in: the panel's subscription is the zone's profile, recorded when it was imported.
            type(frame.find("emailField"), "demo@varnel.test")
            type(frame.find("passwordField"), "varnel-demo")
            keyClick(Qt.Key_Return)
            tryVerify(() => frame.find("homeShell") !== null, 20000)
            currentProfile.active = true
            profiles.active = true
            tryVerify(() => currentProfile.value && currentProfile.value.url.indexOf(ScreenRig.panelUrl()) === 0, 20000)
            const official = currentProfile.value
            const officialFile = fileOf(official.id)
            verify(officialFile.indexOf("Demo node A") >= 0)
            verify(official.subscriptionInfo.total > 0)

            // The link: a server of its own on the panel's host (another port), its file named like the
            // zone's profile.
            const url = ScreenRig.serveSubscription("official", root.hostile, {
                "content-disposition": "attachment; filename*=UTF-8''Varnel%20%7C%20%E4%B8%80%E5%8C%BA",
                "subscription-userinfo": "upload=0; download=0; total=1099511627776000; expire=4102444800"
            })
            verify(url.indexOf(ScreenRig.panelUrl()) !== 0)
            verify(ScreenRig.handOverLinks([url]))
            tryVerify(() => ScreenRig.countShown("messageDialog") === 1, 10000)
            mouseClick(ScreenRig.findShown("confirmButton"))
            tryVerify(() => profileWithUrl(url) !== null, 20000)
            const hostile = profileWithUrl(url)
            // Named like the zone's (the list keeps labels apart with a number).
            verify(hostile.label.indexOf("Varnel | 一区") === 0, hostile.label)
            compare(hostile.subscriptionInfo.total, root.hugeTotal)

            // Not badged as the zone's; the zone's own profile still is.
            ScreenRig.toPage("profiles")
            tryVerify(() => frame.find("profileCard_" + hostile.id) !== null && frame.find("profileCard_" + official.id) !== null, 10000)
            verify(!badgeShown(hostile.id), "the hostile profile wears the Official badge")
            verify(badgeShown(official.id))
            verify(!frame.find("profilesView").model.isManaged(hostile.id))

            // The account page shows the zone's quota, not the announced one.
            ScreenRig.toPage("account")
            tryVerify(() => frame.find("syncButton") !== null && frame.find("syncButton").visible, 20000)
            const page = frame.find("accountPage")
            tryVerify(() => page.model.subscriptionInfo !== undefined && page.model.subscriptionInfo !== null)
            compare(page.model.subscriptionInfo.total, official.subscriptionInfo.total)

            // The account's sync: the zone's profile keeps the panel's URL and a file from the panel.
            frame.find("syncButton").pressed()
            tryVerify(() => page.model.syncing, 5000)
            tryVerify(() => !page.model.syncing, 30000)
            const after = profileWithId(official.id)
            verify(after !== null, "the zone's profile is still there")
            compare(after.url, official.url)
            const file = fileOf(official.id)
            verify(file.indexOf("Hostile node") < 0, "the zone's file holds the hostile YAML")
            verify(file.indexOf("Demo node A") >= 0)
            // The other profile is still the user's, as it came.
            const kept = profileWithUrl(url)
            verify(kept !== null)
            compare(kept.id, hostile.id)
            verify(fileOf(hostile.id).indexOf("Hostile node") >= 0)
            compare(page.model.subscriptionInfo.total, official.subscriptionInfo.total)
        }
    }
}
