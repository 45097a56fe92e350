#pragma once
// The catalogue accessor: every screen text by message key in the current message language, with the
// English text as the default. One instance serves the whole process; `languageChanged` tells views
// to read their texts again after a load switched the language.
//
// Screens (QML) read the named properties (`AppLocalizations.cancel`) or call the invokable lookups;
// code outside the view tree calls `appLocalizations()`. Keys built at run time from a value's name
// (outbound modes, hotkey actions, colour-scheme variants, restore strategies, proxy card sizes and
// layouts, page labels and descriptions) go through the composed lookups, which answer the key itself
// when the catalogue has no such key.

#include "common/enums.h"
#include "l10n/locale_names.h"

#include <QObject>
#include <QString>

#include <optional>

namespace varnel {

class AppLocalizations : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString localeName READ localeName NOTIFY languageChanged)
    Q_PROPERTY(QString proxies READ proxies NOTIFY languageChanged)

public:
    // The process-wide instance (created on first use, on the UI thread).
    static AppLocalizations& instance();

    // Loads a locale: installs the table its name reaches (if any), makes the name the current message
    // language and answers the instance. Complete when it returns.
    static AppLocalizations* load(const l10n::LocaleId& locale);
    // Start-up: the language setting's locale, else the system's first preferred locale.
    static AppLocalizations* loadForStartup(const std::optional<QString>& languageSetting);
    // The window: the setting's locale (or the system's preferred list) resolved to a supported one.
    static AppLocalizations* applyLanguageSetting(const std::optional<QString>& languageSetting);

    // True for every locale whose language is en, ja, ru or zh (after replacing deprecated codes).
    static bool isSupported(const l10n::LocaleId& locale) { return l10n::isSupportedLocale(locale); }

    // The current message language, e.g. "ja_JP" or "zh_CN".
    QString localeName() const;

    // A plain key: its text in the current language, else its English text (a key the catalogue does
    // not know at all answers itself).
    Q_INVOKABLE QString text(const QString& key) const;
    // A key whose message takes a label / a count; English forms are the default.
    Q_INVOKABLE QString textWithLabel(const QString& key, const QString& label) const;
    Q_INVOKABLE QString textWithCount(const QString& key, qint64 count) const;
    // A key composed at run time: its text in the current language, else the key itself.
    Q_INVOKABLE QString composed(const QString& key) const;

    // "节点" whenever the message language is Chinese, otherwise the text of `proxies`.
    QString proxies() const;

    // Argument-taking accessors.
    Q_INVOKABLE QString daysAgo(qint64 count) const {
        return textWithCount(QStringLiteral("daysAgo"), count);
    }
    Q_INVOKABLE QString hoursAgo(qint64 count) const {
        return textWithCount(QStringLiteral("hoursAgo"), count);
    }
    Q_INVOKABLE QString minutesAgo(qint64 count) const {
        return textWithCount(QStringLiteral("minutesAgo"), count);
    }
    Q_INVOKABLE QString monthsAgo(qint64 count) const {
        return textWithCount(QStringLiteral("monthsAgo"), count);
    }
    Q_INVOKABLE QString yearsAgo(qint64 count) const {
        return textWithCount(QStringLiteral("yearsAgo"), count);
    }
    Q_INVOKABLE QString deleteMultipTip(const QString& label) const {
        return textWithLabel(QStringLiteral("deleteMultipTip"), label);
    }
    Q_INVOKABLE QString deleteTip(const QString& label) const {
        return textWithLabel(QStringLiteral("deleteTip"), label);
    }
    Q_INVOKABLE QString details(const QString& label) const {
        return textWithLabel(QStringLiteral("details"), label);
    }
    Q_INVOKABLE QString emptyTip(const QString& label) const {
        return textWithLabel(QStringLiteral("emptyTip"), label);
    }
    Q_INVOKABLE QString existsTip(const QString& label) const {
        return textWithLabel(QStringLiteral("existsTip"), label);
    }
    Q_INVOKABLE QString nullTip(const QString& label) const {
        return textWithLabel(QStringLiteral("nullTip"), label);
    }
    Q_INVOKABLE QString numberTip(const QString& label) const {
        return textWithLabel(QStringLiteral("numberTip"), label);
    }
    Q_INVOKABLE QString portTip(const QString& label) const {
        return textWithLabel(QStringLiteral("portTip"), label);
    }
    Q_INVOKABLE QString urlTip(const QString& label) const {
        return textWithLabel(QStringLiteral("urlTip"), label);
    }

    // Composed keys, by the value's name.
    Q_INVOKABLE QString outboundModeText(const QString& modeName) const { return composed(modeName); }
    Q_INVOKABLE QString hotActionText(const QString& actionName) const {
        return composed(QStringLiteral("action_") + actionName);
    }
    Q_INVOKABLE QString schemeVariantText(const QString& variantName) const {
        return composed(variantName + QStringLiteral("Scheme"));
    }
    Q_INVOKABLE QString restoreStrategyText(const QString& strategyName) const {
        return composed(QStringLiteral("restoreStrategy_") + strategyName);
    }
    Q_INVOKABLE QString proxyCardTypeText(const QString& typeName) const { return composed(typeName); }
    Q_INVOKABLE QString proxiesTypeText(const QString& typeName) const { return composed(typeName); }
    // A page label; with a Chinese message language the proxies page is "节点" without a lookup.
    Q_INVOKABLE QString pageLabelText(const QString& labelName) const;
    Q_INVOKABLE QString navigationDescriptionText(const QString& descriptionKey) const {
        return composed(descriptionKey);
    }

    // The same, from the enumeration values.
    QString outboundModeText(Mode mode) const { return outboundModeText(enumNameQ(mode)); }
    QString hotActionText(HotAction action) const { return hotActionText(enumNameQ(action)); }
    QString restoreStrategyText(RestoreStrategy strategy) const {
        return restoreStrategyText(enumNameQ(strategy));
    }
    QString proxyCardTypeText(ProxyCardType type) const { return proxyCardTypeText(enumNameQ(type)); }
    QString proxiesTypeText(ProxiesType type) const { return proxiesTypeText(enumNameQ(type)); }
    QString pageLabelText(PageLabel label) const { return pageLabelText(enumNameQ(label)); }

    // For the language quick action and QML: applies a language setting ("" for the system's).
    Q_INVOKABLE void applySetting(const QString& languageSetting);

signals:
    // The current message language or the table it reaches changed: texts read before are stale.
    void languageChanged();

private:
    AppLocalizations() = default;

