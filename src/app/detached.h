#pragma once
// Starts a coroutine that nobody awaits. Its failure is logged at warning level instead of being
// lost inside the coroutine frame; one that ended because its owner went away ends quietly.

#include <QString>

#include <QCoro/QCoroTask>

#include <exception>

#include "common/owner_guard.h"
#include "common/print.h"

namespace varnel {

inline void runDetached(QCoro::Task<void> task, QString what) {
    [](QCoro::Task<void> t, QString label) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (const OwnerGone&) {
        } catch (const std::exception& e) {
            commonPrint().log(label + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()),
                              LogLevel::warning);
        } catch (...) {
            commonPrint().log(label + QStringLiteral(" failed"), LogLevel::warning);
        }
    }(std::move(task), std::move(what));
}

} // namespace varnel
