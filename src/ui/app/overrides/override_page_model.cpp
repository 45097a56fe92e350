/*
 * Follows one profile in the state container and turns it into the texts and flags of its override
 * page. A new id or root goes through resubscribe(), which listens to that profile and calls
 * rebuild(); later changes of the profile call rebuild() as well. rebuild() compares the new
 * snapshot with the kept one and emits just the signals that are needed. Type changes, previews
 * and the apply on leaving go to the application controller.
 */
#include "ui/app/overrides/override_page_model.h"

#include <QQmlInfo>

#include "app/app_controller.h"
#include "app/composition_root.h"
#include "app/detached.h"
#include "common/text.h"
#include "l10n/app_localizations.h"
#include "state/containers/derived.h"
#include "ui/app/overrides/overrides_texts.h"
#include "ui/app/overrides/rule_list_model.h"

namespace varnel::ui {

// Without a composition root the model stays empty until attach() is called. A language switch is
// passed on as textsChanged, because the texts are looked up on each read.
OverridePageModel::OverridePageModel(QObject* parent) : QObject(parent) {
    if (CompositionRoot* root = CompositionRoot::current()) {
        attach(root->stateRoot());
    }
    connect(&AppLocalizations::instance(), &AppLocalizations::languageChanged, this,
            &OverridePageModel::textsChanged);
}

OverridePageModel::~OverridePageModel() = default;

// May be called again with another root; resubscribe() then drops the listeners on the earlier
// one.
void OverridePageModel::attach(state::Root& root) {
    m_root = &root;
    resubscribe();
}

void OverridePageModel::setProfileId(const QString& id) {
    if (id != m_profileId) {
        m_profileId = id;
        resubscribe();
    }
}

void OverridePageModel::resubscribe() {
    // The old listeners go first, so the previous profile can no longer trigger a rebuild.
    m_subscriptions.clear();
    if (m_root) {
        if (const auto id = idFromText(m_profileId)) {
            m_subscriptions.push_back(m_root->listen<std::optional<Profile>>(
                state::profileProvider(std::optional<qint64>(*id)),
                [this](const std::optional<Profile>*, const std::optional<Profile>&) { rebuild(); }));
        }
    }
    // Runs without a valid id too, which is how clearing the id empties the page.
    rebuild();
}

void OverridePageModel::rebuild() {
    std::optional<Profile> profile;
    const auto id = idFromText(m_profileId);
    if (m_root && id) {
        profile = m_root->read(state::profileProvider(std::optional<qint64>(*id)));
    }
    bool managed = false;
    CompositionRoot* composition = CompositionRoot::current();
    // The controller belongs to the composition's own state, so it is asked only when the model is
    // attached to that same root. With any other root managed stays false.
    if (profile && composition && &composition->stateRoot() == m_root.data()) {
        managed = composition->controller().managedZoneForProfile(*profile).has_value();
    }
    // Must be worked out before the members are overwritten, since it compares old with new. A
    // switch from standard to script emits both signals; a change to another field of the profile
    // emits only profileChanged.
    const bool textsMoved = managed != m_managed || profile.has_value() != m_profile.has_value() ||
                            (profile && m_profile && profile->overwriteType != m_profile->overwriteType);
    if (profile != m_profile || managed != m_managed) {
        m_profile = profile;
        m_managed = managed;
        emit profileChanged();
    }
    if (textsMoved) {
        emit textsChanged();
    }
}

QString OverridePageModel::overwriteType() const {
    return m_profile && m_profile->overwriteType == OverwriteType::script ? QStringLiteral("script")
                                                                          : QStringLiteral("standard");
}

QString OverridePageModel::title() const {
    return m_managed ? overridesText(OverridesText::ruleOverride)
                     : appLocalizations().text(QStringLiteral("override"));
}

QString OverridePageModel::typeHeader() const {
    return m_managed ? overridesText(OverridesText::advancedOverride)
                     : appLocalizations().text(QStringLiteral("overrideMode"));
}

QString OverridePageModel::typeDescription() const {
    const bool script = overwriteType() == QLatin1String("script");
    if (m_managed) {
        return overridesText(script ? OverridesText::managedScriptDesc : OverridesText::managedStandardDesc);
    }
    return appLocalizations().text(script ? QStringLiteral("scriptModeDesc")
                                          : QStringLiteral("standardModeDesc"));
}

void OverridePageModel::setType(const QString& type) {
    CompositionRoot* root = CompositionRoot::current();
    const auto id = idFromText(m_profileId);
    if (!root || !id) {
        return;
    }
    // The kept profile is not touched here: the page follows when the listener reports the changed
    // profile.
    root->controller().setOverwriteType(*id, type == QLatin1String("script") ? OverwriteType::script
                                                                             : OverwriteType::standard);
}

void OverridePageModel::preview() {
    runDetached(runPreview(), QStringLiteral("[QML] override preview"));
}

QCoro::Task<void> OverridePageModel::runPreview() {
    CompositionRoot* root = CompositionRoot::current();
    if (!root || !m_profile) {
        co_return;
    }
    QPointer<OverridePageModel> self(this);
    // A copy, because m_profile can be replaced during the wait; the title then still belongs to
    // the previewed profile.
    const Profile profile = *m_profile;
    const Result<QString> text = co_await root->controller().profilePreviewText(profile.id);
    if (self) {
        // A failed result has no data, so the text is empty and the message tells why.
        emit previewReady(profile.realLabel(), text.data.value_or(QString()), text.message);
    }
}

void OverridePageModel::leave() {
    if (CompositionRoot* root = CompositionRoot::current()) {
        root->controller().autoApplyProfile();
    }
}

} // namespace varnel::ui