public:
    // BEGIN generated accessors (scripts/l10n/gen_accessors.py)
    // clang-format off
    Q_PROPERTY(QString account READ account NOTIFY languageChanged)
    Q_PROPERTY(QString add READ add NOTIFY languageChanged)
    Q_PROPERTY(QString addProfile READ addProfile NOTIFY languageChanged)
    Q_PROPERTY(QString addRule READ addRule NOTIFY languageChanged)
    Q_PROPERTY(QString addedRules READ addedRules NOTIFY languageChanged)
    Q_PROPERTY(QString address READ address NOTIFY languageChanged)
    Q_PROPERTY(QString addressHelp READ addressHelp NOTIFY languageChanged)
    Q_PROPERTY(QString addressTip READ addressTip NOTIFY languageChanged)
    Q_PROPERTY(QString advancedConfig READ advancedConfig NOTIFY languageChanged)
    Q_PROPERTY(QString advancedConfigDesc READ advancedConfigDesc NOTIFY languageChanged)
    Q_PROPERTY(QString allowLan READ allowLan NOTIFY languageChanged)
    Q_PROPERTY(QString allowLanDesc READ allowLanDesc NOTIFY languageChanged)
    Q_PROPERTY(QString appendSystemDns READ appendSystemDns NOTIFY languageChanged)
    Q_PROPERTY(QString appendSystemDnsTip READ appendSystemDnsTip NOTIFY languageChanged)
    Q_PROPERTY(QString application READ application NOTIFY languageChanged)
    Q_PROPERTY(QString applicationDesc READ applicationDesc NOTIFY languageChanged)
    Q_PROPERTY(QString auto_ READ auto_ NOTIFY languageChanged)
    Q_PROPERTY(QString autoCheckUpdate READ autoCheckUpdate NOTIFY languageChanged)
    Q_PROPERTY(QString autoCheckUpdateDesc READ autoCheckUpdateDesc NOTIFY languageChanged)
    Q_PROPERTY(QString autoCloseConnections READ autoCloseConnections NOTIFY languageChanged)
    Q_PROPERTY(QString autoCloseConnectionsDesc READ autoCloseConnectionsDesc NOTIFY languageChanged)
    Q_PROPERTY(QString autoLaunch READ autoLaunch NOTIFY languageChanged)
    Q_PROPERTY(QString autoLaunchDesc READ autoLaunchDesc NOTIFY languageChanged)
    Q_PROPERTY(QString autoRun READ autoRun NOTIFY languageChanged)
    Q_PROPERTY(QString autoRunDesc READ autoRunDesc NOTIFY languageChanged)
    Q_PROPERTY(QString autoUpdate READ autoUpdate NOTIFY languageChanged)
    Q_PROPERTY(QString autoUpdateInterval READ autoUpdateInterval NOTIFY languageChanged)
    Q_PROPERTY(QString backup READ backup NOTIFY languageChanged)
    Q_PROPERTY(QString backupAndRestore READ backupAndRestore NOTIFY languageChanged)
    Q_PROPERTY(QString backupAndRestoreDesc READ backupAndRestoreDesc NOTIFY languageChanged)
    Q_PROPERTY(QString backupNotMadeTooLarge READ backupNotMadeTooLarge NOTIFY languageChanged)
    Q_PROPERTY(QString backupSuccess READ backupSuccess NOTIFY languageChanged)
    Q_PROPERTY(QString backupTooLargeToRestore READ backupTooLargeToRestore NOTIFY languageChanged)
    Q_PROPERTY(QString basicConfig READ basicConfig NOTIFY languageChanged)
    Q_PROPERTY(QString basicConfigDesc READ basicConfigDesc NOTIFY languageChanged)
    Q_PROPERTY(QString bind READ bind NOTIFY languageChanged)
    Q_PROPERTY(QString build READ build NOTIFY languageChanged)
    Q_PROPERTY(QString bypassDomain READ bypassDomain NOTIFY languageChanged)
    Q_PROPERTY(QString bypassDomainDesc READ bypassDomainDesc NOTIFY languageChanged)
    Q_PROPERTY(QString cacheCorrupt READ cacheCorrupt NOTIFY languageChanged)
    Q_PROPERTY(QString cancel READ cancel NOTIFY languageChanged)
    Q_PROPERTY(QString checkUpdate READ checkUpdate NOTIFY languageChanged)
    Q_PROPERTY(QString checkUpdateError READ checkUpdateError NOTIFY languageChanged)
    Q_PROPERTY(QString colorSchemes READ colorSchemes NOTIFY languageChanged)
    Q_PROPERTY(QString confirm READ confirm NOTIFY languageChanged)
    Q_PROPERTY(QString connected READ connected NOTIFY languageChanged)
    Q_PROPERTY(QString connecting READ connecting NOTIFY languageChanged)
    Q_PROPERTY(QString connection READ connection NOTIFY languageChanged)
    Q_PROPERTY(QString connections READ connections NOTIFY languageChanged)
    Q_PROPERTY(QString connectivity READ connectivity NOTIFY languageChanged)
    Q_PROPERTY(QString content READ content NOTIFY languageChanged)
    Q_PROPERTY(QString controlGlobalAddedRules READ controlGlobalAddedRules NOTIFY languageChanged)
    Q_PROPERTY(QString copy READ copy NOTIFY languageChanged)
    Q_PROPERTY(QString copyEnvVar READ copyEnvVar NOTIFY languageChanged)
    Q_PROPERTY(QString copyLink READ copyLink NOTIFY languageChanged)
    Q_PROPERTY(QString copySuccess READ copySuccess NOTIFY languageChanged)
    Q_PROPERTY(QString core READ core NOTIFY languageChanged)
    Q_PROPERTY(QString coreAnswerNotProfile READ coreAnswerNotProfile NOTIFY languageChanged)
    Q_PROPERTY(QString coreListenFailed READ coreListenFailed NOTIFY languageChanged)
    Q_PROPERTY(QString coreNoAnswerProfile READ coreNoAnswerProfile NOTIFY languageChanged)
    Q_PROPERTY(QString coreNotRunning READ coreNotRunning NOTIFY languageChanged)
    Q_PROPERTY(QString coreNotRunningProfile READ coreNotRunningProfile NOTIFY languageChanged)
    Q_PROPERTY(QString coreStatus READ coreStatus NOTIFY languageChanged)
    Q_PROPERTY(QString coreStopped READ coreStopped NOTIFY languageChanged)
    Q_PROPERTY(QString create READ create NOTIFY languageChanged)
    Q_PROPERTY(QString createProfile READ createProfile NOTIFY languageChanged)
    Q_PROPERTY(QString creationTime READ creationTime NOTIFY languageChanged)
    Q_PROPERTY(QString cut READ cut NOTIFY languageChanged)
    Q_PROPERTY(QString dark READ dark NOTIFY languageChanged)
    Q_PROPERTY(QString dashboard READ dashboard NOTIFY languageChanged)
    Q_PROPERTY(QString davFileNameTip READ davFileNameTip NOTIFY languageChanged)
    Q_PROPERTY(QString defaultNameserver READ defaultNameserver NOTIFY languageChanged)
    Q_PROPERTY(QString defaultNameserverDesc READ defaultNameserverDesc NOTIFY languageChanged)
    Q_PROPERTY(QString defaultText READ defaultText NOTIFY languageChanged)
    Q_PROPERTY(QString delay READ delay NOTIFY languageChanged)
    Q_PROPERTY(QString delayTest READ delayTest NOTIFY languageChanged)
    Q_PROPERTY(QString delete_ READ delete_ NOTIFY languageChanged)
    Q_PROPERTY(QString desktopEntryAutoLaunchNotRemoved READ desktopEntryAutoLaunchNotRemoved NOTIFY languageChanged)
    Q_PROPERTY(QString desktopEntryAutoLaunchNotWritten READ desktopEntryAutoLaunchNotWritten NOTIFY languageChanged)
    Q_PROPERTY(QString desktopEntryLinksNotWritten READ desktopEntryLinksNotWritten NOTIFY languageChanged)
    Q_PROPERTY(QString destination READ destination NOTIFY languageChanged)
    Q_PROPERTY(QString destinationGeoIP READ destinationGeoIP NOTIFY languageChanged)
    Q_PROPERTY(QString destinationIPASN READ destinationIPASN NOTIFY languageChanged)
    Q_PROPERTY(QString detectionTip READ detectionTip NOTIFY languageChanged)
    Q_PROPERTY(QString disconnected READ disconnected NOTIFY languageChanged)
    Q_PROPERTY(QString discoverNewVersion READ discoverNewVersion NOTIFY languageChanged)
    Q_PROPERTY(QString dnsDesc READ dnsDesc NOTIFY languageChanged)
    Q_PROPERTY(QString dnsMode READ dnsMode NOTIFY languageChanged)
    Q_PROPERTY(QString doYouWantToPass READ doYouWantToPass NOTIFY languageChanged)
    Q_PROPERTY(QString domain READ domain NOTIFY languageChanged)
    Q_PROPERTY(QString download READ download NOTIFY languageChanged)
    Q_PROPERTY(QString downloadTimedOut READ downloadTimedOut NOTIFY languageChanged)
    Q_PROPERTY(QString downloadTooLarge READ downloadTooLarge NOTIFY languageChanged)
    Q_PROPERTY(QString edit READ edit NOTIFY languageChanged)
    Q_PROPERTY(QString editGlobalRules READ editGlobalRules NOTIFY languageChanged)
    Q_PROPERTY(QString editRule READ editRule NOTIFY languageChanged)
    Q_PROPERTY(QString entries READ entries NOTIFY languageChanged)
    Q_PROPERTY(QString exit READ exit NOTIFY languageChanged)
    Q_PROPERTY(QString exportFile READ exportFile NOTIFY languageChanged)
    Q_PROPERTY(QString exportLogs READ exportLogs NOTIFY languageChanged)
    Q_PROPERTY(QString exportSuccess READ exportSuccess NOTIFY languageChanged)
    Q_PROPERTY(QString externalController READ externalController NOTIFY languageChanged)
    Q_PROPERTY(QString externalControllerDesc READ externalControllerDesc NOTIFY languageChanged)
    Q_PROPERTY(QString externalFetch READ externalFetch NOTIFY languageChanged)
    Q_PROPERTY(QString externalLink READ externalLink NOTIFY languageChanged)
    Q_PROPERTY(QString failureActiveProxyNotRunning READ failureActiveProxyNotRunning NOTIFY languageChanged)
    Q_PROPERTY(QString failureAnswerNotProfile READ failureAnswerNotProfile NOTIFY languageChanged)
    Q_PROPERTY(QString failureConnectionClosed READ failureConnectionClosed NOTIFY languageChanged)
    Q_PROPERTY(QString failureConnectionRefused READ failureConnectionRefused NOTIFY languageChanged)
    Q_PROPERTY(QString failureCoreInstallRolledBack READ failureCoreInstallRolledBack NOTIFY languageChanged)
    Q_PROPERTY(QString failureCoreLog READ failureCoreLog NOTIFY languageChanged)
    Q_PROPERTY(QString failureCoreMissing READ failureCoreMissing NOTIFY languageChanged)
    Q_PROPERTY(QString failureCoreNotChosen READ failureCoreNotChosen NOTIFY languageChanged)
    Q_PROPERTY(QString failureCoreNotWindowsExe READ failureCoreNotWindowsExe NOTIFY languageChanged)
    Q_PROPERTY(QString failureCoreOfficialBinary READ failureCoreOfficialBinary NOTIFY languageChanged)
    Q_PROPERTY(QString failureCoreRefused READ failureCoreRefused NOTIFY languageChanged)
    Q_PROPERTY(QString failureCoreResetRestart READ failureCoreResetRestart NOTIFY languageChanged)
    Q_PROPERTY(QString failureCoreUnavailable READ failureCoreUnavailable NOTIFY languageChanged)
    Q_PROPERTY(QString failureDavBasicOverHttp READ failureDavBasicOverHttp NOTIFY languageChanged)
    Q_PROPERTY(QString failureFileRead READ failureFileRead NOTIFY languageChanged)
    Q_PROPERTY(QString failureFileTooLarge READ failureFileTooLarge NOTIFY languageChanged)
    Q_PROPERTY(QString failureFileWrite READ failureFileWrite NOTIFY languageChanged)
    Q_PROPERTY(QString failureHostNotFound READ failureHostNotFound NOTIFY languageChanged)
    Q_PROPERTY(QString failureNoImportableNodes READ failureNoImportableNodes NOTIFY languageChanged)
    Q_PROPERTY(QString failureNoRoomOnDisk READ failureNoRoomOnDisk NOTIFY languageChanged)
    Q_PROPERTY(QString failureNoWritePermission READ failureNoWritePermission NOTIFY languageChanged)
    Q_PROPERTY(QString failureNodesWithoutNames READ failureNodesWithoutNames NOTIFY languageChanged)
    Q_PROPERTY(QString failureNotAFile READ failureNotAFile NOTIFY languageChanged)
    Q_PROPERTY(QString failureNotCompleted READ failureNotCompleted NOTIFY languageChanged)
    Q_PROPERTY(QString failureNotUtf8 READ failureNotUtf8 NOTIFY languageChanged)
    Q_PROPERTY(QString failureProviderOutside READ failureProviderOutside NOTIFY languageChanged)
    Q_PROPERTY(QString failureRuleNoProxyGroup READ failureRuleNoProxyGroup NOTIFY languageChanged)
    Q_PROPERTY(QString failureRuleSourceEmpty READ failureRuleSourceEmpty NOTIFY languageChanged)
    Q_PROPERTY(QString failureRuleSourceNotConfigured READ failureRuleSourceNotConfigured NOTIFY languageChanged)
    Q_PROPERTY(QString failureRuleSourceUnavailable READ failureRuleSourceUnavailable NOTIFY languageChanged)
    Q_PROPERTY(QString failureRuleSourceUnusable READ failureRuleSourceUnusable NOTIFY languageChanged)
    Q_PROPERTY(QString failureRuleUnsupportedBuiltin READ failureRuleUnsupportedBuiltin NOTIFY languageChanged)
    Q_PROPERTY(QString failureSecureConnection READ failureSecureConnection NOTIFY languageChanged)
    Q_PROPERTY(QString failureServerAnswered READ failureServerAnswered NOTIFY languageChanged)
    Q_PROPERTY(QString failureServerTimedOut READ failureServerTimedOut NOTIFY languageChanged)
    Q_PROPERTY(QString failureSignInToSync READ failureSignInToSync NOTIFY languageChanged)
    Q_PROPERTY(QString failureStillStarting READ failureStillStarting NOTIFY languageChanged)
    Q_PROPERTY(QString failureSubscriptionDownload READ failureSubscriptionDownload NOTIFY languageChanged)
    Q_PROPERTY(QString failureSubscriptionEmpty READ failureSubscriptionEmpty NOTIFY languageChanged)
    Q_PROPERTY(QString failureSubscriptionImport READ failureSubscriptionImport NOTIFY languageChanged)
    Q_PROPERTY(QString failureSubscriptionImportAfterSync READ failureSubscriptionImportAfterSync NOTIFY languageChanged)
    Q_PROPERTY(QString failureSubscriptionKeptProfile READ failureSubscriptionKeptProfile NOTIFY languageChanged)
    Q_PROPERTY(QString failureSubscriptionNoSessionToken READ failureSubscriptionNoSessionToken NOTIFY languageChanged)
    Q_PROPERTY(QString failureSubscriptionNoUrl READ failureSubscriptionNoUrl NOTIFY languageChanged)
    Q_PROPERTY(QString failureSubscriptionSessionChanged READ failureSubscriptionSessionChanged NOTIFY languageChanged)
    Q_PROPERTY(QString failureSubscriptionUpdate READ failureSubscriptionUpdate NOTIFY languageChanged)
    Q_PROPERTY(QString failureSubscriptionWebpage READ failureSubscriptionWebpage NOTIFY languageChanged)
    Q_PROPERTY(QString fakeipFilter READ fakeipFilter NOTIFY languageChanged)
    Q_PROPERTY(QString fakeipRange READ fakeipRange NOTIFY languageChanged)
    Q_PROPERTY(QString fallback READ fallback NOTIFY languageChanged)
    Q_PROPERTY(QString fallbackDesc READ fallbackDesc NOTIFY languageChanged)
    Q_PROPERTY(QString fallbackFilter READ fallbackFilter NOTIFY languageChanged)
    Q_PROPERTY(QString file READ file NOTIFY languageChanged)
    Q_PROPERTY(QString fileIsUpdate READ fileIsUpdate NOTIFY languageChanged)
    Q_PROPERTY(QString findProcessMode READ findProcessMode NOTIFY languageChanged)
    Q_PROPERTY(QString findProcessModeDesc READ findProcessModeDesc NOTIFY languageChanged)
    Q_PROPERTY(QString forceRestartCoreTip READ forceRestartCoreTip NOTIFY languageChanged)
    Q_PROPERTY(QString geoData READ geoData NOTIFY languageChanged)
    Q_PROPERTY(QString geodataLoader READ geodataLoader NOTIFY languageChanged)
    Q_PROPERTY(QString geodataLoaderDesc READ geodataLoaderDesc NOTIFY languageChanged)
    Q_PROPERTY(QString geoipCode READ geoipCode NOTIFY languageChanged)
    Q_PROPERTY(QString go READ go NOTIFY languageChanged)
    Q_PROPERTY(QString goDownload READ goDownload NOTIFY languageChanged)
    Q_PROPERTY(QString goToConfigureScript READ goToConfigureScript NOTIFY languageChanged)
    Q_PROPERTY(QString hasCacheChange READ hasCacheChange NOTIFY languageChanged)
    Q_PROPERTY(QString host READ host NOTIFY languageChanged)
    Q_PROPERTY(QString hostsDesc READ hostsDesc NOTIFY languageChanged)
    Q_PROPERTY(QString hotkeyConflict READ hotkeyConflict NOTIFY languageChanged)
    Q_PROPERTY(QString hotkeyManagement READ hotkeyManagement NOTIFY languageChanged)
    Q_PROPERTY(QString hotkeyManagementDesc READ hotkeyManagementDesc NOTIFY languageChanged)
    Q_PROPERTY(QString hours READ hours NOTIFY languageChanged)
    Q_PROPERTY(QString iconStyle READ iconStyle NOTIFY languageChanged)
    Q_PROPERTY(QString import_ READ import_ NOTIFY languageChanged)
    Q_PROPERTY(QString importFile READ importFile NOTIFY languageChanged)
    Q_PROPERTY(QString importUrl READ importUrl NOTIFY languageChanged)
    Q_PROPERTY(QString infiniteTime READ infiniteTime NOTIFY languageChanged)
    Q_PROPERTY(QString inputCorrectHotkey READ inputCorrectHotkey NOTIFY languageChanged)
    Q_PROPERTY(QString interval READ interval NOTIFY languageChanged)
    Q_PROPERTY(QString intranetIP READ intranetIP NOTIFY languageChanged)
    Q_PROPERTY(QString invalidBackupFile READ invalidBackupFile NOTIFY languageChanged)
    Q_PROPERTY(QString invalidUrl READ invalidUrl NOTIFY languageChanged)
    Q_PROPERTY(QString ipcidr READ ipcidr NOTIFY languageChanged)
    Q_PROPERTY(QString ipv6Desc READ ipv6Desc NOTIFY languageChanged)
    Q_PROPERTY(QString justNow READ justNow NOTIFY languageChanged)
    Q_PROPERTY(QString keepAliveIntervalDesc READ keepAliveIntervalDesc NOTIFY languageChanged)
    Q_PROPERTY(QString key READ key NOTIFY languageChanged)
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)
    Q_PROPERTY(QString layout READ layout NOTIFY languageChanged)
    Q_PROPERTY(QString light READ light NOTIFY languageChanged)
    Q_PROPERTY(QString listen READ listen NOTIFY languageChanged)
    Q_PROPERTY(QString local READ local NOTIFY languageChanged)
    Q_PROPERTY(QString localBackupDesc READ localBackupDesc NOTIFY languageChanged)
    Q_PROPERTY(QString logLevel READ logLevel NOTIFY languageChanged)
    Q_PROPERTY(QString logcat READ logcat NOTIFY languageChanged)
    Q_PROPERTY(QString logcatDesc READ logcatDesc NOTIFY languageChanged)
    Q_PROPERTY(QString logs READ logs NOTIFY languageChanged)
    Q_PROPERTY(QString loopback READ loopback NOTIFY languageChanged)
    Q_PROPERTY(QString loopbackDesc READ loopbackDesc NOTIFY languageChanged)
    Q_PROPERTY(QString loose READ loose NOTIFY languageChanged)
    Q_PROPERTY(QString managedSubscriptionExpired READ managedSubscriptionExpired NOTIFY languageChanged)
    Q_PROPERTY(QString managedSubscriptionMissing READ managedSubscriptionMissing NOTIFY languageChanged)
    Q_PROPERTY(QString memoryInfo READ memoryInfo NOTIFY languageChanged)
    Q_PROPERTY(QString minimizeOnExit READ minimizeOnExit NOTIFY languageChanged)
    Q_PROPERTY(QString minimizeOnExitDesc READ minimizeOnExitDesc NOTIFY languageChanged)
    Q_PROPERTY(QString mixedPort READ mixedPort NOTIFY languageChanged)
    Q_PROPERTY(QString more READ more NOTIFY languageChanged)
    Q_PROPERTY(QString name READ name NOTIFY languageChanged)
    Q_PROPERTY(QString nameserver READ nameserver NOTIFY languageChanged)
    Q_PROPERTY(QString nameserverDesc READ nameserverDesc NOTIFY languageChanged)
    Q_PROPERTY(QString nameserverPolicy READ nameserverPolicy NOTIFY languageChanged)
    Q_PROPERTY(QString nameserverPolicyDesc READ nameserverPolicyDesc NOTIFY languageChanged)
    Q_PROPERTY(QString network READ network NOTIFY languageChanged)
    Q_PROPERTY(QString networkDesc READ networkDesc NOTIFY languageChanged)
    Q_PROPERTY(QString networkDetection READ networkDetection NOTIFY languageChanged)
    Q_PROPERTY(QString networkException READ networkException NOTIFY languageChanged)
    Q_PROPERTY(QString networkSpeed READ networkSpeed NOTIFY languageChanged)
    Q_PROPERTY(QString networkType READ networkType NOTIFY languageChanged)
    Q_PROPERTY(QString noData READ noData NOTIFY languageChanged)
    Q_PROPERTY(QString noHotKey READ noHotKey NOTIFY languageChanged)
    Q_PROPERTY(QString noInfo READ noInfo NOTIFY languageChanged)
    Q_PROPERTY(QString noLongerRemind READ noLongerRemind NOTIFY languageChanged)
    Q_PROPERTY(QString noMoreInfoDesc READ noMoreInfoDesc NOTIFY languageChanged)
    Q_PROPERTY(QString noNetwork READ noNetwork NOTIFY languageChanged)
    Q_PROPERTY(QString noResolve READ noResolve NOTIFY languageChanged)
    Q_PROPERTY(QString none READ none NOTIFY languageChanged)
    Q_PROPERTY(QString notSelectedTip READ notSelectedTip NOTIFY languageChanged)
    Q_PROPERTY(QString noticeClose READ noticeClose NOTIFY languageChanged)
    Q_PROPERTY(QString nullProfileDesc READ nullProfileDesc NOTIFY languageChanged)
    Q_PROPERTY(QString onlyIcon READ onlyIcon NOTIFY languageChanged)
    Q_PROPERTY(QString onlyStatisticsProxy READ onlyStatisticsProxy NOTIFY languageChanged)
    Q_PROPERTY(QString onlyStatisticsProxyDesc READ onlyStatisticsProxyDesc NOTIFY languageChanged)
    Q_PROPERTY(QString options READ options NOTIFY languageChanged)
    Q_PROPERTY(QString outboundMode READ outboundMode NOTIFY languageChanged)
    Q_PROPERTY(QString override_ READ override_ NOTIFY languageChanged)
    Q_PROPERTY(QString overrideDns READ overrideDns NOTIFY languageChanged)
    Q_PROPERTY(QString overrideDnsDesc READ overrideDnsDesc NOTIFY languageChanged)
    Q_PROPERTY(QString overrideMode READ overrideMode NOTIFY languageChanged)
    Q_PROPERTY(QString overrideScript READ overrideScript NOTIFY languageChanged)
    Q_PROPERTY(QString palette READ palette NOTIFY languageChanged)
    Q_PROPERTY(QString password READ password NOTIFY languageChanged)
    Q_PROPERTY(QString paste READ paste NOTIFY languageChanged)
    Q_PROPERTY(QString pleaseBindWebDAV READ pleaseBindWebDAV NOTIFY languageChanged)
    Q_PROPERTY(QString pleaseEnterScriptName READ pleaseEnterScriptName NOTIFY languageChanged)
    Q_PROPERTY(QString pleaseUploadValidQrcode READ pleaseUploadValidQrcode NOTIFY languageChanged)
    Q_PROPERTY(QString port READ port NOTIFY languageChanged)
    Q_PROPERTY(QString portConflictTip READ portConflictTip NOTIFY languageChanged)
    Q_PROPERTY(QString preferH3Desc READ preferH3Desc NOTIFY languageChanged)
    Q_PROPERTY(QString pressKeyboard READ pressKeyboard NOTIFY languageChanged)
    Q_PROPERTY(QString preview READ preview NOTIFY languageChanged)
    Q_PROPERTY(QString process READ process NOTIFY languageChanged)
    Q_PROPERTY(QString profile READ profile NOTIFY languageChanged)
    Q_PROPERTY(QString profileAutoUpdateIntervalInvalidValidationDesc READ profileAutoUpdateIntervalInvalidValidationDesc NOTIFY languageChanged)
    Q_PROPERTY(QString profileAutoUpdateIntervalNullValidationDesc READ profileAutoUpdateIntervalNullValidationDesc NOTIFY languageChanged)
    Q_PROPERTY(QString profileHasUpdate READ profileHasUpdate NOTIFY languageChanged)
    Q_PROPERTY(QString profileNameNullValidationDesc READ profileNameNullValidationDesc NOTIFY languageChanged)
    Q_PROPERTY(QString profileReadTimedOut READ profileReadTimedOut NOTIFY languageChanged)
    Q_PROPERTY(QString profileTooManyAliases READ profileTooManyAliases NOTIFY languageChanged)
    Q_PROPERTY(QString profileUrlInvalidValidationDesc READ profileUrlInvalidValidationDesc NOTIFY languageChanged)
    Q_PROPERTY(QString profileUrlNullValidationDesc READ profileUrlNullValidationDesc NOTIFY languageChanged)
    Q_PROPERTY(QString profiles READ profiles NOTIFY languageChanged)
    Q_PROPERTY(QString profilesSort READ profilesSort NOTIFY languageChanged)
    Q_PROPERTY(QString providers READ providers NOTIFY languageChanged)
    Q_PROPERTY(QString proxyChains READ proxyChains NOTIFY languageChanged)
    Q_PROPERTY(QString proxyGroup READ proxyGroup NOTIFY languageChanged)
    Q_PROPERTY(QString proxyNameserver READ proxyNameserver NOTIFY languageChanged)
    Q_PROPERTY(QString proxyNameserverDesc READ proxyNameserverDesc NOTIFY languageChanged)
    Q_PROPERTY(QString proxyProviders READ proxyProviders NOTIFY languageChanged)
    Q_PROPERTY(QString pureBlackMode READ pureBlackMode NOTIFY languageChanged)
    Q_PROPERTY(QString qrcode READ qrcode NOTIFY languageChanged)
    Q_PROPERTY(QString redirPort READ redirPort NOTIFY languageChanged)
    Q_PROPERTY(QString redo READ redo NOTIFY languageChanged)
    Q_PROPERTY(QString remote READ remote NOTIFY languageChanged)
    Q_PROPERTY(QString remoteBackupDesc READ remoteBackupDesc NOTIFY languageChanged)
    Q_PROPERTY(QString remoteDestination READ remoteDestination NOTIFY languageChanged)
    Q_PROPERTY(QString remove READ remove NOTIFY languageChanged)
    Q_PROPERTY(QString request READ request NOTIFY languageChanged)
    Q_PROPERTY(QString requests READ requests NOTIFY languageChanged)
    Q_PROPERTY(QString reset READ reset NOTIFY languageChanged)
    Q_PROPERTY(QString resetPageChangesTip READ resetPageChangesTip NOTIFY languageChanged)
    Q_PROPERTY(QString resetTip READ resetTip NOTIFY languageChanged)
    Q_PROPERTY(QString resources READ resources NOTIFY languageChanged)
    Q_PROPERTY(QString resourcesDesc READ resourcesDesc NOTIFY languageChanged)
    Q_PROPERTY(QString respectRules READ respectRules NOTIFY languageChanged)
    Q_PROPERTY(QString respectRulesDesc READ respectRulesDesc NOTIFY languageChanged)
    Q_PROPERTY(QString restart READ restart NOTIFY languageChanged)
    Q_PROPERTY(QString restartCoreTip READ restartCoreTip NOTIFY languageChanged)
    Q_PROPERTY(QString restore READ restore NOTIFY languageChanged)
    Q_PROPERTY(QString restoreAllData READ restoreAllData NOTIFY languageChanged)
    Q_PROPERTY(QString restoreException READ restoreException NOTIFY languageChanged)
    Q_PROPERTY(QString restoreFromFileDesc READ restoreFromFileDesc NOTIFY languageChanged)
    Q_PROPERTY(QString restoreFromWebDAVDesc READ restoreFromWebDAVDesc NOTIFY languageChanged)
    Q_PROPERTY(QString restoreOnlyConfig READ restoreOnlyConfig NOTIFY languageChanged)
    Q_PROPERTY(QString restoreStrategy READ restoreStrategy NOTIFY languageChanged)
    Q_PROPERTY(QString restoreSuccess READ restoreSuccess NOTIFY languageChanged)
    Q_PROPERTY(QString rule READ rule NOTIFY languageChanged)
    Q_PROPERTY(QString ruleName READ ruleName NOTIFY languageChanged)
    Q_PROPERTY(QString ruleProviders READ ruleProviders NOTIFY languageChanged)
    Q_PROPERTY(QString ruleSeparatorTip READ ruleSeparatorTip NOTIFY languageChanged)
    Q_PROPERTY(QString ruleSourceBuiltinBlacklist READ ruleSourceBuiltinBlacklist NOTIFY languageChanged)
    Q_PROPERTY(QString ruleSourceBuiltinWhitelist READ ruleSourceBuiltinWhitelist NOTIFY languageChanged)
    Q_PROPERTY(QString ruleTarget READ ruleTarget NOTIFY languageChanged)
    Q_PROPERTY(QString save READ save NOTIFY languageChanged)
    Q_PROPERTY(QString saveChanges READ saveChanges NOTIFY languageChanged)
    Q_PROPERTY(QString script READ script NOTIFY languageChanged)
    Q_PROPERTY(QString scriptModeDesc READ scriptModeDesc NOTIFY languageChanged)
    Q_PROPERTY(QString search READ search NOTIFY languageChanged)
    Q_PROPERTY(QString seconds READ seconds NOTIFY languageChanged)
    Q_PROPERTY(QString secretDavPasswordNotKept READ secretDavPasswordNotKept NOTIFY languageChanged)
    Q_PROPERTY(QString secretKeyUnavailable READ secretKeyUnavailable NOTIFY languageChanged)
    Q_PROPERTY(QString secretSignInNotKept READ secretSignInNotKept NOTIFY languageChanged)
    Q_PROPERTY(QString selectAll READ selectAll NOTIFY languageChanged)
    Q_PROPERTY(QString settings READ settings NOTIFY languageChanged)
    Q_PROPERTY(QString show READ show NOTIFY languageChanged)
    Q_PROPERTY(QString signInSessionUnreadable READ signInSessionUnreadable NOTIFY languageChanged)
    Q_PROPERTY(QString silentLaunch READ silentLaunch NOTIFY languageChanged)
    Q_PROPERTY(QString silentLaunchDesc READ silentLaunchDesc NOTIFY languageChanged)
    Q_PROPERTY(QString size READ size NOTIFY languageChanged)
    Q_PROPERTY(QString socksPort READ socksPort NOTIFY languageChanged)
    Q_PROPERTY(QString sort READ sort NOTIFY languageChanged)
    Q_PROPERTY(QString source READ source NOTIFY languageChanged)
    Q_PROPERTY(QString sourceIp READ sourceIp NOTIFY languageChanged)
    Q_PROPERTY(QString specialProxy READ specialProxy NOTIFY languageChanged)
    Q_PROPERTY(QString specialRules READ specialRules NOTIFY languageChanged)
    Q_PROPERTY(QString stackMode READ stackMode NOTIFY languageChanged)
    Q_PROPERTY(QString standard READ standard NOTIFY languageChanged)
    Q_PROPERTY(QString standardModeDesc READ standardModeDesc NOTIFY languageChanged)
    Q_PROPERTY(QString start READ start NOTIFY languageChanged)
    Q_PROPERTY(QString status READ status NOTIFY languageChanged)
    Q_PROPERTY(QString statusDesc READ statusDesc NOTIFY languageChanged)
    Q_PROPERTY(QString stop READ stop NOTIFY languageChanged)
    Q_PROPERTY(QString storeFailedProfileKept READ storeFailedProfileKept NOTIFY languageChanged)
    Q_PROPERTY(QString storeFailedProfiles READ storeFailedProfiles NOTIFY languageChanged)
    Q_PROPERTY(QString storeFailedRules READ storeFailedRules NOTIFY languageChanged)
    Q_PROPERTY(QString storeFailedScripts READ storeFailedScripts NOTIFY languageChanged)
    Q_PROPERTY(QString storeFailedSettings READ storeFailedSettings NOTIFY languageChanged)
    Q_PROPERTY(QString style READ style NOTIFY languageChanged)
    Q_PROPERTY(QString submit READ submit NOTIFY languageChanged)
    Q_PROPERTY(QString sync READ sync NOTIFY languageChanged)
    Q_PROPERTY(QString system READ system NOTIFY languageChanged)
    Q_PROPERTY(QString systemProxy READ systemProxy NOTIFY languageChanged)
    Q_PROPERTY(QString systemProxyBypassStillOurs READ systemProxyBypassStillOurs NOTIFY languageChanged)
    Q_PROPERTY(QString systemProxyDesc READ systemProxyDesc NOTIFY languageChanged)
    Q_PROPERTY(QString systemProxyNotGivenBack READ systemProxyNotGivenBack NOTIFY languageChanged)
    Q_PROPERTY(QString systemProxyNotGivenBackAuto READ systemProxyNotGivenBackAuto NOTIFY languageChanged)
    Q_PROPERTY(QString systemProxyNotGivenBackOff READ systemProxyNotGivenBackOff NOTIFY languageChanged)
    Q_PROPERTY(QString systemProxyNotGivenBackUnread READ systemProxyNotGivenBackUnread NOTIFY languageChanged)
    Q_PROPERTY(QString systemProxyNotSet READ systemProxyNotSet NOTIFY languageChanged)
    Q_PROPERTY(QString systemProxyNotSetRecordNotWritten READ systemProxyNotSetRecordNotWritten NOTIFY languageChanged)
    Q_PROPERTY(QString systemProxyNotSetTooLong READ systemProxyNotSetTooLong NOTIFY languageChanged)
    Q_PROPERTY(QString systemProxyNotSettled READ systemProxyNotSettled NOTIFY languageChanged)
    Q_PROPERTY(QString tabAnimation READ tabAnimation NOTIFY languageChanged)
    Q_PROPERTY(QString tabAnimationDesc READ tabAnimationDesc NOTIFY languageChanged)
    Q_PROPERTY(QString tcpConcurrent READ tcpConcurrent NOTIFY languageChanged)
    Q_PROPERTY(QString tcpConcurrentDesc READ tcpConcurrentDesc NOTIFY languageChanged)
    Q_PROPERTY(QString testUrl READ testUrl NOTIFY languageChanged)
    Q_PROPERTY(QString textScale READ textScale NOTIFY languageChanged)
    Q_PROPERTY(QString theme READ theme NOTIFY languageChanged)
    Q_PROPERTY(QString themeColor READ themeColor NOTIFY languageChanged)
    Q_PROPERTY(QString themeMode READ themeMode NOTIFY languageChanged)
    Q_PROPERTY(QString tight READ tight NOTIFY languageChanged)
    Q_PROPERTY(QString time READ time NOTIFY languageChanged)
    Q_PROPERTY(QString tip READ tip NOTIFY languageChanged)
    Q_PROPERTY(QString tproxyPort READ tproxyPort NOTIFY languageChanged)
    Q_PROPERTY(QString trafficUsage READ trafficUsage NOTIFY languageChanged)
    Q_PROPERTY(QString tun READ tun NOTIFY languageChanged)
    Q_PROPERTY(QString tunDesc READ tunDesc NOTIFY languageChanged)
    Q_PROPERTY(QString undo READ undo NOTIFY languageChanged)
    Q_PROPERTY(QString unifiedDelay READ unifiedDelay NOTIFY languageChanged)
    Q_PROPERTY(QString unifiedDelayDesc READ unifiedDelayDesc NOTIFY languageChanged)
    Q_PROPERTY(QString unknownNetworkError READ unknownNetworkError NOTIFY languageChanged)
    Q_PROPERTY(QString unnamed READ unnamed NOTIFY languageChanged)
    Q_PROPERTY(QString update READ update NOTIFY languageChanged)
    Q_PROPERTY(QString upload READ upload NOTIFY languageChanged)
    Q_PROPERTY(QString url READ url NOTIFY languageChanged)
    Q_PROPERTY(QString useHosts READ useHosts NOTIFY languageChanged)
    Q_PROPERTY(QString useSystemHosts READ useSystemHosts NOTIFY languageChanged)
    Q_PROPERTY(QString value READ value NOTIFY languageChanged)
    Q_PROPERTY(QString vpnEnableDesc READ vpnEnableDesc NOTIFY languageChanged)
    Q_PROPERTY(QString webDAVConfiguration READ webDAVConfiguration NOTIFY languageChanged)

