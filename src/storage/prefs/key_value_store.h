#pragma once
// The key-value store "shared_preferences.json": one JSON object of texts, integers and booleans,
// held in memory and written back whole after every change. The file is replaced atomically
// (written completely under a temporary name, then renamed), so neither a crash nor a full disk
// leaves half a file behind.
// UI thread only.

#include <QString>
#include <QStringList>

#include <cstddef>

#include <functional>
#include <memory>
#include <optional>

#include "models/json.h"

namespace varnel {

class KeyValueStore {
public:
    // Opens the store at path: a missing or empty file is an empty store; a file that cannot be read
    // or is not a JSON object gives none (the store is then unavailable, and the file is left as is).
    // Anything but a regular file there, a file past kMaxFileBytes or kMaxValues and one nested deeper
    // than kMaxJsonDepth are moved aside (setAside: path + ".not-a-file", ".too-large", ".too-deep"),
    // the user is told, and the store is empty.
    static std::unique_ptr<KeyValueStore> open(const QString& path);

    // The largest store read. Its largest entry is the settings document, kept as a text: an older
    // version's carried every rule, profile and script of the user in it, and a backup's settings of up
    // to 16 MiB are restored into it. Stored as a JSON text its quotes and backslashes are escaped,
    // which at most doubles it; the account's entries and the secrets beside it are a few hundred KB.
    // 64 MiB holds all of that with room to spare, and reads in well under a second.
    static constexpr qint64 kMaxFileBytes = 64LL * 1024 * 1024;
    // The most values (at any depth) read: the store is one object of texts, integers and booleans,
    // one for each of its keys, which number in the hundreds.
    static constexpr std::size_t kMaxValues = 400000;

    QString path() const { return m_path; }

    bool contains(const QString& key) const;
    QStringList keys() const;
    // Values of another kind read as none.
    std::optional<QString> getString(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;

    // Every write persists at once; a failure to write throws FileError and leaves the store as it
    // was before the call.
    void setString(const QString& key, const QString& value);
    void setInt(const QString& key, qint64 value);
    void setBool(const QString& key, bool value);
    // Answers whether the key was there.
    bool remove(const QString& key);
    // Removes every key the predicate selects in one write; answers how many.
    int removeWhere(const std::function<bool(const QString&)>& pred);

private:
    KeyValueStore(QString path, Json data) : m_path(std::move(path)), m_data(std::move(data)) {}
    void set(const QString& key, Json value);
    void persist(const Json& data) const;

    QString m_path;
    Json m_data;
};

} // namespace varnel
