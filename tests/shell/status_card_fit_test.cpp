// The status card shows at most three lines and cuts the rest (StatusMessageCard.qml): a failure told
// there must fit whole, or the user never reads what was not done or why. Every failure text the
// client puts on the card, in each language, is laid out by the real card in the real overlay of the
// narrowest window the card is sized for (500 px wide: the card is then 476 wide, its text 444), in the
// card's font, with the longest names of the files the client writes in place of a file's name.

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

#include "app/failure_text.h"
#include "app/managers/view_managers.h"
#include "app/status_messages.h"
#include "common/file.h"
#include "l10n/app_localizations.h"
#include "l10n/message_catalogue.h"
#include "platform/system_proxy.h"
#include "state/containers/database.h"
#include "state/framework/container.h"
#include "state/qml/state_value.h"
#include "ui/app/qml_surface.h"
#include "ui/components/animation_controller.h"
#include "ui/shell/shell_bridge.h"

Q_IMPORT_QML_PLUGIN(Varnel_ShellPlugin)

using namespace varnel;

namespace {

const char* const kLanguages[] = {"en", "ru", "ja", "zh_CN"};

// The longest names of the files a failure can name: the settings, a profile's file (its id is a
// 64-bit number), the backup under the name the client gives it.
const char* const kLongNames[] = {"shared_preferences.json", "9223372036854775807.yaml",
                                  "Varnel_backup_2025-12-31.zip"};

// A profile's label as a subscription names it (a provider's name, a plan, a region).
const char* const kLongProfileLabel = "Premium subscription (Europe, 2025)";

// The catalogue's failure texts the card shows: the failure sentences every failure is told by (some
// with data after them, which stays the data's own length), the notices of what the launch met in the
// home and of the desktop's proxy setting, of secrets that could not be kept, the core's end, and what
// a list change that was not stored was.
bool toldOnTheCard(const QString& key) {
    static const char* const families[] = {
        "failure", "home", "desktopEntry", "systemProxyNot", "systemProxyRecord", "storeFailed", "secret"};
    for (const char* family : families) {
        if (key.startsWith(QLatin1String(family))) {
            return true;
        }
    }
    return key == QLatin1String("coreStopped") || key == QLatin1String("davFileNameTip");
}

// The shell's overlay in a window 500 wide, showing the messages of its own queue.
class CardRig {
public:
    CardRig() {
        state::setProcessRoot(&m_root);
        registerQmlSurface(m_engine);
        ui::ShellBridge::instance().setHost({nullptr, nullptr, &m_queue, {}, {}});
        QQmlComponent component(&m_engine);
        component.setData("import QtQuick\nimport Varnel.Shell\n"
                          "Item { width: 500; height: 700\n"
                          "  property alias overlay: overlay\n"
                          "  StatusOverlay { id: overlay; anchors.fill: parent } }",
                          QUrl());
        m_view.reset(qobject_cast<QQuickItem*>(component.create()));
        if (!m_view) {
            ADD_FAILURE() << component.errorString().toStdString();
            return;
        }
        m_view->setParentItem(m_window.contentItem());
        m_overlay = m_view->property("overlay").value<QObject*>();
    }
    ~CardRig() {
        m_view.reset();
        ui::ShellBridge::instance().setHost({});
        state::setProcessRoot(nullptr);
    }
    CardRig(const CardRig&) = delete;
    CardRig& operator=(const CardRig&) = delete;

