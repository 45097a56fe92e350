#pragma once
// One language's message table, read from its embedded catalogue file the first time that language
// is asked for and kept, unchanged, until the process ends.

#include "l10n/plural_rules.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

namespace varnel::l10n {

enum class ArgumentKind { none, count, label };

// A plain text, or a text built from one argument (a count or a label) with one form per plural
// category; a message that does not vary with its argument has only the `other` form.
struct Message {
    ArgumentKind kind = ArgumentKind::none;
    QString text;                        // the plain text
    QMap<PluralCategory, QString> forms; // argument messages; `other` is always present

    // The text for a label ({label} replaced).
    QString format(const QString& label) const;
    // The text for a count: exactly 1 takes the `one` form when there is one, any other count the
    // form of its category under `pluralLocale`'s rule; a missing form falls back to `other`.
    QString format(qint64 count, QStringView pluralLocale) const;
    // Placeholder of the argument kind ("{count}" or "{label}").
    static QString placeholder(ArgumentKind kind);
};

class MessageTable {
public:
    // Parses a catalogue file; a malformed file or entry gives none and an explanation in `error`.
    static std::unique_ptr<MessageTable> fromJson(const QString& name, const QByteArray& json,
                                                  QString* error);

    QString name() const { return m_name; }
    const Message* find(const QString& key) const;
    const QStringList& keys() const { return m_keys; } // in file order
    int size() const { return int(m_keys.size()); }

private:
    QString m_name;
    QStringList m_keys;
    QHash<QString, Message> m_messages;
};

// Names of the built-in tables: "en", "ja", "ru", "zh_CN". No table is named "zh".
const QStringList& tableNames();

// The built-in table of that exact name, built on first use (thread-safe); none for another name.
const MessageTable* builtInTable(const QString& tableName);

// How many times a built-in table has been read from its file (once at most; for tests).
int tableBuildCount(const QString& tableName);

} // namespace varnel::l10n
