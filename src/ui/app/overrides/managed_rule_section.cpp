/*
 * Shows and changes the rule choice of a managed profile's zone through a backend. Setting the
 * profile id starts load(), which asks the backend for the zone, its contract, the stored mode and
 * the saved address, then publishes them together; the getters work out labels, hints and button
 * states from these members. runSelectMode() and runSaveCustomUrl() check a source, store the
 * choice, invalidate the shown state and apply the profile if it is current. Both hold m_busy
 * meanwhile, which keeps a second step from starting. After a suspension the coroutines must
 * confirm the section still exists before touching its members.
 */
#include "ui/app/overrides/managed_rule_section.h"

#include "app/app_controller.h"
#include "app/composition_root.h"
#include "app/detached.h"
#include "app/failure_text.h"
#include "common/errors.h"
#include "common/text.h"
#include "state/containers/derived.h"
#include "state/containers/settings.h"
#include "ui/app/overrides/overrides_texts.h"
#include "ui/app/overrides/rule_list_model.h"

namespace varnel::ui {

namespace managed_rule {

// Addresses that are blank after trimming count as absent. A contract with a blacklist address, a
// whitelist of spaces, customEnabled false and no custom address gives original and blacklist.
QList<AuthRuleMode> availableModes(const AuthRuleContract& contract) {
    QList<AuthRuleMode> modes{AuthRuleMode::original};
    if (!contract.blacklistUrl.trimmed().isEmpty()) {
        modes << AuthRuleMode::blacklist;
    }
    if (!contract.whitelistUrl.trimmed().isEmpty()) {
        modes << AuthRuleMode::whitelist;
    }
    // A contract that carries its own custom address offers the mode even when customEnabled is
    // false.
    if (contract.customEnabled || !contract.customUrl.trimmed().isEmpty()) {
        modes << AuthRuleMode::custom;
    }
    return modes;
}

QString sourceUrl(const AuthRuleContract& contract, AuthRuleMode mode, const QString& customUrl) {
    switch (mode) {
    case AuthRuleMode::blacklist:
        return contract.blacklistUrl.trimmed();
    case AuthRuleMode::whitelist:
        return contract.whitelistUrl.trimmed();
    // The address handed in decides here; contract.customUrl is not consulted.
    case AuthRuleMode::custom:
        return customUrl.trimmed();
    default:
        return QString();
    }
}

} // namespace managed_rule

namespace {

// The length is passed along because a string_view need not end in a null character.
QString modeName(AuthRuleMode mode) {
    const std::string_view name = enumName(mode);
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

// The inverse of modeName(), found by comparing the names of the enum's values. The comparison is
// exact, so a different letter case gives no mode.
std::optional<AuthRuleMode> modeFromName(const QString& name) {
    for (AuthRuleMode m : enumValues<AuthRuleMode>()) {
        if (modeName(m) == name) {
            return m;
        }
    }
    return std::nullopt;
}

// What the notice says of a failed check or save, in the interface language; the log keeps the
// failure's own words.
QString errorText(const std::exception& e) {
    qWarning("managed rule section: %s", e.what());
    return failureText(e);
}

// The stored choice reaches the core at once when the profile is the current one. Free of the
// section, which may be gone by then.
QCoro::Task<void> applyIfCurrent(qint64 profileId) {
    // The current profile is read when this runs, after the check and the save, so a switch made
    // during the check counts. Without a composition root there is nothing to apply to.
    CompositionRoot* root = CompositionRoot::current();
    if (root && root->stateRoot().read(state::currentProfileIdProvider) == std::optional<qint64>(profileId)) {
        co_await root->controller().applyProfile(true);
    }
}

} // namespace

// The default backend is made on the first load of a profile, so a section that never shows a
// profile (an override page of an unmanaged one) holds no service objects.
ManagedRuleSection::ManagedRuleSection(QObject* parent) : QObject(parent), m_fromFactory(true) {}

// m_fromFactory stays false here, so load() keeps to the backend it was given and never asks the
// factory.
ManagedRuleSection::ManagedRuleSection(std::unique_ptr<ManagedRuleBackend> backend, QObject* parent)
    : QObject(parent), m_backend(std::move(backend)) {}

ManagedRuleSection::~ManagedRuleSection() = default;

// Setting the same id again does not reload. The load runs detached, so the setter returns without
// waiting for the backend, and the results arrive with stateChanged.
void ManagedRuleSection::setProfileId(const QString& id) {
    if (id == m_profileId) {
        return;
    }
    m_profileId = id;
    emit profileIdChanged();
    runDetached(load(), QStringLiteral("[QML] managed rule section load"));
}

void ManagedRuleSection::setOverwriteType(const QString& type) {
    // Any value other than "script" counts as standard.
    const bool script = type == QLatin1String("script");
    if (script != m_script) {
        m_script = script;
        emit stateChanged();
    }
}

void ManagedRuleSection::setUrl(const QString& url) {
    if (url != m_url) {
        m_url = url;
        // The address feeds changed(), canSave() and the hints, so each edit announces the whole
        // state.
        emit stateChanged();
    }
}

// The choice on screen, which may be one not stored yet: runSelectMode() sets m_selected before
// its check ends. With no selection the contract's default is used, and without a contract the
// original mode.
AuthRuleMode ManagedRuleSection::currentMode() const {
    if (m_selected) {
        return *m_selected;
    }
    return m_contract ? m_contract->defaultMode : AuthRuleMode::original;
}

// Spaces around the address are no edit: with "a" saved, typing " a " leaves this false, and
// typing "ab" makes it true.
bool ManagedRuleSection::changed() const {
    return m_url.trimmed() != m_savedUrl.trimmed();
}

QStringList ManagedRuleSection::modes() const {
    QStringList out;
    // Without a contract the original mode is still listed, so the list is not empty.
    for (AuthRuleMode m : m_contract ? managed_rule::availableModes(*m_contract)
                                     : QList<AuthRuleMode>{AuthRuleMode::original}) {
        out << modeName(m);
    }
    return out;
}

// An unknown name gets the label of the original mode.
QString ManagedRuleSection::modeLabel(const QString& mode) const {
    switch (modeFromName(mode).value_or(AuthRuleMode::original)) {
    case AuthRuleMode::blacklist:
        return overridesText(OverridesText::modeBlacklist);
    case AuthRuleMode::whitelist:
        return overridesText(OverridesText::modeWhitelist);
    case AuthRuleMode::custom:
        return overridesText(OverridesText::modeCustom);
    default:
        return overridesText(OverridesText::modeOriginal);
    }
}

// Built from modes() in the same order, so a label and its mode share an index.
QStringList ManagedRuleSection::modeLabels() const {
    QStringList out;
    for (const QString& m : modes()) {
        out << modeLabel(m);
    }
    return out;
}

QString ManagedRuleSection::shownMode() const {
    return modeName(currentMode());
}

// Script comes first because it overrides the section whatever the mode is. Next comes a custom
// mode whose address is missing or edited, since that text is not in effect until saved.
QString ManagedRuleSection::description() const {
    if (m_script) {
        return overridesText(OverridesText::sectionScriptDesc);
    }
    if (currentMode() == AuthRuleMode::custom && (m_savedUrl.trimmed().isEmpty() || changed())) {
        return overridesText(OverridesText::urlNotSavedHint);
    }
    return overridesText(OverridesText::sectionStandardDesc);
}

QString ManagedRuleSection::sourceLabel() const {
    const AuthRuleMode mode = currentMode();
    if (mode == AuthRuleMode::original || !m_site || !m_contract || !m_backend) {
        return QString();
    }
    // For custom the label names the saved address, not the text being typed. m_url is passed for
    // the other modes only to fill the parameter; sourceUrl() ignores it there.
    const QString address = mode == AuthRuleMode::custom ? m_savedUrl.trimmed()
                                                         : managed_rule::sourceUrl(*m_contract, mode, m_url);
    return address.isEmpty() ? QString() : m_backend->sourceDisplayLabel(address);
}

bool ManagedRuleSection::showUrlPart() const {
    // A stored custom mode that the contract does not offer keeps the address field hidden.
    return currentMode() == AuthRuleMode::custom && m_contract &&
           managed_rule::availableModes(*m_contract).contains(AuthRuleMode::custom);
}

QString ManagedRuleSection::urlHint() const {
    return !m_savedUrl.isEmpty() && !changed() ? overridesText(OverridesText::urlSavedHint)
                                               : overridesText(OverridesText::urlNotSavedHint);
}

// Also the guard of runSaveCustomUrl(), so a call that bypasses the button meets the same
// conditions.
bool ManagedRuleSection::canSave() const {
    return enabled() && !m_busy && currentMode() == AuthRuleMode::custom && !m_url.trimmed().isEmpty() &&
           changed();
}

void ManagedRuleSection::notify(const QString& text) {
    if (CompositionRoot* root = CompositionRoot::current()) {
        root->globalState().showNotifier(text);
    }
}

QCoro::Task<void> ManagedRuleSection::load() {
    // Each load takes a new number, by which it can tell after its suspension whether another one
    // has started since.
    const int serial = ++m_loadSerial;
    m_loading = true;
    emit stateChanged();
    QPointer<ManagedRuleSection> self(this);
    // Two calls in a row: the first fetches the process-wide factory, which may be empty and is
    // tested for that, and the second runs it. A backend once made is kept for later profiles.
    if (!m_backend && m_fromFactory && !m_profileId.isEmpty() && managedRuleBackendFactory()) {
        m_backend = managedRuleBackendFactory()();
    }
    const std::shared_ptr<ManagedRuleBackend> backend = m_backend;
    // Results are gathered in locals and copied to the members in one go at the end, so the
    // getters do not see a new zone beside an old contract.
    std::optional<AuthSite> site;
    std::optional<AuthRuleContract> contract;
    AuthRuleMode mode = AuthRuleMode::original;
    QString saved;
    try {
        std::optional<Profile> profile;
        CompositionRoot* root = CompositionRoot::current();
        if (const auto id = idFromText(m_profileId); id && root) {
            profile = root->stateRoot().read(state::profileProvider(std::optional<qint64>(*id)));
        }
        // An id that is no number, a missing profile or a missing backend leaves the site empty,
        // which ends in a hidden section rather than an error.
        if (profile && backend) {
            site = backend->siteForProfile(*profile);
        }
        if (site) {
            const AuthRuleContract loaded = co_await backend->loadContract(*site);
            // The section may have been destroyed during the wait, so this test must come before
            // any use of a member.
            if (!self) {
                co_return;
            }
            contract = loaded;
            mode = backend->loadSelectedRuleMode(*site, loaded);
            saved = backend->loadCustomRuleUrl(*site, loaded);
        }
    } catch (const std::exception& e) {
        if (!self) {
            co_return;
        }
        qWarning("managed rule section: %s", e.what());
        // A failure part way may have filled some of the locals. Clearing both makes it look like
        // a profile without a zone.
        site.reset();
        contract.reset();
    }
    // If profile A loads as number 1 and the user moves to B as number 2, A resumes with 1 against
    // 2 and leaves. m_loading stays set for B's load to clear.
    if (serial != m_loadSerial) {
        co_return; // a newer load decides
    }
    m_site = site;
    m_contract = contract;
    m_selected = site ? std::optional<AuthRuleMode>(mode) : std::nullopt;
    m_savedUrl = site ? saved : QString();
    // The edit field starts from the saved address, so a reload drops text that was typed but not
    // saved.
    m_url = m_savedUrl;
    m_loading = false;
    emit stateChanged();
}

void ManagedRuleSection::selectMode(const QString& mode) {
    // A name that matches no mode is ignored.
    if (const auto m = modeFromName(mode)) {
        runDetached(runSelectMode(*m), QStringLiteral("[QML] managed rule mode"));
    }
}

QCoro::Task<void> ManagedRuleSection::runSelectMode(AuthRuleMode mode) {
    const auto profileId = idFromText(m_profileId);
    // Choosing the mode already selected does nothing, and neither does a mode the contract lacks.
    // Script type, a running step and an unloaded zone block the choice too.
    if (m_script || m_busy || !m_site || !m_contract || !m_selected || *m_selected == mode || !profileId ||
        !managed_rule::availableModes(*m_contract).contains(mode)) {
        co_return;
    }
    // The mode to show again when storing fails: the one shown before this choice.
    const AuthRuleMode previous = *m_selected;
    // Set before the check so that the chip moves at once.
    m_selected = mode;
    if (mode == AuthRuleMode::custom && (m_savedUrl.trimmed().isEmpty() || changed())) {
        // Nothing is stored until an address is saved.
        emit stateChanged();
        notify(overridesText(OverridesText::customNeedsUrl));
        co_return;
    }
    // Set before the first suspension, so neither another choice nor a save can start while this
    // one waits.
    m_busy = true;
    emit stateChanged();
    QPointer<ManagedRuleSection> self(this);
    const std::shared_ptr<ManagedRuleBackend> backend = m_backend;
    // The zone, contract and address are copied because the steps after the wait must work without
    // the section.
    const AuthSite site = *m_site;
    const AuthRuleContract contract = *m_contract;
    const QString typed = m_url.trimmed();
    std::optional<QString> failure;
    try {
        // The user's choice is stored even when the page was closed meanwhile; only what the
        // section shows waits for it to be there.
        co_await backend->validateSelection(contract, mode, typed);
        // Reached only if the check did not throw. The state is invalidated after the save, so
        // that working it out again finds the new choice.
        backend->saveSelectedRuleMode(site, mode, contract);
        backend->invalidateState(*profileId);
        co_await applyIfCurrent(*profileId);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    // From here on members are used, so a closed page ends the step without a notice.
    if (!self) {
        co_return;
    }
    if (failure) {
        m_selected = previous;
        notify(*failure);
    } else {
        notify(labelled(overridesText(OverridesText::modeSaved), modeLabel(modeName(mode))));
    }
    m_busy = false;
    emit stateChanged();
}

QCoro::Task<void> ManagedRuleSection::runSaveCustomUrl() {
    const auto profileId = idFromText(m_profileId);
    // canSave() covers the mode, the busy flag and the text; the other tests make the dereferences
    // below valid.
    if (!canSave() || !m_site || !m_contract || !m_selected || !profileId) {
        co_return;
    }
    m_busy = true;
    emit stateChanged();
    QPointer<ManagedRuleSection> self(this);
    const std::shared_ptr<ManagedRuleBackend> backend = m_backend;
    const AuthSite site = *m_site;
    const AuthRuleContract contract = *m_contract;
    // Later typing does not alter this copy, so the address that was checked is the one stored.
    const QString address = m_url.trimmed();
    std::optional<QString> failure;
    try {
        // Only the two built-in sets are built in place; any other "builtin://" address names nothing.
        if (address.startsWith(QLatin1String(managed_rule::kBuiltinPrefix)) &&
            address != QLatin1String(managed_rule::kBuiltinBlacklist) &&
            address != QLatin1String(managed_rule::kBuiltinWhitelist)) {
            throw UserError::byKey(QStringLiteral("failureRuleUnsupportedBuiltin"));
        }
        co_await backend->validateCustomRuleUrl(address);
        // The address goes first: if storing it throws, the mode is not switched to custom without
        // it.
        backend->saveCustomRuleUrl(site, address, contract);
        backend->saveSelectedRuleMode(site, AuthRuleMode::custom, contract);
        backend->invalidateState(*profileId);
        if (self) {
            // Reads the stored values back, which makes the saved address equal to the typed one
            // and so turns canSave() off. m_busy stays set throughout.
            co_await load();
        }
        co_await applyIfCurrent(*profileId);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!self) {
        co_return;
    }
    notify(failure.value_or(overridesText(OverridesText::customSaved)));
    m_busy = false;
    emit stateChanged();
}

void ManagedRuleSection::saveCustomUrl() {
    runDetached(runSaveCustomUrl(), QStringLiteral("[QML] managed rule address"));
}

} // namespace varnel::ui
