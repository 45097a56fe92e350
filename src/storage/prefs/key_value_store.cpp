#include "storage/prefs/key_value_store.h"

#include "common/file.h"
#include "common/json_depth.h"
#include "common/ordered_file_writer.h"
#include "common/print.h"
#include "common/regular_file.h"

#include <QFile>

#include <algorithm>

namespace varnel {

namespace {
QString writeFailureText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
} // namespace

KeyValueStore::KeyValueStore(QString path, Json data)
    : m_path(std::move(path)), m_data(std::move(data)), m_context(std::make_unique<QObject>()) {}

std::unique_ptr<KeyValueStore> KeyValueStore::open(const QString& path) {
    // A named pipe, a folder or a device holds no settings (and a pipe would hold the start-up for
    // ever), nor does a file past what the client writes or one nested deeper than any of its texts:
    // each is kept aside for the user, who is told, and the store starts empty in its place.
    const RegularFileRead file = readJsonOrSetAside(path, QStringLiteral("settings"), kMaxFileBytes);
    if (file.kind == RegularFileRead::Kind::missing) {
        return std::unique_ptr<KeyValueStore>(new KeyValueStore(path, Json::object()));
    }
    if (file.kind != RegularFileRead::Kind::read) {
        return nullptr;
    }
    const QByteArray& bytes = file.bytes;
    if (bytes.trimmed().isEmpty()) {
        return std::unique_ptr<KeyValueStore>(new KeyValueStore(path, Json::object()));
    }
    // The parse builds tens of bytes for every value, and an object's keys cost it time in their
    // square: a file of the store's size could hold millions of empty lists, or one object of a
    // million keys, and hold the launch for minutes. No store of ours comes near either bound.
    if (jsonTextExcess(std::string_view(bytes.constData(), std::size_t(bytes.size())), kMaxValues) !=
        JsonTextExcess::none) {
        if (!setAside(path, QStringLiteral("settings"), AsideReason::tooLarge).isEmpty()) {
            return std::unique_ptr<KeyValueStore>(new KeyValueStore(path, Json::object()));
        }
        return nullptr;
    }
    Json data = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (data.is_discarded() || !data.is_object()) {
        return nullptr;
    }
    return std::unique_ptr<KeyValueStore>(new KeyValueStore(path, std::move(data)));
}

bool KeyValueStore::contains(const QString& key) const {
    return m_data.contains(key.toStdString());
}

QStringList KeyValueStore::keys() const {
    QStringList out;
    for (auto it = m_data.begin(); it != m_data.end(); ++it) {
        out.append(QString::fromStdString(it.key()));
    }
    return out;
}

std::optional<QString> KeyValueStore::getString(const QString& key) const {
    auto it = m_data.find(key.toStdString());
    if (it == m_data.end() || !it->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(it->get<std::string>());
}

std::optional<qint64> KeyValueStore::getInt(const QString& key) const {
    auto it = m_data.find(key.toStdString());
    if (it == m_data.end() || !it->is_number_integer()) {
        return std::nullopt;
    }
    return it->get<qint64>();
}

std::optional<bool> KeyValueStore::getBool(const QString& key) const {
    auto it = m_data.find(key.toStdString());
    if (it == m_data.end() || !it->is_boolean()) {
        return std::nullopt;
    }
    return it->get<bool>();
}

void KeyValueStore::set(const QString& key, Json value) {
    m_data[key.toStdString()] = std::move(value);
    persist();
}

void KeyValueStore::setString(const QString& key, const QString& value) {
    set(key, Json(value.toStdString()));
}
void KeyValueStore::setInt(const QString& key, qint64 value) {
    set(key, Json(value));
}
void KeyValueStore::setBool(const QString& key, bool value) {
    set(key, Json(value));
}

bool KeyValueStore::remove(const QString& key) {
    if (!contains(key)) {
        return false;
    }
    m_data.erase(key.toStdString());
    persist();
    return true;
}

int KeyValueStore::removeWhere(const std::function<bool(const QString&)>& pred) {
    Json next = Json::object();
    int removed = 0;
    for (auto it = m_data.begin(); it != m_data.end(); ++it) {
        if (pred(QString::fromStdString(it.key()))) {
            ++removed;
        } else {
            next[it.key()] = it.value();
        }
    }
    if (removed > 0) {
        m_data = std::move(next);
        persist();
    }
    return removed;
}

void KeyValueStore::persist() {
    const quint64 generation = ++m_asked;
    const std::string text = m_data.dump();
    // The settings name the WebDAV account and hold the protected secrets: the owner's alone. Every
    // byte is on disk before the file is replaced, or the old file stays.
    auto commit = [path = m_path, bytes = QByteArray(text.data(), static_cast<qsizetype>(text.size()))] {
        safeWriteAsBytes(path, bytes);
    };
    fileWriter().enqueue(m_path, std::move(commit), m_context.get(),
                         [this, generation](std::exception_ptr error) { ended(generation, error); });
}

void KeyValueStore::ended(quint64 generation, std::exception_ptr error) {
    // The outcomes come in the order of the writes (a replaced write's with the one that ran).
    m_ended = std::max(m_ended, generation);
    if (error) {
        m_failure = error;
    } else {
        m_onDisk = std::max(m_onDisk, generation);
        m_failure = nullptr;
        m_failureTold = false;
    }
    std::vector<Waiter> answered;
    const auto split =
        std::stable_partition(m_waiters.begin(), m_waiters.end(),
                              [generation](const Waiter& w) { return w.generation > generation; });
    std::move(split, m_waiters.end(), std::back_inserter(answered));
    m_waiters.erase(split, m_waiters.end());
    if (error) {
        if (!answered.empty()) {
            // Its awaiters tell it.
            m_failureTold = true;
        } else if (generation == m_asked && !m_failureTold) {
            // Nobody awaits it, and no later write will carry the change: it is told here, once until a
            // write finds room again (on a full disk the account's own entries are written every few
            // seconds after a sign-in, and each failure was told anew).
            m_failureTold = true;
            if (m_unawaitedFailure) {
                m_unawaitedFailure(error);
            } else {
                commonPrint().log(QStringLiteral("settings not written: ") + writeFailureText(error),
                                  LogLevel::warning);
            }
        }
    }
    // Last: an awaiter resumes here and may change the store again.
    for (Waiter& waiter : answered) {
        if (error) {
            waiter.outcome.completeError(error);
        } else {
            waiter.outcome.complete(true);
        }
    }
}

QCoro::Task<void> KeyValueStore::written() {
    if (m_onDisk >= m_asked) {
        co_return;
    }
    if (m_ended >= m_asked && m_failure) {
        // The write of what memory holds has ended, and failed; none follows yet.
        std::rethrow_exception(m_failure);
    }
    Completer<bool> outcome;
    m_waiters.push_back({m_asked, outcome});
    co_await outcome.future();
}

void KeyValueStore::setUnawaitedFailureHandler(std::function<void(const std::exception_ptr&)> handler) {
    m_unawaitedFailure = std::move(handler);
}

} // namespace varnel
