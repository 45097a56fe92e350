#include "auth/session_state.h"

#include "state/qml/state_value.h"

namespace varnel {

namespace {

QCoro::Task<AuthSessionState> readSessionState(AuthServiceOptions options) {
    AuthService service(std::move(options));
    co_return service.loadSessionState();
}

} // namespace

state::BuildFn<state::AsyncValue<AuthSessionState>> authSessionBuild(AuthServiceOptions options) {
    return state::asyncBuild<AuthSessionState>(
        [options](state::Ref) -> QCoro::Task<AuthSessionState> { return readSessionState(options); });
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
        m_root.set(authSessionProvider, state::AsyncValue<AuthSessionState>::data(m_service.loadSessionState()));
    } catch (...) {
        const state::AsyncValue<AuthSessionState> current = m_root.read(authSessionProvider);
        m_root.set(authSessionProvider,
                   state::AsyncValue<AuthSessionState>::failure(std::current_exception(), current.valueOrPrevious()));
    }
}

void auth::registerAuthContainers() {
    state::StateValue::registerProvider(authSessionProvider);
}

} // namespace varnel
