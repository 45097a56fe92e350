/*
 * Turns the stored session, read synchronously, into the value of the session container. The first
 * read goes through a service made for that one read; later ones go through the notifier's own
 * service, whose settle() puts the outcome into the root. In both paths an exception from the read
 * becomes a failure value, so readers see an error state rather than an exception.
 */
#include "auth/session_state.h"

#include "auth/managed_state.h"
#include "auth/rule_override.h"
#include "state/qml/state_value.h"

namespace varnel {

state::BuildFn<state::AsyncValue<AuthSessionState>> authSessionBuild(AuthServiceOptions options) {
    // The stored state reads synchronously, so the first value is already data (or the error): no
    // loading flash before the first screen, and no settling between a reader's read and its listen.
    return [options](state::Ref&) {
        try {
            AuthService service(options);
            return state::AsyncValue<AuthSessionState>::data(service.loadSessionState());
        } catch (...) {
            return state::AsyncValue<AuthSessionState>::failure(std::current_exception());
        }
    };
}

AuthSessionNotifier::AuthSessionNotifier(state::Root& root, AuthServiceOptions options)
    : m_root(root), m_service(std::move(options)) {}

void AuthSessionNotifier::load() {
    const state::AsyncValue<AuthSessionState> current = m_root.read(authSessionProvider);
    m_root.set(authSessionProvider, current.asLoading());
    settle();
}

void AuthSessionNotifier::refresh() {
    settle();
}

void AuthSessionNotifier::signOut() {
    m_service.signOut();
    refresh();
}

void AuthSessionNotifier::settle() {
    try {
        m_root.set(authSessionProvider,
                   state::AsyncValue<AuthSessionState>::data(m_service.loadSessionState()));
    } catch (...) {
        // Read again at this point because load() has already replaced the value with its loading
        // form. The failure takes over what valueOrPrevious() still yields, so a screen can go on
        // showing the last known state beside the error.
        const state::AsyncValue<AuthSessionState> current = m_root.read(authSessionProvider);
        m_root.set(authSessionProvider, state::AsyncValue<AuthSessionState>::failure(
                                            std::current_exception(), current.valueOrPrevious()));
    }
}

void auth::registerAuthContainers() {
    state::StateValue::registerProvider(authSessionProvider);
    state::StateValue::registerFamily(managedRuleOverrideStateProvider);
    state::StateValue::registerFamily(managedProfileForSiteProvider);
}

} // namespace varnel
