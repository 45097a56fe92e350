#pragma once
// The key-value store "shared_preferences.json": one JSON object of texts, integers and booleans,
// held in memory and written back whole after every change. The file is replaced atomically
// (written completely under a temporary name, synced, then renamed), so neither a crash nor a full
// disk leaves half a file behind. The writes run on the file writer (common/ordered_file_writer.h),
// never on the caller's thread: a change is in memory at once, and its write follows in the order of
// the changes, a later one taking the place of one not begun yet.
// UI thread only.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <exception>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/future.h"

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

    // Every change is in memory at once and its write queued. A write that fails (a full disk) leaves
    // the file as it was and the change in memory, in force: the next write, of any change, writes the
    // whole document with it. Whoever needs the file to hold it awaits written().
    void setString(const QString& key, const QString& value);
    void setInt(const QString& key, qint64 value);
    void setBool(const QString& key, bool value);
    // Answers whether the key was there.
    bool remove(const QString& key);
    // Removes every key the predicate selects in one write; answers how many.
    int removeWhere(const std::function<bool(const QString&)>& pred);

    // Ends once the file holds what the store holds now; raises the FileError of the write that was
    // to put it there when that write failed (that failure is then the awaiter's to tell).
    QCoro::Task<void> written();
    // Told (with the FileError) of a failed write that nobody awaits and no later write follows:
    // a change that is in force but not on disk. Without one, such a failure is logged. Once until a
    // write ends well again: a failure told (or awaited) since then says nothing new.
    void setUnawaitedFailureHandler(std::function<void(const std::exception_ptr&)> handler);

private:
    KeyValueStore(QString path, Json data);
    void set(const QString& key, Json value);
    // Queues the write of the whole document as it is now.
    void persist();
    void ended(quint64 generation, std::exception_ptr error);

    struct Waiter {
        quint64 generation;
        Completer<bool> outcome;
    };

    QString m_path;
    Json m_data;
    quint64 m_asked = 0;          // the changes made: the generation memory holds
    quint64 m_ended = 0;          // the latest generation whose write has ended
    quint64 m_onDisk = 0;         // the latest generation the file holds
    std::exception_ptr m_failure; // of the write of generation m_ended, when it failed
    bool m_failureTold = false;   // a failure was told since the last write that ended well
    std::vector<Waiter> m_waiters;
    std::function<void(const std::exception_ptr&)> m_unawaitedFailure;
    // The context of the writes' outcomes: none arrives once the store is gone.
    std::unique_ptr<QObject> m_context;
};

} // namespace varnel
