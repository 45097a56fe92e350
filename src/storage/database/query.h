#pragma once
// A query of the accessors: read it once (`get`), watch it (`watch`: a new result after every
// committed write to a table it reads), or run it synchronously on a connection a background task
// owns (`runOn`, for example over a restored file).

#include <QSet>
#include <QString>

#include <functional>

#include "storage/database/database_core.h"

namespace varnel::db {

template <typename T> class Query {
public:
    using Fn = std::function<T(SqlConnection&)>;

    Query(DatabaseCore* core, QSet<QString> tables, Fn fn)
        : m_core(core), m_tables(std::move(tables)), m_fn(std::move(fn)) {}

    QCoro::Task<T> get() const { return m_core->read<T>(m_fn); }
    WatchedPtr<T> watch() const { return m_core->watch<T>(m_tables, m_fn); }
    T runOn(SqlConnection& conn) const { return m_fn(conn); }

    const QSet<QString>& tables() const { return m_tables; }

private:
    DatabaseCore* m_core;
    QSet<QString> m_tables;
    Fn m_fn;
};

} // namespace varnel::db
