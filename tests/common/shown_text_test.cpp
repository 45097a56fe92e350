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

struct OutsideCase {
    const char* what;
    QString given;
    QString kept;
};

const QString kEllipsis(QChar(0x2026));

TEST(OutsideText, ALineIsPlainShortAndNeverTurnsTheTextAround) {
    const QString a120(120, QLatin1Char('a'));
    const OutsideCase cases[] = {
        {"a message", QStringLiteral("Incorrect email or password"),
         QStringLiteral("Incorrect email or password")},
        {"a direction override", QStringLiteral("Plan \u202Eexe.gnp"), QStringLiteral("Plan exe.gnp")},
        {"every embedding, override and isolate",
         QStringLiteral("a\u202Ab\u202Bc\u202Cd\u202De\u2066f\u2067g\u2068h\u2069i"),
         QStringLiteral("abcdefghi")},
        {"controls and a colour sequence", QStringLiteral("\x1B[31mDenied\x07\x1B[0m now"),
         QStringLiteral("Denied now")},
        {"lines and runs of white space become one space",
         QStringLiteral("  Denied:\r\n\tno plan\n\n  for you  "), QStringLiteral("Denied: no plan for you")},
        {"markup is text, neither taken out nor decoded",
         QStringLiteral("<img src=\"http://x/a\"> &lt;b&gt;"),
         QStringLiteral("<img src=\"http://x/a\"> &lt;b&gt;")},
        {"right-to-left words isolated", QStringLiteral("\u05E9\u05DC\u05D5\u05DD 1"),
         QChar(0x2068) + QStringLiteral("\u05E9\u05DC\u05D5\u05DD 1") + QChar(0x2069)},
        {"exactly the bound", a120, a120},
        {"one past the bound", a120 + QLatin1Char('b'), a120 + kEllipsis},
        {"cut before white space", QString(119, QLatin1Char('a')) + QStringLiteral(" bc"),
         QString(119, QLatin1Char('a')) + kEllipsis},
        {"never inside a surrogate pair", QString(119, QLatin1Char('a')) + QStringLiteral("\U0001F600x"),
         QString(119, QLatin1Char('a')) + kEllipsis},
        {"right-to-left letters cut away isolate nothing", a120 + QStringLiteral("\u05E9"), a120 + kEllipsis},
        {"dropped characters do not count", QString(200, QChar(0x202E)) + QStringLiteral("ok"),
         QStringLiteral("ok")},
        {"only what it never shows", QStringLiteral("\u202E\x07 \n\t"), QString()},
        {"empty", QString(), QString()},
    };
    for (const OutsideCase& c : cases) {
        EXPECT_EQ(outsideLine(c.given), c.kept) << c.what;
        EXPECT_EQ(outsideLine(c.given.toUtf8()), c.kept) << c.what << " (UTF-8)";
    }
}

TEST(OutsideText, APassageKeepsItsLinesWithinItsBound) {
    const OutsideCase cases[] = {
        {"lines kept, CR LF one break", QStringLiteral("Maintenance\r\n- 22:00\r\n- 23:00"),
         QStringLiteral("Maintenance\n- 22:00\n- 23:00")},
        {"white space at line ends and around the text goes, indents stay",
         QStringLiteral("\n\n  Title  \n    indented \t\n\n"), QStringLiteral("Title\n    indented")},
        {"at most one empty line between two", QStringLiteral("one\n\n\n\n\ntwo\n \n\t\nthree"),
         QStringLiteral("one\n\ntwo\n\nthree")},
        {"a direction override", QStringLiteral("Notes\n- Plan \u202Eexe.gnp"),
         QStringLiteral("Notes\n- Plan exe.gnp")},
        {"one past the bound", QString(kOutsidePassageLength, QLatin1Char('a')) + QLatin1Char('b'),
         QString(kOutsidePassageLength, QLatin1Char('a')) + kEllipsis},
    };
    for (const OutsideCase& c : cases) {
        EXPECT_EQ(outsidePassage(c.given), c.kept) << c.what;
        EXPECT_EQ(outsidePassage(c.given.toUtf8()), c.kept) << c.what << " (UTF-8)";
    }
}

TEST(OutsideText, OnlyTheStartOfAHugeTextIsEverRead) {
    // Ten megabytes whose last byte is no UTF-8: a reader that decoded the whole would fail on it.
    const QByteArray huge = "Denied " + QByteArray(10 * 1024 * 1024, 'x') + "\xff";
    const QString line = outsideLine(huge);
    EXPECT_EQ(line,
              QStringLiteral("Denied ") + QString(kOutsideLineLength - 7, QLatin1Char('x')) + kEllipsis);
    EXPECT_EQ(outsideLine(QString::fromLatin1(huge)), line);
    const QString passage = outsidePassage("Denied " + QByteArray("line\n").repeated(2'000'000) + "\xff");
    EXPECT_EQ(passage.size(), kOutsidePassageLength + 1);
    EXPECT_TRUE(passage.startsWith(QStringLiteral("Denied line\nline\n")));
    // What is read must be text: bytes that are not UTF-8 say nothing.
    EXPECT_EQ(outsideLine(QByteArray("\xff\xfe\x00\x01", 4)), QString());
}

} // namespace
} // namespace varnel
