#pragma once
// A bounded list that drops its oldest items (in constant time: a full list of thousands of log
// lines takes a new one without moving the others). Copies made by copyWith (and plain C++ copies)
// share the item storage, so a state container can be handed a new value for every added item without the
// items being copied; equality is identity: a copyWith is a new value, a C++ copy is the same one.

#include <QList>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "common/iterable.h"

namespace varnel {

template <typename T> class FixedList {
public:
    // maxLength 0 means no limit.
    explicit FixedList(int maxLength = 0, std::vector<T> items = {})
        : m_maxLength(maxLength)
        , m_items(std::make_shared<std::deque<T>>(std::make_move_iterator(items.begin()),
                                                  std::make_move_iterator(items.end())))
        , m_identity(nextIdentity()) {
        truncate(*m_items, m_maxLength);
    }

    int maxLength() const { return m_maxLength; }
    int length() const { return static_cast<int>(m_items->size()); }
    bool isEmpty() const { return m_items->empty(); }

    void add(T item) {
        m_items->push_back(std::move(item));
        truncate(*m_items, m_maxLength);
    }

    void clear() { m_items->clear(); }

    // A new value over the same items.
    FixedList copyWith() const {
        FixedList out(*this);
        out.m_identity = nextIdentity();
        return out;
    }

    // A snapshot of the items in order.
    QList<T> list() const { return QList<T>(m_items->begin(), m_items->end()); }

    const T& operator[](int index) const { return (*m_items)[static_cast<std::size_t>(index)]; }

    bool operator==(const FixedList& other) const { return m_identity == other.m_identity; }

private:
    static std::uint64_t nextIdentity() {
        static std::uint64_t counter = 0;
        return ++counter;
    }

    int m_maxLength;
    std::shared_ptr<std::deque<T>> m_items;
    std::uint64_t m_identity;
};

} // namespace varnel
