#include "storage/prefs/preferences.h"

#include "common/app_path.h"
#include "common/json_depth.h"
#include "common/print.h"
#include "common/regular_file.h"
#include "common/user_notices.h"
#include "common/worker.h"

namespace varnel {

namespace {

const QString kConfigKey = QStringLiteral("config");
const QString kVersionKey = QStringLiteral("version");
const QString kKestrixConfigKey = QStringLiteral("kestrix_config");

QString davKey() {
    return QString::fromLatin1(kDavPasswordSecretKey);
}

Json* davSection(Json& document) {
    if (!document.is_object()) {
        return nullptr;
    }
    auto it = document.find("davProps");
    return it != document.end() && it->is_object() ? &*it : nullptr;
}

bool holdsTextNestedTooDeeply(const KeyValueStore& store) {
    for (const QString& key : {kConfigKey, kKestrixConfigKey}) {
        if (const std::optional<QString> text = store.getString(key);
            text && jsonTextNestsDeeperThan(text->toStdString())) {
            return true;
        }
    }
    return false;
}

} // namespace

Preferences::Preferences() : Preferences(appPath().sharedPreferencesPath(), nullptr) {}

Preferences::Preferences(QString path, std::shared_ptr<DataProtection> protection)
    : m_path(std::move(path)), m_protection(std::move(protection)) {}

void Preferences::ensureOpen() {
    if (m_opened) {
        return;
    }
    m_opened = true;
    if (!m_protection) {
        m_protection = createPlatformDataProtection();
    }
    m_store = KeyValueStore::open(m_path);
    // The settings document and the old core patch are JSON texts inside the store: one nested deeper
    // than any document of ours would end the process at its first copy. The whole file is kept aside
    // for the user then, as one nested too deeply itself is, and the store starts empty.
    if (m_store && holdsTextNestedTooDeeply(*m_store)) {
        m_store.reset();
        if (!setAside(m_path, QStringLiteral("settings"), AsideReason::nestedTooDeeply).isEmpty()) {
            m_store = KeyValueStore::open(m_path);
        }
    }
    if (m_store) {
        m_store->setUnawaitedFailureHandler(m_unawaitedFailure);
    }
    m_secrets = std::make_unique<ProtectedSecretStore>(m_store.get(), m_protection);
}

bool Preferences::isInit() {
    ensureOpen();
    return m_store != nullptr;
}

KeyValueStore* Preferences::store() {
    ensureOpen();
    return m_store.get();
}

SecretStore& Preferences::secrets() {
    ensureOpen();
    return *m_secrets;
}

int Preferences::getVersion() {
    if (!store()) {
        return 0;
    }
    return static_cast<int>(m_store->getInt(kVersionKey).value_or(0));
}

void Preferences::setVersion() {
    if (!store() || m_store->getInt(kVersionKey).value_or(0) > kCurrentVersion) {
        return;
    }
    m_store->setInt(kVersionKey, kCurrentVersion);
}

std::optional<Json> Preferences::readJsonEntry(const QString& key) {
    if (!store()) {
        return std::nullopt;
    }
    auto text = m_store->getString(key);
    if (!text) {
        return std::nullopt;
    }
    const std::string utf8 = text->toStdString();
    Json value = Json::parse(utf8, nullptr, false);
    if (value.is_discarded() || !value.is_object()) {
        return std::nullopt;
    }
    return value;
}

std::optional<Json> Preferences::getConfigMap() {
    auto document = readJsonEntry(kConfigKey);
    if (!document) {
        return std::nullopt;
    }
    if (Json* dav = davSection(*document)) {
        auto it = dav->find("password");
        if (it != dav->end()) {
            // An older version kept the password in clear text: protect it and take the clear text
            // off the disk now rather than at the next save. Should protection fail, the document
            // stays as it is and keeps working.
            try {
                if (it->is_string() && !it->get<std::string>().empty()) {
                    m_secrets->put(davKey(), QString::fromStdString(it->get<std::string>()));
                }
                Json rewritten = *document;
                (*davSection(rewritten)).erase("password");
                m_store->setString(kConfigKey, QString::fromStdString(rewritten.dump()));
                dav->erase("password");
            } catch (const std::exception& e) {
                commonPrint().log(QStringLiteral("WebDAV password not moved to the protected store: ") +
                                      QString::fromUtf8(e.what()),
                                  LogLevel::warning);
                return document;
            }
        }
        if (auto password = m_secrets->get(davKey())) {
            (*dav)["password"] = password->toStdString();
        }
    }
    return document;
}

bool Preferences::saveConfig(const Config& config) {
    if (!store()) {
        return false;
    }
    try {
        storeDavPassword(config.davProps, *m_secrets);
    } catch (const SecretProtectionError& e) {
        // The settings are still saved; only the password could not be kept (it is never written
        // in the clear instead). It serves this run, and the user knows to enter it again.
        commonPrint().log(QStringLiteral("WebDAV password not saved; it holds for this run: ") +
                              QString::fromUtf8(e.what()),
                          LogLevel::warning);
        m_secrets->holdForThisRun(davKey(), config.davProps->password);
        tellUser({QStringLiteral("secretDavPasswordNotKept"), {}, NoticeStay::untilClosed});
    }
    Json document = config.toJson();
    if (Json* dav = davSection(document)) {
        dav->erase("password");
    }
    m_store->setString(kConfigKey, QString::fromStdString(document.dump()));
    return true;
}

QCoro::Task<void> Preferences::written() {
    if (KeyValueStore* kv = store()) {
        co_await kv->written();
    }
}

QCoro::Task<void> Preferences::prepareSecrets() {
    // The protection the secrets use: the platform's unless one was given.
    ensureOpen();
    auto prepare = [protection = m_protection] {
        try {
            protection->prepare();
        } catch (const std::exception& e) {
            // Protection tries again where it is first used, but nothing entered from now on may be
            // taken for kept: the user hears it before they sign in or enter a password.
            commonPrint().log(QStringLiteral("the secret key is not ready: ") + QString::fromUtf8(e.what()),
                              LogLevel::warning);
            tellUser({QStringLiteral("secretKeyUnavailable"), {}, NoticeStay::untilClosed});
        }
        return true;
    };
    co_await runOnDiskWorker(std::move(prepare));
}

void Preferences::setUnawaitedFailureHandler(std::function<void(const std::exception_ptr&)> handler) {
    m_unawaitedFailure = std::move(handler);
    if (m_opened && m_store) {
        m_store->setUnawaitedFailureHandler(m_unawaitedFailure);
    }
}

std::optional<Json> Preferences::getKestrixConfigMap() {
    return readJsonEntry(kKestrixConfigKey);
}

void Preferences::clearKestrixConfig() {
    try {
        if (store()) {
            m_store->remove(kKestrixConfigKey);
        }
    } catch (const std::exception&) {
        // Failures are ignored: the entry is read again at the next version-0 migration only.
    }
}

void Preferences::adoptRestoredSettings(Json& document) {
    Json* dav = davSection(document);
    if (!dav) {
        return;
    }
    auto it = dav->find("password");
    if (it != dav->end() && it->is_string() && !it->get<std::string>().empty()) {
        // The archive's own password for its own account. It reaches the protected store when these
        // settings are applied and saved; not before, so a restore of profiles only never replaces
        // the password of the account in use.
        return;
    }
    // The account the stored settings hold now.
    std::optional<Json> current = readJsonEntry(kConfigKey);
    const Json* currentDav = current ? davSection(*current) : nullptr;
    auto same = [&](const char* key) {
        auto a = dav->find(key);
        auto b = currentDav->find(key);
        return a != dav->end() && b != currentDav->end() && a->is_string() && *a == *b;
    };
    std::optional<QString> password;
    if (currentDav && same("uri") && same("user")) {
        password = m_secrets->get(davKey());
    }
    (*dav)["password"] = password.value_or(QString()).toStdString();
}

Preferences& preferences() {
    static Preferences instance;
    return instance;
}

void blankDavPassword(Json& document) {
    if (Json* dav = davSection(document)) {
        (*dav)["password"] = "";
    }
}

} // namespace varnel
