/*
 * Runs the announcement check as a coroutine over the account backend, testing each hook before
 * use because it may be unset. A check goes from session to draft to links to dialog and stops
 * early where one of them is missing. Overlapping checks share m_showing and m_lastToken, and
 * after each wait the copied alive flag is tested before a member is touched.
 */
#include "ui/app/account/announcement_gate_model.h"

#include "app/detached.h"
#include "ui/app/account/account_backend.h"

namespace varnel::ui {

AnnouncementGateModel::AnnouncementGateModel(QObject* parent) : QObject(parent) {}

AnnouncementGateModel::~AnnouncementGateModel() {
    *m_alive = false;
}

void AnnouncementGateModel::start() {
    const account::AccountBackend& b = account::accountBackend();
    if (b.watchSession && !m_watch) {
        const auto alive = m_alive;
        m_watch = b.watchSession([this, alive] {
            if (*alive) {
                runDetached(check(), QStringLiteral("[AUTH] announcement check"));
            }
        });
    }
    runDetached(check(), QStringLiteral("[AUTH] announcement check"));
}

QCoro::Task<void> AnnouncementGateModel::check() {
    if (m_showing) {
        co_return;
    }
    const auto alive = m_alive;
    const account::AccountBackend b = account::accountBackend();
    const std::optional<AuthSessionState> session = b.session ? b.session() : std::nullopt;
    const std::optional<AuthDraft> draft =
        session && session->isAuthenticated ? session->availableDraft() : std::nullopt;
    if (!draft) {
        // Signing out forgets the handled token, so the same announcement can open again after the
        // next sign-in unless it is stored as read.
        m_lastToken.reset();
        co_return;
    }
    if (!b.loadLinks) {
        co_return;
    }
    AuthAnnouncement announcement;
    QString token;
    try {
        const AuthLinks links = co_await b.loadLinks(draft->site, draft);
        if (!*alive) {
            co_return;
        }
        announcement = links.announcement;
        if (!announcement.hasContent()) {
            co_return;
        }
        token = enumNameQ(draft->site) + QLatin1Char(':') + announcement.readToken();
        if (m_lastToken == std::optional<QString>(token)) {
            co_return;
        }
        if (announcement.popupOnce && b.hasReadAnnouncement &&
            b.hasReadAnnouncement(draft->site, announcement)) {
            m_lastToken = token;
            co_return;
        }
    } catch (...) {
        // The next change of the session, or the next gate, tries again.
        co_return;
    }
    // Another check may have opened the same announcement while this one waited for its links.
    if (m_showing || m_lastToken == std::optional<QString>(token) || !b.showAnnouncement) {
        co_return;
    }
    // Nothing suspends between the test above and these two writes, so a second check that resumes
    // later finds them set and stops.
    m_showing = true;
    m_lastToken = token;
    emit showingChanged();
    std::exception_ptr failure;
    try {
        co_await b.showAnnouncement(announcement);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive) {
        co_return;
    }
    // A dialog that failed is not stored as read, but m_lastToken already holds its token, so this
    // gate does not open it again before a sign-out.
    if (!failure && announcement.popupOnce && b.markAnnouncementRead) {
        try {
            b.markAnnouncementRead(draft->site, announcement);
        } catch (...) {
        }
    }
    m_showing = false;
    emit showingChanged();
}

} // namespace varnel::ui
