#include <gtest/gtest.h>

#include <QString>

#include "common/text.h"

namespace varnel {
namespace {

struct ShownCase {
    const char* what;
    QString given;
    bool keepLineBreaks;
    QString shown;
};

const QChar FSI(0x2068), PDI(0x2069);

TEST(ShownText, RemovesControlsAndIsolatesDirection) {
    const ShownCase cases[] = {
        {"ordinary name", QStringLiteral("Tokyo 01"), false, QStringLiteral("Tokyo 01")},
        {"emoji and CJK kept", QStringLiteral("🇯🇵 东京"), false, QStringLiteral("🇯🇵 东京")},
        {"right-to-left override dropped", QStringLiteral("red\u202Egnp.exe"), false,
         QStringLiteral("redgnp.exe")},
        {"every embedding, override and isolate dropped",
         QStringLiteral("a\u202Ab\u202Bc\u202Cd\u202De\u2066f\u2067g\u2068h\u2069i"), false,
         QStringLiteral("abcdefghi")},
        {"line breaks and tabs become spaces", QStringLiteral("one\r\ntwo\nthree\rfour\tfive"), false,
         QStringLiteral("one two three four five")},
        {"line breaks kept when asked", QStringLiteral("one\r\ntwo\u2028three\tfour"), true,
         QStringLiteral("one\ntwo\nthree four")},
        {"NUL, BEL, DEL and C1 controls removed",
         QString::fromUtf16(u"a\u0000b\u0007c\u007Fd\u0085e\u009Bf", 11), false, QStringLiteral("abcd ef")},
        {"terminal colour sequence dropped whole", QStringLiteral("\x1B[31mred\x1B[0m plain"), false,
         QStringLiteral("red plain")},
        {"a lone ESC dropped",
         QStringLiteral("a\x1B"
                        "b"),
         false, QStringLiteral("ab")},
        {"Hebrew isolated", QStringLiteral("\u05E9\u05DC\u05D5\u05DD 1"), false,
         FSI + QStringLiteral("\u05E9\u05DC\u05D5\u05DD 1") + PDI},
        {"Arabic behind an override: override dropped, text isolated", QStringLiteral("\u202E\u0645\u0631x"),
         false, FSI + QStringLiteral("\u0645\u0631x") + PDI},
        {"marks that only set a direction stay", QStringLiteral("a\u200Eb"), false,
         QStringLiteral("a\u200Eb")},
        {"empty", QString(), false, QString()},
    };
    for (const ShownCase& c : cases) {
        EXPECT_EQ(shownText(c.given, c.keepLineBreaks), c.shown) << c.what;
    }
}

} // namespace
} // namespace varnel
