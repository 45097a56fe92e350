/*
 * Asks the core manager for its status in a coroutine and turns the answer into the lines of the
 * core row. refresh() numbers each request, askStatus() waits and hands the status back with that
 * number, and show() stores it and signals the change if the number is still the newest. The
 * status is kept beside the finished texts, so a language switch can rebuild them without asking
 * the manager again.
 */
#include "ui/app/config/core_runtime_info.h"

#include <QFileInfo>
#include <QPointer>

#include "app/detached.h"
#include "common/text.h"
#include "l10n/app_localizations.h"
#include "ui/app/config/config_texts.h"
#include "ui/app/config/geo_files.h"

namespace varnel::ui {

namespace config {

CoreRowText coreRowText(const CoreRuntimeStatus& status) {
    CoreRowText out;
    // Size and age come from the disk at this moment and not from the status, so a rebuild after a
    // language switch reads them afresh.
    const QFileInfo file(status.path);
    if (file.isFile()) {
        out.fileDesc = fileInfoDesc(FileInfo{file.size(), file.lastModified()});
    }
    const QString version = status.versionInfo ? status.versionInfo->version : QString();
    out.version = version.isEmpty()
                      ? config_screens::resourcesText(QStringLiteral("versionPending"))
                      : labelled(config_screens::resourcesText(QStringLiteral("versionLabel")), version);
    const QString buildTime = status.versionInfo ? status.versionInfo->buildTime : QString();
    // The marker is compared as exact text. A missing build time leaves its line empty, while a
    // missing version still gets the pending text.
    if (!buildTime.isEmpty() && buildTime != QStringLiteral("unknown time")) {
        out.buildTime = labelled(config_screens::resourcesText(QStringLiteral("buildTimeLabel")), buildTime);
    }
    out.source = config_screens::resourcesText(status.source == CoreBinarySource::installed
                                                   ? QStringLiteral("sourceInstalled")
                                                   : QStringLiteral("sourceBundled"));
    out.path = labelled(config_screens::resourcesText(QStringLiteral("pathLabel")), status.path);
    return out;
}

} // namespace config

namespace {

// The parameters are taken by value because the coroutine outlives the refresh() call that started
// it, and a reference to a local there would dangle. The QPointer turns null if the object is
// destroyed during the wait, and the answer is then dropped.
QCoro::Task<void> askStatus(QPointer<CoreRuntimeInfo> self, CoreRuntimeManager* manager, quint64 request,
                            std::function<void(const CoreRuntimeStatus&, quint64)> done) {
    CoreRuntimeStatus status = co_await manager->getStatus();
    if (self) {
        done(status, request);
    }
}

} // namespace

CoreRuntimeInfo::CoreRuntimeInfo(QObject* parent) : QObject(parent) {
    connect(&AppLocalizations::instance(), &AppLocalizations::languageChanged, this, [this] {
        if (m_status) {
            show(*m_status);
        }
    });
}

void CoreRuntimeInfo::refresh() {
    // With requests 1 and 2 both waiting, m_request is 2, so answer 1 is ignored even if it
    // arrives last.
    const quint64 request = ++m_request;
    QPointer<CoreRuntimeInfo> self(this);
    auto done = [self](const CoreRuntimeStatus& status, quint64 answered) {
        // A later request is under way: its answer is the one to show.
        if (self && answered == self->m_request) {
            self->show(status);
        }
    };
    // A failed read is logged and leaves the row as it was (an empty space before the first answer).
    runDetached(askStatus(self, m_manager ? m_manager : &coreRuntimeManager(), request, done),
                QStringLiteral("core status"));
}

void CoreRuntimeInfo::show(const CoreRuntimeStatus& status) {
    // On a language switch the argument refers to *m_status itself, so clearing m_status before
    // this line would destroy the data still to be read.
    m_status = status;
    m_text = config::coreRowText(status);
    emit statusChanged();
}

} // namespace varnel::ui
