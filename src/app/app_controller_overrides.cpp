// The operations of the override screens: a profile's override type and script, the two rule lists
// (global and per profile) with the per-profile switches of global rules, and the scripts with their
// files. Nothing here applies a profile: the override page does that once, when it is left.

#include <QFile>

#include <memory>

#include "app/app_controller.h"
#include "common/ordered_file_writer.h"
#include "l10n/app_localizations.h"
#include "state/containers/database.h"

namespace varnel {

namespace {

QString overridesText(const char* key) {
    return appLocalizations().text(QString::fromLatin1(key));
}

state::RuleList ruleListOf(state::Root& root, std::optional<qint64> profileId) {
    return profileId ? state::profileAddedRules(root, *profileId) : state::globalRules(root);
}

} // namespace

void AppController::setOverwriteType(qint64 profileId, OverwriteType type) {
    state::Profiles{m_store.root()}.updateProfile(
        profileId, [type](const Profile& p) { return p.copyWith({.overwriteType = type}); });
}

void AppController::toggleProfileScript(qint64 profileId, qint64 scriptId) {
    state::Profiles{m_store.root()}.updateProfile(profileId, [scriptId](const Profile& p) {
        Profile::Changes changes;
        changes.scriptId.emplace(
            p.scriptId == std::optional<qint64>(scriptId) ? std::nullopt : std::optional<qint64>(scriptId));
        return p.copyWith(changes);
    });
}

bool AppController::putRule(std::optional<qint64> profileId, const Rule& rule) {
    // The last check before the line reaches the database and the core: whatever wrote it, a comma or a
    // line break inside a field would make the core read another rule.
    if (ruleLineSeparatorFaults(rule.value).any()) {
        commonPrint().log(QStringLiteral("rule not stored: a field holds a comma or a line break"),
                          LogLevel::warning);
        m_gs.showNotifier(appLocalizations().ruleSeparatorTip());
        return false;
    }
    ruleListOf(m_store.root(), profileId).put(rule);
    return true;
}

QCoro::Task<bool> AppController::confirmDeleteRules(std::optional<qint64> profileId, QSet<qint64> ids) {
    if (ids.isEmpty()) {
        co_return false;
    }
    auto alive = m_alive;
    const std::optional<bool> answer = co_await m_gs.showMessage(
        appLocalizations().textWithLabel(QStringLiteral("deleteMultipTip"), overridesText("rule")),
        overridesText("tip"));
    requireAlive(alive);
    if (answer != std::optional<bool>(true)) {
        co_return false;
    }
    ruleListOf(m_store.root(), profileId).delAll(ids);
    co_return true;
}

bool AppController::orderRule(std::optional<qint64> profileId, int oldIndex, int newIndex) {
    try {
        ruleListOf(m_store.root(), profileId).order(oldIndex, newIndex);
        return true;
    } catch (const std::exception& e) {
        commonPrint().log(QStringLiteral("rule order ===> %1").arg(QString::fromUtf8(e.what())),
                          LogLevel::warning);
        return false;
    }
}

void AppController::setGlobalRuleEnabled(qint64 profileId, qint64 ruleId, bool enabled) {
    state::ProfileDisabledRuleIds ids{m_store.root(), profileId};
    if (enabled) {
        ids.del(ruleId);
    } else {
        ids.put(ruleId);
    }
}

std::optional<QString> AppController::scriptText(qint64 id) const {
    Script script;
    script.id = id;
    try {
        return script.content(m_scriptsPath);
    } catch (const std::exception& e) {
        commonPrint().log(QStringLiteral("script %1 ===> %2").arg(id).arg(QString::fromUtf8(e.what())),
                          LogLevel::warning);
        return std::nullopt;
    }
}

bool AppController::scriptLabelExists(const QString& label) {
    return state::Scripts{m_store.root()}.isExits(label);
}

QCoro::Task<bool> AppController::saveScript(Script script, QString text) {
    auto alive = m_alive;
    auto guard = co_await whileAlive(alive, m_scriptFiles.lock());
    Script saved;
    QString failure;
    try {
        // Written on a worker; the record changes once the text is on disk.
        auto result = std::make_shared<Script>();
        auto saving = [result, script, dir = m_scriptsPath, text] { *result = script.save(dir, text); };
        QCoro::Task<void> writing = fileWriter().write(script.path(m_scriptsPath), std::move(saving));
        co_await whileAlive(alive, std::move(writing));
        saved = *result;
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        commonPrint().log(QStringLiteral("the script could not be saved: ") + QString::fromUtf8(e.what()),
                          LogLevel::warning);
        failure = failureText(e);
    }
    if (!failure.isEmpty()) {
        guard.release();
        co_await m_gs.showMessage(failure, overridesText("tip"));
        requireAlive(alive);
        co_return false;
    }
    state::Scripts{m_store.root()}.put(saved);
    co_return true;
}

QCoro::Task<bool> AppController::confirmDeleteScript(qint64 id) {
    auto alive = m_alive;
    const std::optional<bool> answer = co_await m_gs.showMessage(
        appLocalizations().textWithLabel(QStringLiteral("deleteTip"), overridesText("script")),
        overridesText("tip"));
    requireAlive(alive);
    if (answer != std::optional<bool>(true)) {
        co_return false;
    }
    // After a save still writing this script's file: its record and file go once it has ended.
    auto guard = co_await whileAlive(alive, m_scriptFiles.lock());
    state::Scripts{m_store.root()}.del(id);
    Script script;
    script.id = id;
    // A missing file is fine: the record was all there was.
    QFile::remove(script.path(m_scriptsPath));
    co_return true;
}

} // namespace varnel