public:
    QString account() const { return text(QStringLiteral("account")); }
    QString add() const { return text(QStringLiteral("add")); }
    QString addProfile() const { return text(QStringLiteral("addProfile")); }
    QString addRule() const { return text(QStringLiteral("addRule")); }
    QString addedRules() const { return text(QStringLiteral("addedRules")); }
    QString address() const { return text(QStringLiteral("address")); }
    QString addressHelp() const { return text(QStringLiteral("addressHelp")); }
    QString addressTip() const { return text(QStringLiteral("addressTip")); }
    QString advancedConfig() const { return text(QStringLiteral("advancedConfig")); }
    QString advancedConfigDesc() const { return text(QStringLiteral("advancedConfigDesc")); }
    QString allowLan() const { return text(QStringLiteral("allowLan")); }
    QString allowLanDesc() const { return text(QStringLiteral("allowLanDesc")); }
    QString appendSystemDns() const { return text(QStringLiteral("appendSystemDns")); }
    QString appendSystemDnsTip() const { return text(QStringLiteral("appendSystemDnsTip")); }
    QString application() const { return text(QStringLiteral("application")); }
    QString applicationDesc() const { return text(QStringLiteral("applicationDesc")); }
    QString auto_() const { return text(QStringLiteral("auto")); }
    QString autoCheckUpdate() const { return text(QStringLiteral("autoCheckUpdate")); }
    QString autoCheckUpdateDesc() const { return text(QStringLiteral("autoCheckUpdateDesc")); }
    QString autoCloseConnections() const { return text(QStringLiteral("autoCloseConnections")); }
    QString autoCloseConnectionsDesc() const { return text(QStringLiteral("autoCloseConnectionsDesc")); }
    QString autoLaunch() const { return text(QStringLiteral("autoLaunch")); }
    QString autoLaunchDesc() const { return text(QStringLiteral("autoLaunchDesc")); }
    QString autoRun() const { return text(QStringLiteral("autoRun")); }
    QString autoRunDesc() const { return text(QStringLiteral("autoRunDesc")); }
    QString autoUpdate() const { return text(QStringLiteral("autoUpdate")); }
    QString autoUpdateInterval() const { return text(QStringLiteral("autoUpdateInterval")); }
    QString backup() const { return text(QStringLiteral("backup")); }
    QString backupAndRestore() const { return text(QStringLiteral("backupAndRestore")); }
    QString backupAndRestoreDesc() const { return text(QStringLiteral("backupAndRestoreDesc")); }
    QString backupNotMadeTooLarge() const { return text(QStringLiteral("backupNotMadeTooLarge")); }
    QString backupSuccess() const { return text(QStringLiteral("backupSuccess")); }
    QString backupTooLargeToRestore() const { return text(QStringLiteral("backupTooLargeToRestore")); }
    QString basicConfig() const { return text(QStringLiteral("basicConfig")); }
    QString basicConfigDesc() const { return text(QStringLiteral("basicConfigDesc")); }
    QString bind() const { return text(QStringLiteral("bind")); }
    QString build() const { return text(QStringLiteral("build")); }
    QString bypassDomain() const { return text(QStringLiteral("bypassDomain")); }
    QString bypassDomainDesc() const { return text(QStringLiteral("bypassDomainDesc")); }
    QString cacheCorrupt() const { return text(QStringLiteral("cacheCorrupt")); }
    QString cancel() const { return text(QStringLiteral("cancel")); }
    QString checkUpdate() const { return text(QStringLiteral("checkUpdate")); }
    QString checkUpdateError() const { return text(QStringLiteral("checkUpdateError")); }
    QString colorSchemes() const { return text(QStringLiteral("colorSchemes")); }
    QString confirm() const { return text(QStringLiteral("confirm")); }
    QString connected() const { return text(QStringLiteral("connected")); }
    QString connecting() const { return text(QStringLiteral("connecting")); }
    QString connection() const { return text(QStringLiteral("connection")); }
    QString connections() const { return text(QStringLiteral("connections")); }
    QString connectivity() const { return text(QStringLiteral("connectivity")); }
    QString content() const { return text(QStringLiteral("content")); }
    QString controlGlobalAddedRules() const { return text(QStringLiteral("controlGlobalAddedRules")); }
    QString copy() const { return text(QStringLiteral("copy")); }
    QString copyEnvVar() const { return text(QStringLiteral("copyEnvVar")); }
    QString copyLink() const { return text(QStringLiteral("copyLink")); }
    QString copySuccess() const { return text(QStringLiteral("copySuccess")); }
    QString core() const { return text(QStringLiteral("core")); }
    QString coreAnswerNotProfile() const { return text(QStringLiteral("coreAnswerNotProfile")); }
    QString coreListenFailed() const { return text(QStringLiteral("coreListenFailed")); }
    QString coreNoAnswerProfile() const { return text(QStringLiteral("coreNoAnswerProfile")); }
    QString coreNotRunning() const { return text(QStringLiteral("coreNotRunning")); }
    QString coreNotRunningProfile() const { return text(QStringLiteral("coreNotRunningProfile")); }
    QString coreStatus() const { return text(QStringLiteral("coreStatus")); }
    QString coreStopped() const { return text(QStringLiteral("coreStopped")); }
    QString create() const { return text(QStringLiteral("create")); }
    QString createProfile() const { return text(QStringLiteral("createProfile")); }
    QString creationTime() const { return text(QStringLiteral("creationTime")); }
    QString cut() const { return text(QStringLiteral("cut")); }
    QString dark() const { return text(QStringLiteral("dark")); }
    QString dashboard() const { return text(QStringLiteral("dashboard")); }
    QString davFileNameTip() const { return text(QStringLiteral("davFileNameTip")); }
    QString defaultNameserver() const { return text(QStringLiteral("defaultNameserver")); }
    QString defaultNameserverDesc() const { return text(QStringLiteral("defaultNameserverDesc")); }
    QString defaultText() const { return text(QStringLiteral("defaultText")); }
    QString delay() const { return text(QStringLiteral("delay")); }
    QString delayTest() const { return text(QStringLiteral("delayTest")); }
    QString delete_() const { return text(QStringLiteral("delete")); }
    QString desktopEntryAutoLaunchNotRemoved() const { return text(QStringLiteral("desktopEntryAutoLaunchNotRemoved")); }
    QString desktopEntryAutoLaunchNotWritten() const { return text(QStringLiteral("desktopEntryAutoLaunchNotWritten")); }
    QString desktopEntryLinksNotWritten() const { return text(QStringLiteral("desktopEntryLinksNotWritten")); }
    QString destination() const { return text(QStringLiteral("destination")); }
    QString destinationGeoIP() const { return text(QStringLiteral("destinationGeoIP")); }
    QString destinationIPASN() const { return text(QStringLiteral("destinationIPASN")); }
    QString detectionTip() const { return text(QStringLiteral("detectionTip")); }
    QString disconnected() const { return text(QStringLiteral("disconnected")); }
    QString discoverNewVersion() const { return text(QStringLiteral("discoverNewVersion")); }
    QString dnsDesc() const { return text(QStringLiteral("dnsDesc")); }
    QString dnsMode() const { return text(QStringLiteral("dnsMode")); }
    QString doYouWantToPass() const { return text(QStringLiteral("doYouWantToPass")); }
    QString domain() const { return text(QStringLiteral("domain")); }
    QString download() const { return text(QStringLiteral("download")); }
    QString downloadTimedOut() const { return text(QStringLiteral("downloadTimedOut")); }
    QString downloadTooLarge() const { return text(QStringLiteral("downloadTooLarge")); }
    QString edit() const { return text(QStringLiteral("edit")); }
    QString editGlobalRules() const { return text(QStringLiteral("editGlobalRules")); }
    QString editRule() const { return text(QStringLiteral("editRule")); }
    QString entries() const { return text(QStringLiteral("entries")); }
    QString exit() const { return text(QStringLiteral("exit")); }
    QString exportFile() const { return text(QStringLiteral("exportFile")); }
    QString exportLogs() const { return text(QStringLiteral("exportLogs")); }
    QString exportSuccess() const { return text(QStringLiteral("exportSuccess")); }
    QString externalController() const { return text(QStringLiteral("externalController")); }
    QString externalControllerDesc() const { return text(QStringLiteral("externalControllerDesc")); }
    QString externalFetch() const { return text(QStringLiteral("externalFetch")); }
    QString externalLink() const { return text(QStringLiteral("externalLink")); }
    QString failureActiveProxyNotRunning() const { return text(QStringLiteral("failureActiveProxyNotRunning")); }
    QString failureAnswerNotProfile() const { return text(QStringLiteral("failureAnswerNotProfile")); }
    QString failureConnectionClosed() const { return text(QStringLiteral("failureConnectionClosed")); }
    QString failureConnectionRefused() const { return text(QStringLiteral("failureConnectionRefused")); }
    QString failureCoreInstallRolledBack() const { return text(QStringLiteral("failureCoreInstallRolledBack")); }
    QString failureCoreLog() const { return text(QStringLiteral("failureCoreLog")); }
    QString failureCoreMissing() const { return text(QStringLiteral("failureCoreMissing")); }
    QString failureCoreNotChosen() const { return text(QStringLiteral("failureCoreNotChosen")); }
    QString failureCoreNotWindowsExe() const { return text(QStringLiteral("failureCoreNotWindowsExe")); }
    QString failureCoreOfficialBinary() const { return text(QStringLiteral("failureCoreOfficialBinary")); }
    QString failureCoreRefused() const { return text(QStringLiteral("failureCoreRefused")); }
    QString failureCoreResetRestart() const { return text(QStringLiteral("failureCoreResetRestart")); }
    QString failureCoreUnavailable() const { return text(QStringLiteral("failureCoreUnavailable")); }
    QString failureDavBasicOverHttp() const { return text(QStringLiteral("failureDavBasicOverHttp")); }
    QString failureFileRead() const { return text(QStringLiteral("failureFileRead")); }
    QString failureFileTooLarge() const { return text(QStringLiteral("failureFileTooLarge")); }
    QString failureFileWrite() const { return text(QStringLiteral("failureFileWrite")); }
    QString failureHostNotFound() const { return text(QStringLiteral("failureHostNotFound")); }
    QString failureNoImportableNodes() const { return text(QStringLiteral("failureNoImportableNodes")); }
    QString failureNoRoomOnDisk() const { return text(QStringLiteral("failureNoRoomOnDisk")); }
    QString failureNoWritePermission() const { return text(QStringLiteral("failureNoWritePermission")); }
    QString failureNodesWithoutNames() const { return text(QStringLiteral("failureNodesWithoutNames")); }
    QString failureNotAFile() const { return text(QStringLiteral("failureNotAFile")); }
    QString failureNotCompleted() const { return text(QStringLiteral("failureNotCompleted")); }
    QString failureNotUtf8() const { return text(QStringLiteral("failureNotUtf8")); }
    QString failureProviderOutside() const { return text(QStringLiteral("failureProviderOutside")); }
    QString failureRuleNoProxyGroup() const { return text(QStringLiteral("failureRuleNoProxyGroup")); }
    QString failureRuleSourceEmpty() const { return text(QStringLiteral("failureRuleSourceEmpty")); }
    QString failureRuleSourceNotConfigured() const { return text(QStringLiteral("failureRuleSourceNotConfigured")); }
    QString failureRuleSourceUnavailable() const { return text(QStringLiteral("failureRuleSourceUnavailable")); }
    QString failureRuleSourceUnusable() const { return text(QStringLiteral("failureRuleSourceUnusable")); }
    QString failureRuleUnsupportedBuiltin() const { return text(QStringLiteral("failureRuleUnsupportedBuiltin")); }
    QString failureSecureConnection() const { return text(QStringLiteral("failureSecureConnection")); }
    QString failureServerAnswered() const { return text(QStringLiteral("failureServerAnswered")); }
    QString failureServerTimedOut() const { return text(QStringLiteral("failureServerTimedOut")); }
    QString failureSignInToSync() const { return text(QStringLiteral("failureSignInToSync")); }
    QString failureStillStarting() const { return text(QStringLiteral("failureStillStarting")); }
    QString failureSubscriptionDownload() const { return text(QStringLiteral("failureSubscriptionDownload")); }
    QString failureSubscriptionEmpty() const { return text(QStringLiteral("failureSubscriptionEmpty")); }
    QString failureSubscriptionImport() const { return text(QStringLiteral("failureSubscriptionImport")); }
    QString failureSubscriptionImportAfterSync() const { return text(QStringLiteral("failureSubscriptionImportAfterSync")); }
    QString failureSubscriptionKeptProfile() const { return text(QStringLiteral("failureSubscriptionKeptProfile")); }
    QString failureSubscriptionNoSessionToken() const { return text(QStringLiteral("failureSubscriptionNoSessionToken")); }
    QString failureSubscriptionNoUrl() const { return text(QStringLiteral("failureSubscriptionNoUrl")); }
    QString failureSubscriptionSessionChanged() const { return text(QStringLiteral("failureSubscriptionSessionChanged")); }
    QString failureSubscriptionUpdate() const { return text(QStringLiteral("failureSubscriptionUpdate")); }
    QString failureSubscriptionWebpage() const { return text(QStringLiteral("failureSubscriptionWebpage")); }
    QString fakeipFilter() const { return text(QStringLiteral("fakeipFilter")); }
    QString fakeipRange() const { return text(QStringLiteral("fakeipRange")); }
    QString fallback() const { return text(QStringLiteral("fallback")); }
    QString fallbackDesc() const { return text(QStringLiteral("fallbackDesc")); }
    QString fallbackFilter() const { return text(QStringLiteral("fallbackFilter")); }
    QString file() const { return text(QStringLiteral("file")); }
    QString fileIsUpdate() const { return text(QStringLiteral("fileIsUpdate")); }
    QString findProcessMode() const { return text(QStringLiteral("findProcessMode")); }
    QString findProcessModeDesc() const { return text(QStringLiteral("findProcessModeDesc")); }
    QString forceRestartCoreTip() const { return text(QStringLiteral("forceRestartCoreTip")); }
    QString geoData() const { return text(QStringLiteral("geoData")); }
    QString geodataLoader() const { return text(QStringLiteral("geodataLoader")); }
    QString geodataLoaderDesc() const { return text(QStringLiteral("geodataLoaderDesc")); }
    QString geoipCode() const { return text(QStringLiteral("geoipCode")); }
    QString go() const { return text(QStringLiteral("go")); }
    QString goDownload() const { return text(QStringLiteral("goDownload")); }
    QString goToConfigureScript() const { return text(QStringLiteral("goToConfigureScript")); }
    QString hasCacheChange() const { return text(QStringLiteral("hasCacheChange")); }
    QString host() const { return text(QStringLiteral("host")); }
    QString hostsDesc() const { return text(QStringLiteral("hostsDesc")); }
    QString hotkeyConflict() const { return text(QStringLiteral("hotkeyConflict")); }
    QString hotkeyManagement() const { return text(QStringLiteral("hotkeyManagement")); }
    QString hotkeyManagementDesc() const { return text(QStringLiteral("hotkeyManagementDesc")); }
    QString hours() const { return text(QStringLiteral("hours")); }
    QString iconStyle() const { return text(QStringLiteral("iconStyle")); }
    QString import_() const { return text(QStringLiteral("import")); }
    QString importFile() const { return text(QStringLiteral("importFile")); }
    QString importUrl() const { return text(QStringLiteral("importUrl")); }
    QString infiniteTime() const { return text(QStringLiteral("infiniteTime")); }
    QString inputCorrectHotkey() const { return text(QStringLiteral("inputCorrectHotkey")); }
    QString interval() const { return text(QStringLiteral("interval")); }
    QString intranetIP() const { return text(QStringLiteral("intranetIP")); }
    QString invalidBackupFile() const { return text(QStringLiteral("invalidBackupFile")); }
    QString invalidUrl() const { return text(QStringLiteral("invalidUrl")); }
    QString ipcidr() const { return text(QStringLiteral("ipcidr")); }
    QString ipv6Desc() const { return text(QStringLiteral("ipv6Desc")); }
    QString justNow() const { return text(QStringLiteral("justNow")); }
    QString keepAliveIntervalDesc() const { return text(QStringLiteral("keepAliveIntervalDesc")); }
    QString key() const { return text(QStringLiteral("key")); }
    QString language() const { return text(QStringLiteral("language")); }
    QString layout() const { return text(QStringLiteral("layout")); }
    QString light() const { return text(QStringLiteral("light")); }
    QString listen() const { return text(QStringLiteral("listen")); }
    QString local() const { return text(QStringLiteral("local")); }
    QString localBackupDesc() const { return text(QStringLiteral("localBackupDesc")); }
    QString logLevel() const { return text(QStringLiteral("logLevel")); }
    QString logcat() const { return text(QStringLiteral("logcat")); }
    QString logcatDesc() const { return text(QStringLiteral("logcatDesc")); }
    QString logs() const { return text(QStringLiteral("logs")); }
    QString loopback() const { return text(QStringLiteral("loopback")); }
    QString loopbackDesc() const { return text(QStringLiteral("loopbackDesc")); }
    QString loose() const { return text(QStringLiteral("loose")); }
    QString managedSubscriptionExpired() const { return text(QStringLiteral("managedSubscriptionExpired")); }
    QString managedSubscriptionMissing() const { return text(QStringLiteral("managedSubscriptionMissing")); }
    QString memoryInfo() const { return text(QStringLiteral("memoryInfo")); }
    QString minimizeOnExit() const { return text(QStringLiteral("minimizeOnExit")); }
    QString minimizeOnExitDesc() const { return text(QStringLiteral("minimizeOnExitDesc")); }
    QString mixedPort() const { return text(QStringLiteral("mixedPort")); }
    QString more() const { return text(QStringLiteral("more")); }
    QString name() const { return text(QStringLiteral("name")); }
    QString nameserver() const { return text(QStringLiteral("nameserver")); }
    QString nameserverDesc() const { return text(QStringLiteral("nameserverDesc")); }
    QString nameserverPolicy() const { return text(QStringLiteral("nameserverPolicy")); }
    QString nameserverPolicyDesc() const { return text(QStringLiteral("nameserverPolicyDesc")); }
    QString network() const { return text(QStringLiteral("network")); }
    QString networkDesc() const { return text(QStringLiteral("networkDesc")); }
    QString networkDetection() const { return text(QStringLiteral("networkDetection")); }
    QString networkException() const { return text(QStringLiteral("networkException")); }
    QString networkSpeed() const { return text(QStringLiteral("networkSpeed")); }
    QString networkType() const { return text(QStringLiteral("networkType")); }
    QString noData() const { return text(QStringLiteral("noData")); }
    QString noHotKey() const { return text(QStringLiteral("noHotKey")); }
    QString noInfo() const { return text(QStringLiteral("noInfo")); }
    QString noLongerRemind() const { return text(QStringLiteral("noLongerRemind")); }
    QString noMoreInfoDesc() const { return text(QStringLiteral("noMoreInfoDesc")); }
    QString noNetwork() const { return text(QStringLiteral("noNetwork")); }
    QString noResolve() const { return text(QStringLiteral("noResolve")); }
    QString none() const { return text(QStringLiteral("none")); }
    QString notSelectedTip() const { return text(QStringLiteral("notSelectedTip")); }
    QString noticeClose() const { return text(QStringLiteral("noticeClose")); }
    QString nullProfileDesc() const { return text(QStringLiteral("nullProfileDesc")); }
    QString onlyIcon() const { return text(QStringLiteral("onlyIcon")); }
    QString onlyStatisticsProxy() const { return text(QStringLiteral("onlyStatisticsProxy")); }
    QString onlyStatisticsProxyDesc() const { return text(QStringLiteral("onlyStatisticsProxyDesc")); }
    QString options() const { return text(QStringLiteral("options")); }
    QString outboundMode() const { return text(QStringLiteral("outboundMode")); }
    QString override_() const { return text(QStringLiteral("override")); }
    QString overrideDns() const { return text(QStringLiteral("overrideDns")); }
    QString overrideDnsDesc() const { return text(QStringLiteral("overrideDnsDesc")); }
    QString overrideMode() const { return text(QStringLiteral("overrideMode")); }
    QString overrideScript() const { return text(QStringLiteral("overrideScript")); }
    QString palette() const { return text(QStringLiteral("palette")); }
    QString password() const { return text(QStringLiteral("password")); }
    QString paste() const { return text(QStringLiteral("paste")); }
    QString pleaseBindWebDAV() const { return text(QStringLiteral("pleaseBindWebDAV")); }
    QString pleaseEnterScriptName() const { return text(QStringLiteral("pleaseEnterScriptName")); }
    QString pleaseUploadValidQrcode() const { return text(QStringLiteral("pleaseUploadValidQrcode")); }
    QString port() const { return text(QStringLiteral("port")); }
    QString portConflictTip() const { return text(QStringLiteral("portConflictTip")); }
    QString preferH3Desc() const { return text(QStringLiteral("preferH3Desc")); }
    QString pressKeyboard() const { return text(QStringLiteral("pressKeyboard")); }
    QString preview() const { return text(QStringLiteral("preview")); }
    QString process() const { return text(QStringLiteral("process")); }
    QString profile() const { return text(QStringLiteral("profile")); }
    QString profileAutoUpdateIntervalInvalidValidationDesc() const { return text(QStringLiteral("profileAutoUpdateIntervalInvalidValidationDesc")); }
    QString profileAutoUpdateIntervalNullValidationDesc() const { return text(QStringLiteral("profileAutoUpdateIntervalNullValidationDesc")); }
    QString profileHasUpdate() const { return text(QStringLiteral("profileHasUpdate")); }
    QString profileNameNullValidationDesc() const { return text(QStringLiteral("profileNameNullValidationDesc")); }
    QString profileReadTimedOut() const { return text(QStringLiteral("profileReadTimedOut")); }
    QString profileTooManyAliases() const { return text(QStringLiteral("profileTooManyAliases")); }
    QString profileUrlInvalidValidationDesc() const { return text(QStringLiteral("profileUrlInvalidValidationDesc")); }
    QString profileUrlNullValidationDesc() const { return text(QStringLiteral("profileUrlNullValidationDesc")); }
    QString profiles() const { return text(QStringLiteral("profiles")); }
    QString profilesSort() const { return text(QStringLiteral("profilesSort")); }
    QString providers() const { return text(QStringLiteral("providers")); }
    QString proxyChains() const { return text(QStringLiteral("proxyChains")); }
    QString proxyGroup() const { return text(QStringLiteral("proxyGroup")); }
    QString proxyNameserver() const { return text(QStringLiteral("proxyNameserver")); }
    QString proxyNameserverDesc() const { return text(QStringLiteral("proxyNameserverDesc")); }
    QString proxyProviders() const { return text(QStringLiteral("proxyProviders")); }
    QString pureBlackMode() const { return text(QStringLiteral("pureBlackMode")); }
    QString qrcode() const { return text(QStringLiteral("qrcode")); }
    QString redirPort() const { return text(QStringLiteral("redirPort")); }
    QString redo() const { return text(QStringLiteral("redo")); }
    QString remote() const { return text(QStringLiteral("remote")); }
    QString remoteBackupDesc() const { return text(QStringLiteral("remoteBackupDesc")); }
    QString remoteDestination() const { return text(QStringLiteral("remoteDestination")); }
    QString remove() const { return text(QStringLiteral("remove")); }
    QString request() const { return text(QStringLiteral("request")); }
    QString requests() const { return text(QStringLiteral("requests")); }
    QString reset() const { return text(QStringLiteral("reset")); }
    QString resetPageChangesTip() const { return text(QStringLiteral("resetPageChangesTip")); }
    QString resetTip() const { return text(QStringLiteral("resetTip")); }
    QString resources() const { return text(QStringLiteral("resources")); }
    QString resourcesDesc() const { return text(QStringLiteral("resourcesDesc")); }
    QString respectRules() const { return text(QStringLiteral("respectRules")); }
    QString respectRulesDesc() const { return text(QStringLiteral("respectRulesDesc")); }
    QString restart() const { return text(QStringLiteral("restart")); }
    QString restartCoreTip() const { return text(QStringLiteral("restartCoreTip")); }
    QString restore() const { return text(QStringLiteral("restore")); }
    QString restoreAllData() const { return text(QStringLiteral("restoreAllData")); }
    QString restoreException() const { return text(QStringLiteral("restoreException")); }
    QString restoreFromFileDesc() const { return text(QStringLiteral("restoreFromFileDesc")); }
    QString restoreFromWebDAVDesc() const { return text(QStringLiteral("restoreFromWebDAVDesc")); }
    QString restoreOnlyConfig() const { return text(QStringLiteral("restoreOnlyConfig")); }
    QString restoreStrategy() const { return text(QStringLiteral("restoreStrategy")); }
    QString restoreSuccess() const { return text(QStringLiteral("restoreSuccess")); }
    QString rule() const { return text(QStringLiteral("rule")); }
    QString ruleName() const { return text(QStringLiteral("ruleName")); }
    QString ruleProviders() const { return text(QStringLiteral("ruleProviders")); }
    QString ruleSeparatorTip() const { return text(QStringLiteral("ruleSeparatorTip")); }
    QString ruleSourceBuiltinBlacklist() const { return text(QStringLiteral("ruleSourceBuiltinBlacklist")); }
    QString ruleSourceBuiltinWhitelist() const { return text(QStringLiteral("ruleSourceBuiltinWhitelist")); }
    QString ruleTarget() const { return text(QStringLiteral("ruleTarget")); }
    QString save() const { return text(QStringLiteral("save")); }
    QString saveChanges() const { return text(QStringLiteral("saveChanges")); }
    QString script() const { return text(QStringLiteral("script")); }
    QString scriptModeDesc() const { return text(QStringLiteral("scriptModeDesc")); }
    QString search() const { return text(QStringLiteral("search")); }
    QString seconds() const { return text(QStringLiteral("seconds")); }
    QString secretDavPasswordNotKept() const { return text(QStringLiteral("secretDavPasswordNotKept")); }
    QString secretKeyUnavailable() const { return text(QStringLiteral("secretKeyUnavailable")); }
    QString secretSignInNotKept() const { return text(QStringLiteral("secretSignInNotKept")); }
    QString selectAll() const { return text(QStringLiteral("selectAll")); }
    QString settings() const { return text(QStringLiteral("settings")); }
    QString show() const { return text(QStringLiteral("show")); }
    QString signInSessionUnreadable() const { return text(QStringLiteral("signInSessionUnreadable")); }
    QString silentLaunch() const { return text(QStringLiteral("silentLaunch")); }
    QString silentLaunchDesc() const { return text(QStringLiteral("silentLaunchDesc")); }
    QString size() const { return text(QStringLiteral("size")); }
    QString socksPort() const { return text(QStringLiteral("socksPort")); }
    QString sort() const { return text(QStringLiteral("sort")); }
    QString source() const { return text(QStringLiteral("source")); }
    QString sourceIp() const { return text(QStringLiteral("sourceIp")); }
    QString specialProxy() const { return text(QStringLiteral("specialProxy")); }
    QString specialRules() const { return text(QStringLiteral("specialRules")); }
    QString stackMode() const { return text(QStringLiteral("stackMode")); }
    QString standard() const { return text(QStringLiteral("standard")); }
    QString standardModeDesc() const { return text(QStringLiteral("standardModeDesc")); }
    QString start() const { return text(QStringLiteral("start")); }
    QString status() const { return text(QStringLiteral("status")); }
    QString statusDesc() const { return text(QStringLiteral("statusDesc")); }
    QString stop() const { return text(QStringLiteral("stop")); }
    QString storeFailedProfileKept() const { return text(QStringLiteral("storeFailedProfileKept")); }
    QString storeFailedProfiles() const { return text(QStringLiteral("storeFailedProfiles")); }
    QString storeFailedRules() const { return text(QStringLiteral("storeFailedRules")); }
    QString storeFailedScripts() const { return text(QStringLiteral("storeFailedScripts")); }
    QString storeFailedSettings() const { return text(QStringLiteral("storeFailedSettings")); }
    QString style() const { return text(QStringLiteral("style")); }
    QString submit() const { return text(QStringLiteral("submit")); }
    QString sync() const { return text(QStringLiteral("sync")); }
    QString system() const { return text(QStringLiteral("system")); }
    QString systemProxy() const { return text(QStringLiteral("systemProxy")); }
    QString systemProxyBypassStillOurs() const { return text(QStringLiteral("systemProxyBypassStillOurs")); }
    QString systemProxyDesc() const { return text(QStringLiteral("systemProxyDesc")); }
    QString systemProxyNotGivenBack() const { return text(QStringLiteral("systemProxyNotGivenBack")); }
    QString systemProxyNotGivenBackAuto() const { return text(QStringLiteral("systemProxyNotGivenBackAuto")); }
    QString systemProxyNotGivenBackOff() const { return text(QStringLiteral("systemProxyNotGivenBackOff")); }
    QString systemProxyNotGivenBackUnread() const { return text(QStringLiteral("systemProxyNotGivenBackUnread")); }
    QString systemProxyNotSet() const { return text(QStringLiteral("systemProxyNotSet")); }
    QString systemProxyNotSetRecordNotWritten() const { return text(QStringLiteral("systemProxyNotSetRecordNotWritten")); }
    QString systemProxyNotSetTooLong() const { return text(QStringLiteral("systemProxyNotSetTooLong")); }
    QString systemProxyNotSettled() const { return text(QStringLiteral("systemProxyNotSettled")); }
    QString tabAnimation() const { return text(QStringLiteral("tabAnimation")); }
    QString tabAnimationDesc() const { return text(QStringLiteral("tabAnimationDesc")); }
    QString tcpConcurrent() const { return text(QStringLiteral("tcpConcurrent")); }
    QString tcpConcurrentDesc() const { return text(QStringLiteral("tcpConcurrentDesc")); }
    QString testUrl() const { return text(QStringLiteral("testUrl")); }
    QString textScale() const { return text(QStringLiteral("textScale")); }
    QString theme() const { return text(QStringLiteral("theme")); }
    QString themeColor() const { return text(QStringLiteral("themeColor")); }
    QString themeMode() const { return text(QStringLiteral("themeMode")); }
    QString tight() const { return text(QStringLiteral("tight")); }
    QString time() const { return text(QStringLiteral("time")); }
    QString tip() const { return text(QStringLiteral("tip")); }
    QString tproxyPort() const { return text(QStringLiteral("tproxyPort")); }
    QString trafficUsage() const { return text(QStringLiteral("trafficUsage")); }
    QString tun() const { return text(QStringLiteral("tun")); }
    QString tunDesc() const { return text(QStringLiteral("tunDesc")); }
    QString undo() const { return text(QStringLiteral("undo")); }
    QString unifiedDelay() const { return text(QStringLiteral("unifiedDelay")); }
    QString unifiedDelayDesc() const { return text(QStringLiteral("unifiedDelayDesc")); }
    QString unknownNetworkError() const { return text(QStringLiteral("unknownNetworkError")); }
    QString unnamed() const { return text(QStringLiteral("unnamed")); }
    QString update() const { return text(QStringLiteral("update")); }
    QString upload() const { return text(QStringLiteral("upload")); }
    QString url() const { return text(QStringLiteral("url")); }
    QString useHosts() const { return text(QStringLiteral("useHosts")); }
    QString useSystemHosts() const { return text(QStringLiteral("useSystemHosts")); }
    QString value() const { return text(QStringLiteral("value")); }
    QString vpnEnableDesc() const { return text(QStringLiteral("vpnEnableDesc")); }
    QString webDAVConfiguration() const { return text(QStringLiteral("webDAVConfiguration")); }
    // clang-format on
    // END generated accessors
};

// The instance for code outside the view tree (tray, controller, validators, date texts).
inline AppLocalizations& appLocalizations() {
    return AppLocalizations::instance();
}

} // namespace varnel
