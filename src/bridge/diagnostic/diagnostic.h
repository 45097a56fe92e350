#pragma once
// The plain-text report behind "Copy diagnostics": the failed operation, the error, the environment
// and a trimmed stack, with e-mail addresses, tokens, passwords and UUIDs masked so that the report
// can be pasted into a support chat.

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QPair>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

#include "bridge/http/version.h"
#include "common/enums.h"
#include "models/profile.h"

namespace varnel {

// Which operation failed. Detail values of any kind (a null QVariant is none) keep their order,
// which is the order of the report's context lines.
struct DiagnosticContext {
    QString scope;
    QString action;
    QList<QPair<QString, QVariant>> details;
};

// What the report says about the running client. The controller layer installs the provider; until
// then the report says the controller is not attached.
struct DiagnosticEnvironment {
    std::optional<PackageInfo> package;
    QString osVersion;
    bool attached = false;
    // Only read when attached.
    bool ready = false;
    CoreStatus coreStatus = CoreStatus::disconnected;
    Mode mode = Mode::rule;
    std::optional<Profile> currentProfile;
};
using DiagnosticEnvironmentProvider = std::function<DiagnosticEnvironment()>;
void setDiagnosticEnvironmentProvider(DiagnosticEnvironmentProvider provider);
DiagnosticEnvironment currentDiagnosticEnvironment();

DiagnosticContext buildLoginDiagnosticContext(const QList<QPair<QString, QVariant>>& extraDetails,
                                              const QString& email, bool rememberPassword,
                                              const QString& zoneName);
DiagnosticContext
buildProfileUpdateDiagnosticContext(const Profile& profile,
                                    const QString& action = QStringLiteral("update_profile"));
DiagnosticContext buildGeoDiagnosticContext(const QList<QPair<QString, QVariant>>& details);
DiagnosticContext buildProfileImportDiagnosticContext(const QString& input);

QString buildDiagnosticReport(const std::optional<DiagnosticContext>& context, const QString& error,
                              const std::optional<QString>& stackTrace, const QString& title);
// The same with the environment and the time given.
QString buildDiagnosticReport(const std::optional<DiagnosticContext>& context, const QString& error,
                              const std::optional<QString>& stackTrace, const QString& title,
                              const DiagnosticEnvironment& environment, const QDateTime& generated);

QString sanitizeDiagnosticText(const QString& text);
QString maskDiagnosticEmail(const QString& email);
QString maskDiagnosticSecret(const QString& secret);

// "复制诊断信息" / "诊断信息已复制" for a Chinese locale, else the English texts.
QString diagnosticCopyLabel(const QLocale& locale);
QString diagnosticCopiedLabel(const QLocale& locale);

} // namespace varnel
