#pragma once
// A bounded list that drops its oldest items. Every copy is a value of its own: adding to one copy or
// clearing it never changes another, so a listener's previous list stays what it was. Copies still
// share their item storage: the storage only ever grows at its end, and each copy sees its own window
// [begin, end) of it. A copy whose window ends where the storage ends adds in place (no other window
// changes); any other copy first takes its own storage with just its window's items. Dropping the
// oldest item moves the window, and the storage is rebuilt once the dropped items outnumber the kept
// ones, so an add costs O(1) amortised whatever the length.
//
// Equality is identity: a copyWith is a new value, a plain C++ copy compares equal until either
// changes. Like the state containers holding them, lists are used on the UI thread only.
//
// Large items (a connection record is over half a kilobyte) are held through a pointer each, made
// when the item comes in: a rebuild then copies pointers, not records, and the storage stays small
// enough for the allocator to reuse. Held by value, the request list (500 records, hundreds more
// a second) made half a megabyte of storage afresh about once a second, and the UI thread paid a page
// fault for every 4 KB of it and a cache miss for every text of the records it copied.

#include <QList>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

namespace varnel {

template <typename T> class FixedList {
    static constexpr bool kIndirect = sizeof(T) > 128;
    using Slot = std::conditional_t<kIndirect, std::shared_ptr<const T>, T>;
    static const T& item(const Slot& slot) {
        if constexpr (kIndirect) {
            return *slot;
        } else {
            return slot;
        }
    }
    template <typename Item> static Slot slot(Item&& value) {
        if constexpr (kIndirect) {
            return std::make_shared<const T>(std::forward<Item>(value));
        } else {
            return Slot(std::forward<Item>(value));
        }
    }
    template <typename It> static void append(std::vector<Slot>& to, It first, It last) {
        if constexpr (kIndirect) {
            to.reserve(to.size() + static_cast<std::size_t>(std::distance(first, last)));
            for (; first != last; ++first) {
                to.push_back(slot(*first));
            }
        } else {
            to.insert(to.end(), first, last);
        }
    }

public:
    // maxLength 0 means no limit.
    explicit FixedList(int maxLength = 0, std::vector<T> items = {})
        : m_maxLength(maxLength), m_items(std::make_shared<std::vector<Slot>>()), m_identity(nextIdentity()) {
        append(*m_items, std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
        m_end = m_items->size();
        if (m_maxLength > 0 && length() > m_maxLength) {
            m_begin = m_end - static_cast<std::size_t>(m_maxLength);
        }
    }

    int maxLength() const { return m_maxLength; }
    int length() const { return static_cast<int>(m_end - m_begin); }
    bool isEmpty() const { return m_end == m_begin; }

    void add(T item) {
        const bool atTip = m_items->size() == m_end;
        const std::size_t dropped = m_begin;
        if (!atTip || (m_items.use_count() > 1 && dropped > m_end - m_begin)) {
            own();
        } else if (m_items.use_count() == 1 && dropped > 0 && dropped >= m_end - m_begin) {
            // Sole owner: drop the dead front in place.
            m_items->erase(m_items->begin(), m_items->begin() + static_cast<std::ptrdiff_t>(dropped));
            m_begin = 0;
            m_end -= dropped;
        }
        m_items->push_back(slot(std::move(item)));
        ++m_end;
        if (m_maxLength > 0 && length() > m_maxLength) {
            ++m_begin;
        }
        m_identity = nextIdentity();
    }

    // The items in order, leaving the list as adding them one by one would, but with the storage
    // rebuilt at most once (and then with room for as many adds again): of a run longer than the
    // bound only the newest are copied. The storage a rebuild lets go of is freed with the last copy
    // that shares it.
    void addAll(std::span<const T> items) { addRun(items); }
    // The same, moving the items in (the caller's are left moved-from): records made on another
    // thread are then not touched here, which copying them was (a cache miss for each of their texts).
    void takeAll(std::span<T> items) { addRun(items); }

    void clear() {
        m_items = std::make_shared<std::vector<Slot>>();
        m_begin = m_end = 0;
        m_identity = nextIdentity();
    }

    // The same items as a new value.
    FixedList copyWith() const {
        FixedList out(*this);
        out.m_identity = nextIdentity();
        return out;
    }

    // A snapshot of the items in order.
    QList<T> list() const {
        if constexpr (kIndirect) {
            QList<T> out;
            out.reserve(length());
            for (std::size_t i = m_begin; i < m_end; ++i) {
                out.append(item((*m_items)[i]));
            }
            return out;
        } else {
            return QList<T>(m_items->begin() + static_cast<std::ptrdiff_t>(m_begin),
                            m_items->begin() + static_cast<std::ptrdiff_t>(m_end));
        }
    }

    const T& operator[](int index) const {
        return item((*m_items)[m_begin + static_cast<std::size_t>(index)]);
    }

    bool operator==(const FixedList& other) const { return m_identity == other.m_identity; }

private:
    // addAll and takeAll: a span of const items is copied, one of mutable items moved.
    template <typename Item> void addRun(std::span<Item> items) {
        if (items.empty()) {
            return;
        }
        if (m_maxLength > 0 && items.size() > static_cast<std::size_t>(m_maxLength)) {
            items = items.last(static_cast<std::size_t>(m_maxLength));
        }
        const std::size_t total = m_end - m_begin + items.size();
        const std::size_t keep =
            m_maxLength > 0 ? std::min(total, static_cast<std::size_t>(m_maxLength)) : total;
        const std::size_t droppedOld = total - keep;
        const bool atTip = m_items->size() == m_end;
        const std::size_t deadAfter = m_begin + droppedOld;
        // Moved from mutable items; "moving" from const ones copies them.
        auto first = std::make_move_iterator(items.begin());
        auto last = std::make_move_iterator(items.end());
        if (atTip && deadAfter <= keep) {
            append(*m_items, first, last);
            m_end += items.size();
            m_begin = deadAfter;
        } else {
            auto fresh = std::make_shared<std::vector<Slot>>();
            fresh->reserve(2 * keep);
            fresh->insert(fresh->end(), m_items->begin() + static_cast<std::ptrdiff_t>(deadAfter),
                          m_items->begin() + static_cast<std::ptrdiff_t>(m_end));
            append(*fresh, first, last);
            m_items = std::move(fresh);
            m_begin = 0;
            m_end = keep;
        }
        m_identity = nextIdentity();
    }

    static std::uint64_t nextIdentity() {
        static std::uint64_t counter = 0;
        return ++counter;
    }

    // Storage of this copy's own holding just its window (with room for the next add).
    void own() {
        auto fresh = std::make_shared<std::vector<Slot>>();
        fresh->reserve(m_end - m_begin + 1);
        fresh->insert(fresh->end(), m_items->begin() + static_cast<std::ptrdiff_t>(m_begin),
                      m_items->begin() + static_cast<std::ptrdiff_t>(m_end));
        m_items = std::move(fresh);
        m_end -= m_begin;
        m_begin = 0;
    }

    int m_maxLength;
    std::shared_ptr<std::vector<Slot>> m_items;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    std::uint64_t m_identity;
};

} // namespace varnel
