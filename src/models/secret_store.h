#pragma once
// Where secrets live instead of the settings document: the WebDAV password, sign-in tokens,
// remembered passwords. The real store protects the values for the current user; this interface is
// what the records and the settings loading need of it.

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

namespace varnel {

class SecretStore {
public:
    virtual ~SecretStore() = default;
    virtual std::optional<QString> get(const QString& key) const = 0;
    virtual void put(const QString& key, const QString& value) = 0;
    virtual void remove(const QString& key) = 0;
    // For a value put could not keep (there is no key to protect it with): get answers it for the
    // rest of this run, until it is removed or a put keeps another, and none of it reaches the disk.
    // What was stored under the key before is removed, so that no earlier value outlives it.
    virtual void holdForThisRun(const QString& key, const QString& value) = 0;
    // Whether get answers a value held for this run only.
    virtual bool heldForThisRun(const QString& key) const = 0;
    // Whether a value is stored under the key that get cannot recover: damaged, or protected with a
    // key this run does not have. Never for a value held for this run.
    virtual bool unreadable(const QString& key) const = 0;
};

// Holds the values in memory only; for tests and for runs without a protected store.
class InMemorySecretStore : public SecretStore {
public:
    std::optional<QString> get(const QString& key) const override;
    void put(const QString& key, const QString& value) override;
    void remove(const QString& key) override;
    void holdForThisRun(const QString& key, const QString& value) override;
    bool heldForThisRun(const QString& key) const override;
    // Every value it holds reads.
    bool unreadable(const QString&) const override { return false; }

private:
    QHash<QString, QString> m_values;
    QSet<QString> m_held;
};

} // namespace varnel
