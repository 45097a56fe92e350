#include "storage/prefs/key_value_store.h"

#include "common/file.h"
#include "common/json_depth.h"
#include "common/regular_file.h"

#include <QFile>

namespace varnel {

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
    Json next = m_data;
    next[key.toStdString()] = std::move(value);
    persist(next);
    m_data = std::move(next);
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
    Json next = m_data;
    next.erase(key.toStdString());
    persist(next);
    m_data = std::move(next);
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
        persist(next);
        m_data = std::move(next);
    }
    return removed;
}

void KeyValueStore::persist(const Json& data) const {
    const std::string text = data.dump();
    // The settings name the WebDAV account and hold the protected secrets: the owner's alone. Every
    // byte is on disk before the file is replaced, or the old file stays and FileError is thrown.
    safeWriteAsBytes(m_path, QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())));
}

} // namespace varnel
