#pragma once
// Display labels of physical keys for the hotkey screens. Keys are identified by their USB HID usage
// (page 7, the keyboard page, as 0x0007xxxx; fn as 0x00000012), which tells left and right modifiers apart.

#include <QString>

#include <cstdint>

namespace varnel::platform {

enum class PhysicalKey : std::uint32_t {
    fn = 0x00000012,
    keyA = 0x00070004, // B..Z follow in order
    keyZ = 0x0007001d,
    digit1 = 0x0007001e, // 2..9 follow, then digit0
    digit0 = 0x00070027,
    enter = 0x00070028,
    escape = 0x00070029,
    backspace = 0x0007002a,
    tab = 0x0007002b,
    space = 0x0007002c,
    minus = 0x0007002d,
    equal = 0x0007002e,
    bracketLeft = 0x0007002f,
    bracketRight = 0x00070030,
    backslash = 0x00070031,
    semicolon = 0x00070033,
    quote = 0x00070034,
    backquote = 0x00070035,
    comma = 0x00070036,
    period = 0x00070037,
    slash = 0x00070038,
    capsLock = 0x00070039,
    f1 = 0x0007003a, // F2..F12 follow
    f12 = 0x00070045,
    home = 0x0007004a,
    pageUp = 0x0007004b,
    delete_ = 0x0007004c,
    end = 0x0007004d,
    pageDown = 0x0007004e,
    arrowRight = 0x0007004f,
    arrowLeft = 0x00070050,
    arrowDown = 0x00070051,
    arrowUp = 0x00070052,
    mediaPlayPause = 0x000c00cd,
    controlLeft = 0x000700e0,
    shiftLeft = 0x000700e1,
    altLeft = 0x000700e2,
    metaLeft = 0x000700e3,
    controlRight = 0x000700e4,
    shiftRight = 0x000700e5,
    altRight = 0x000700e6,
    metaRight = 0x000700e7,
};

// The key's label; "Unknown" for a key outside the table.
QString keyLabel(PhysicalKey key);
QString keyLabel(std::uint32_t usage);

// How many keys have a label.
int knownKeyCount();

} // namespace varnel::platform
