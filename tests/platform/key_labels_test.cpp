#include "platform/key_labels.h"
#include "platform/network_interface_ext.h"

#include <gtest/gtest.h>

using namespace varnel::platform;

TEST(KeyLabels, TableCoversTheKeyboardAndNothingElse) {
    EXPECT_EQ(knownKeyCount(), 83);
    struct Case {
        PhysicalKey key;
        const char* label;
    };
    const Case cases[] = {
        {PhysicalKey::keyA, "A"},
        {PhysicalKey::keyZ, "Z"},
        {PhysicalKey::digit1, "1"},
        {PhysicalKey::digit0, "0"},
        {PhysicalKey::enter, "ENTER"},
        {PhysicalKey::escape, "ESCAPE"},
        {PhysicalKey::backslash, "\\"},
        {PhysicalKey::quote, "\""},
        {PhysicalKey::backquote, "`"},
        {PhysicalKey::capsLock, "CAPSLOCK"},
        {PhysicalKey::f1, "F1"},
        {PhysicalKey::f12, "F12"},
        {PhysicalKey::pageDown, "PAGEDOWN"},
        {PhysicalKey::delete_, "DELETE"},
        {PhysicalKey::arrowRight, "→"},
        {PhysicalKey::arrowUp, "↑"},
        {PhysicalKey::controlLeft, "CTRL"},
        {PhysicalKey::controlRight, "CTRL"},
        {PhysicalKey::shiftRight, "SHIFT"},
        {PhysicalKey::altLeft, "ALT"},
        {PhysicalKey::metaLeft, "WIN"},
        {PhysicalKey::metaRight, "WIN"},
        {PhysicalKey::fn, "FN"},
        {PhysicalKey::mediaPlayPause, "Unknown"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keyLabel(c.key), QString::fromUtf8(c.label)) << static_cast<std::uint32_t>(c.key);
    }
    EXPECT_EQ(keyLabel(static_cast<std::uint32_t>(PhysicalKey::keyA) + 12), "M");
    EXPECT_EQ(keyLabel(static_cast<std::uint32_t>(PhysicalKey::f1) + 6), "F7");
    EXPECT_EQ(keyLabel(0x00070032u), "Unknown"); // the non-US hash key is not in the table
}

TEST(NetworkInterfaces, WifiByName) {
    struct Case {
        const char* name;
        bool wifi;
    };
    for (const Case& c : {Case{"Wi-Fi 2", true}, Case{"wlan0", true}, Case{"WLAN", true},
                          Case{"Ethernet", false}, Case{"eth0", true}, Case{"eth1", false}, Case{"en0", true},
                          Case{"en1", false}, Case{"lo", false}}) {
        EXPECT_EQ(isWifiInterfaceName(c.name), c.wifi) << c.name;
    }
    const QNetworkInterface loopback = QNetworkInterface::interfaceFromName("lo");
    if (loopback.isValid()) {
        EXPECT_TRUE(includesIPv4(loopback));
    }
    EXPECT_FALSE(includesIPv4(QNetworkInterface()));
}
