#include "l10n/message_table.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QtDebug>

#include <nlohmann/json.hpp>

#include <map>

namespace varnel::l10n {

QString Message::placeholder(ArgumentKind kind) {
    return kind == ArgumentKind::count ? QStringLiteral("{count}") : QStringLiteral("{label}");
}

QString Message::format(const QString& label) const {
    if (kind == ArgumentKind::none) {
        return text;
    }
    // QString::replace does not rescan inserted text, so braces inside the label stay as they are.
    return QString(forms.value(PluralCategory::other)).replace(placeholder(kind), label);
}

QString Message::format(qint64 count, QStringView pluralLocale) const {
    if (kind == ArgumentKind::none) {
        return text;
    }
    PluralCategory category = count == 1 ? PluralCategory::one : pluralCategory(pluralLocale, count);
    auto it = forms.constFind(category);
    if (it == forms.constEnd()) {
        it = forms.constFind(PluralCategory::other);
    }
    return QString(*it).replace(placeholder(kind), QString::number(count));
}

std::unique_ptr<MessageTable> MessageTable::fromJson(const QString& name, const QByteArray& json,
                                                     QString* error) {
    auto fail = [&](const QString& why) -> std::unique_ptr<MessageTable> {
        if (error) {
            *error = why;
        }
        return nullptr;
    };
    nlohmann::ordered_json doc;
    try {
        doc = nlohmann::ordered_json::parse(json.begin(), json.end());
    } catch (const std::exception& e) {
        return fail(QStringLiteral("not JSON: %1").arg(QString::fromUtf8(e.what())));
    }
    if (!doc.is_object()) {
        return fail(QStringLiteral("not a JSON object"));
    }
    auto table = std::make_unique<MessageTable>();
    table->m_name = name;
    for (const auto& [rawKey, value] : doc.items()) {
        const QString key = QString::fromStdString(rawKey);
        Message message;
        if (value.is_string()) {
            message.text = QString::fromStdString(value.get<std::string>());
        } else if (value.is_object()) {
            const auto arg = value.value("arg", std::string());
            if (arg == "count") {
                message.kind = ArgumentKind::count;
            } else if (arg == "label") {
                message.kind = ArgumentKind::label;
            } else {
                return fail(QStringLiteral("%1: unknown argument kind").arg(key));
            }
            for (const auto& [field, form] : value.items()) {
                if (field == "arg") {
                    continue;
                }
                PluralCategory category;
                if (!form.is_string() || !pluralCategoryFromName(QString::fromStdString(field), category)) {
                    return fail(QStringLiteral("%1: bad form %2").arg(key, QString::fromStdString(field)));
                }
                message.forms.insert(category, QString::fromStdString(form.get<std::string>()));
            }
            if (!message.forms.contains(PluralCategory::other)) {
                return fail(QStringLiteral("%1: no other form").arg(key));
            }
        } else {
            return fail(QStringLiteral("%1: neither a text nor a message").arg(key));
        }
        if (table->m_messages.contains(key)) {
            return fail(QStringLiteral("%1: key twice").arg(key));
        }
        table->m_keys.append(key);
        table->m_messages.insert(key, std::move(message));
    }
    return table;
}

const Message* MessageTable::find(const QString& key) const {
    auto it = m_messages.constFind(key);
    return it == m_messages.constEnd() ? nullptr : &*it;
}

const QStringList& tableNames() {
    static const QStringList names = {QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("ru"),
                                      QStringLiteral("zh_CN")};
    return names;
}

namespace {

struct Registry {
    QMutex mutex;
    std::map<QString, std::unique_ptr<MessageTable>> tables;
    std::map<QString, int> builds;
};

Registry& registry() {
    static Registry r;
    return r;
}

} // namespace

const MessageTable* builtInTable(const QString& tableName) {
    if (!tableNames().contains(tableName)) {
        return nullptr;
    }
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    auto it = r.tables.find(tableName);
    if (it != r.tables.end()) {
        return it->second.get();
    }
    ++r.builds[tableName];
    QFile file(QStringLiteral(":/varnel/l10n/%1.json").arg(tableName));
    QString error;
    std::unique_ptr<MessageTable> table;
    if (file.open(QIODevice::ReadOnly)) {
        table = MessageTable::fromJson(tableName, file.readAll(), &error);
    } else {
        error = file.errorString();
    }
    if (!table) {
        // The files are checked by the tests; should one still be unreadable, an empty table lets
        // every text fall back to English (or to its key) instead of failing the screens.
        qCritical().noquote() << "message catalogue" << tableName << "unreadable:" << error;
        table = MessageTable::fromJson(tableName, "{}", nullptr);
    }
    const MessageTable* out = table.get();
    r.tables.emplace(tableName, std::move(table));
    return out;
}

int tableBuildCount(const QString& tableName) {
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    auto it = r.builds.find(tableName);
    return it == r.builds.end() ? 0 : it->second;
}

} // namespace varnel::l10n
