// The ports dialog's checks: the order of the messages, ranges with the switched-off listeners,
// conflicts by number rather than by text, and a Submit that checks hidden fields too and opens them.

#include <QSignalSpy>

#include "l10n/app_localizations.h"
#include "ui/app/config/ports_form.h"

using namespace varnel;
using namespace varnel::ui;
using namespace varnel::ui::ports;

namespace {

// Checks the port rules on two levels: validatePort and errorText as plain functions, then
// PortsForm, which holds the typed texts and decides which messages show. One index runs through
// texts, errors and values alike: 0 mixed, 1 port, 2 socks, 3 redir, 4 tproxy. All five texts go
// into each validation, since a conflict depends on the other fields; those a case leaves out are
// "0", a listener that is off. In the form the order of load, edit and submit matters, because a
// message waits for an edit or a Submit.
std::array<QString, kFieldCount> texts(const char* mixed, const char* port = "0", const char* socks = "0",
                                       const char* redir = "0", const char* tproxy = "0") {
    return {QString::fromUtf8(mixed), QString::fromUtf8(port), QString::fromUtf8(socks),
            QString::fromUtf8(redir), QString::fromUtf8(tproxy)};
}

} // namespace

TEST(PortsValidation, Table) {
    // Each row asks about one field, so the two sides of a conflict take a row each. Both ends of
    // the range, 1024 and 49151, are allowed. "-7890" reads as a number and so fails on the range,
    // not as text.
    const struct {
        std::array<QString, kFieldCount> texts;
        int field;
        PortError expected;
    } cases[] = {
        {texts("7890"), 0, PortError::none},
        {texts(""), 0, PortError::empty},
        {texts("78a0"), 0, PortError::notNumber},
        {texts("7890.5"), 0, PortError::notNumber},
        {texts("0"), 0, PortError::range}, // the mixed port is always on
        {texts("1023"), 0, PortError::range},
        {texts("49152"), 0, PortError::range},
        {texts("-7890"), 0, PortError::range},
        {texts("1024"), 0, PortError::none},
        {texts("49151"), 0, PortError::none},
        {texts("7890", "0", "0", "0", "0"), 3, PortError::none}, // several listeners off never conflict
        {texts("7890", "1023"), 1, PortError::range},
        {texts("7890", ""), 1, PortError::empty},
        {texts("7890", "x"), 1, PortError::notNumber},
        {texts("7890", "0", "7890"), 0, PortError::conflict},
        {texts("7890", "0", "7890"), 2, PortError::conflict},
        // The same number written differently is the same listener.
        {texts("7890", "07890"), 0, PortError::conflict},
        {texts("7890", "07890"), 1, PortError::conflict},
        {texts("7890", " 7890 "), 1, PortError::conflict},
        {texts("7890", "0", "0", "0", "+7890"), 4, PortError::conflict},
        // A hidden field counts as well.
        {texts("7891", "0", "0", "0", "7891"), 0, PortError::conflict},
        // Only text that reads as a number conflicts.
        {texts("7890", "7890x"), 0, PortError::none},
        // The range message comes before a conflict.
        {texts("80", "80"), 0, PortError::range},
    };
    for (const auto& c : cases) {
        // Names the failing row by its input, for example "7890|07890|0|0|0 field 1".
        SCOPED_TRACE(QStringList(c.texts.begin(), c.texts.end()).join(QLatin1Char('|')).toStdString() +
                     " field " + std::to_string(c.field));
        EXPECT_EQ(validatePort(c.field, c.texts), c.expected);
    }
}

TEST(PortsValidation, MessagesNameTheField) {
    AppLocalizations::load(l10n::LocaleId(QStringLiteral("en")));
    EXPECT_EQ(errorText(0, PortError::empty), QStringLiteral("Mixed Port cannot be empty"));
    EXPECT_EQ(errorText(0, PortError::notNumber), QStringLiteral("Mixed Port must be a number"));
    EXPECT_EQ(errorText(2, PortError::range), QStringLiteral("Socks Port must be between 1024 and 49151"));
    // The conflict message names no field, unlike the three others.
    EXPECT_EQ(errorText(4, PortError::conflict), QStringLiteral("Please enter a different port"));
    EXPECT_EQ(errorText(1, PortError::none), QString());
}

TEST(PortsForm, MessagesAppearOnceAFieldIsEditedAndSubmitOpensAWrongHiddenField) {
    AppLocalizations::load(l10n::LocaleId(QStringLiteral("en")));
    PortsForm form;
    // Loading is not editing: the messages stay empty until edit() or submit().
    form.load(7890, 0, 0, 0, 0);
    EXPECT_FALSE(form.expanded());
    EXPECT_EQ(form.texts(), (QStringList{"7890", "0", "0", "0", "0"}));
    EXPECT_EQ(form.errors(), (QStringList{"", "", "", "", ""}));

    // Typed into a further field, then collapsed again: the conflict hides with the field.
    form.setExpanded(true);
    // "07890" is the number 7890, the same as the mixed port, so fields 0 and 2 are both wrong
    // from here on.
    form.edit(2, QStringLiteral("07890"));
    EXPECT_EQ(form.errors().at(2), QStringLiteral("Please enter a different port"));
    EXPECT_EQ(form.errors().at(0), QString()) << "an untouched field shows nothing yet";
    form.setExpanded(false);

    // Made after the two setExpanded calls, so the one signal counted is the one from submit().
    QSignalSpy expanded(&form, &PortsForm::expandedChanged);
    EXPECT_FALSE(form.submit());
    EXPECT_TRUE(form.expanded());
    EXPECT_EQ(expanded.count(), 1);
    // Submit brings out the message of field 0 too, which was never edited.
    EXPECT_EQ(form.errors().at(0), QStringLiteral("Please enter a different port"));

    // Changing one side settles the conflict for both, and the message of field 0 goes as well.
    form.edit(2, QStringLiteral("1080"));
    EXPECT_TRUE(form.submit());
    EXPECT_EQ(form.errors(), (QStringList{"", "", "", "", ""}));
    EXPECT_EQ(form.values(), (QVariantList{qint64(7890), qint64(0), qint64(1080), qint64(0), qint64(0)}));
}

TEST(PortsForm, AWrongShownFieldKeepsTheDialogAsItIs) {
    // No language is loaded here, as only states and numbers are compared, not messages.
    PortsForm form;
    form.load(7890, 0, 0, 0, 0);
    form.edit(0, QStringLiteral("7891"));
    EXPECT_TRUE(form.submit());
    EXPECT_FALSE(form.expanded()) << "nothing to show: the dialog stays collapsed";
    EXPECT_EQ(form.values().at(0), QVariant(qint64(7891)));

    // 0 switches the other listeners off but is out of range for the mixed port, so Submit fails
    // on a field that needs no opening.
    form.edit(0, QStringLiteral("0"));
    EXPECT_FALSE(form.submit());
    EXPECT_FALSE(form.expanded()) << "the wrong field is in view already";
}
