#pragma once
// Error types shared by every layer.

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace varnel {

// The catalogue keys of a failure raised as a layer's own type, which its callers catch by that type
// and whose what() keeps the layer's English words for the log. Mixed in beside the type's
// std::exception base, it makes the failure shown as a UserError by key is: the keys' sentences in
// the interface language, one after the other, followed by the data that came with it (a panel's
// own words, shown as they are). No key leaves the failure's words to be shown as any others.
class KeyedFailure {
public:
    const QStringList& keys() const { return m_keys; }
    const QString& detail() const { return m_detail; }

protected:
    KeyedFailure() = default;
    explicit KeyedFailure(const QString& key, QString detail = {})
        : m_keys(key.isEmpty() ? QStringList() : QStringList{key}), m_detail(std::move(detail)) {}
    KeyedFailure(QStringList keys, QString detail) : m_keys(std::move(keys)), m_detail(std::move(detail)) {}
    ~KeyedFailure() = default;

private:
    QStringList m_keys;
    QString m_detail;
};

// A text that does not have the expected form (a version part that is not a number, a link without
// importable content, ...). One raised with a catalogue key as well (a damaged backup archive) is
// told by that key; its text stays English for the log.
class FormatError : public std::runtime_error, public KeyedFailure {
public:
    using std::runtime_error::runtime_error;
    FormatError(const char* text, const char* key)
        : std::runtime_error(text), KeyedFailure(QString::fromLatin1(key)) {}
};

// A failure the user is told about in the interface language. Either its sentence is a catalogue key,
// looked up where the failure is shown (so a layer without the catalogue can raise it), followed by
// the data that came with it (a path, the core's own words, shown as they are); or it is a text
// already in the interface language, made where it was raised. what() is for the log: the key and
// the data, or the text.
class UserError : public std::runtime_error {
public:
    static UserError byKey(const QString& key, const QString& detail = {}) {
        return UserError(key, detail, {});
    }
    static UserError shown(const QString& text) { return UserError({}, {}, text); }

    const QString& key() const { return m_key; }
    const QString& detail() const { return m_detail; }
    const QString& text() const { return m_text; }

private:
    UserError(QString key, QString detail, QString text)
        : std::runtime_error((key.isEmpty()      ? text
                              : detail.isEmpty() ? key
                                                 : key + QStringLiteral(": ") + detail)
                                 .toStdString())
        , m_key(std::move(key))
        , m_detail(std::move(detail))
        , m_text(std::move(text)) {}

    QString m_key;
    QString m_detail;
    QString m_text;
};

} // namespace varnel