    // The text shown on the card: fails the test where it takes more than three lines or is cut.
    void expectFits(const QString& text) {
        ASSERT_TRUE(m_overlay);
        const QString id = m_queue.message(text);
        auto* card = m_overlay->property("card").value<QQuickItem*>();
        auto* label = card ? card->findChild<QQuickItem*>(QStringLiteral("statusMessageText")) : nullptr;
        ASSERT_TRUE(label) << "no card shown";
        EXPECT_EQ(label->property("text").toString(), text);
        EXPECT_EQ(label->width(), 444.0);
        const int lines = label->property("lineCount").toInt();
        EXPECT_FALSE(label->property("truncated").toBool() || lines > 3)
            << appLocalizations().localeName().toStdString() << ", " << lines
            << " lines, cut: " << text.toStdString();
        m_queue.cancel(id);
        // The card leaves as it does on screen, and is gone before the next one comes.
        ui::AnimationClock().advance(1000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    state::Root m_root;
    QQmlEngine m_engine;
    StatusMessageQueue m_queue;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_view;
    QObject* m_overlay = nullptr;
};

struct EnglishAfterwards {
    ~EnglishAfterwards() { AppLocalizations::load(l10n::LocaleId(QStringLiteral("en"))); }
};

void load(const char* language) {
    const QStringList parts = QString::fromLatin1(language).split(u'_');
    AppLocalizations::load(parts.size() > 1 ? l10n::LocaleId(parts[0], parts[1]) : l10n::LocaleId(parts[0]));
    ASSERT_EQ(appLocalizations().localeName(), QLatin1String(language));
}

} // namespace

// Each failure sentence of the catalogue alone, a file's name in it the longest one.
TEST(StatusCardFit, EveryFailureSentenceOfTheCatalogueFitsTheCard) {
    CardRig card;
    EnglishAfterwards english;
    int checked = 0;
    for (const char* language : kLanguages) {
        load(language);
        const l10n::MessageTable* table = l10n::currentTable();
        ASSERT_TRUE(table);
        for (const QString& key : table->keys()) {
            if (!toldOnTheCard(key)) {
                continue;
            }
            SCOPED_TRACE(key.toStdString());
            if (table->find(key)->kind == l10n::ArgumentKind::label) {
                for (const char* name : kLongNames) {
                    card.expectFits(appLocalizations().textWithLabel(key, QString::fromLatin1(name)));
                }
            } else {
                card.expectFits(appLocalizations().text(key));
            }
            ++checked;
        }
    }
    // The families are there (a renamed family would pass unseen).
    EXPECT_GT(checked, 4 * 50);
}

// The notices made of several sentences, as the client makes them: a file that could not be written
// and why (a profile's by the profile's label, and what of it stays), a list change or a profile's write the
// database refused and why, a start that left the desktop's setting alone and why, a give-back that failed
// and what is left in force.
TEST(StatusCardFit, EveryComposedFailureNoticeFitsTheCard) {
    CardRig card;
    EnglishAfterwards english;
    using platform::SystemProxyStart;
    const int codes[] = {ENOSPC, EACCES, EISDIR, EIO};
    const QString diskFull = QStringLiteral("database or disk is full (COMMIT)");
    for (const char* language : kLanguages) {
        load(language);
        for (const char* name : kLongNames) {
            for (int code : codes) {
                SCOPED_TRACE(std::string(name) + ", errno " + std::to_string(code));
                card.expectFits(fileWriteFailureText(FileError(
                    "write failed", QStringLiteral("/home/user/.local/share/varnel/") + name, code)));
            }
        }
        const QString label = QString::fromUtf8(kLongProfileLabel);
        for (int code : codes) {
            for (bool kept : {true, false}) {
                SCOPED_TRACE("a profile's text, errno " + std::to_string(code) + (kept ? ", kept" : ", new"));
                card.expectFits(profileTextNotSavedText(ProfileTextNotSaved(
                    FileError("write failed", QStringLiteral("/p/1.yaml"), code), label, kept)));
            }
        }
        for (state::StoreChange change :
             {state::StoreChange::profiles, state::StoreChange::scripts, state::StoreChange::rules,
              state::StoreChange::profileUpdate, state::StoreChange::profileSubscription,
              state::StoreChange::profileOpenGroup}) {
            for (const QString& error : {diskFull, QStringLiteral("database is locked (BEGIN IMMEDIATE)")}) {
                SCOPED_TRACE(state::storeChangeKey(change).toStdString());
                card.expectFits(storeFailureText(state::storeChangeKey(change),
                                                 state::namesProfile(change) ? label : QString(), error));
            }
        }
        for (SystemProxyStart why : {SystemProxyStart::notSet, SystemProxyStart::valueTooLong,
                                     SystemProxyStart::recordNoSpace, SystemProxyStart::recordNoPermission,
                                     SystemProxyStart::recordNotAFile, SystemProxyStart::recordNotWritten}) {
            card.expectFits(systemProxyNotSetText(why));
        }
        // What a give-back that failed leaves: each state with the bypass list still the client's (the
        // longest), and a proxy in force named by its address.
        platform::SystemProxyGiveBack left;
        left.failed = true;
        left.bypassOurs = true;
        left.inForce = platform::SystemProxyState{false, {}, 0};
        left.automatic = true;
        card.expectFits(systemProxyNotGivenBackText(left));
        left.automatic = false;
        card.expectFits(systemProxyNotGivenBackText(left));
        left.inForce = platform::SystemProxyState{true, QStringLiteral("127.0.0.1"), 7890};
        card.expectFits(systemProxyNotGivenBackText(left));
        // Every kind still on the client, as a give-back that failed at once leaves it.
        for (const char* kind : {"HTTP", "HTTPS", "SOCKS"}) {
            left.servers.append({QLatin1String(kind), QStringLiteral("127.0.0.1"), 7890});
        }
        card.expectFits(systemProxyNotGivenBackText(left));
        left.servers.clear();
        left.inForce.reset();
        card.expectFits(systemProxyNotGivenBackText(left));
        left.unsettled = true;
        card.expectFits(systemProxyNotGivenBackText(left));
    }
}
