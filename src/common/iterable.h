#pragma once
// Small operations on sequences, lists, sets and maps.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace varnel {

// Removes the oldest (front) items so that at most maxLength remain; 0 means no limit.
template <typename List> void truncate(List& list, int maxLength) {
    if (maxLength <= 0 || static_cast<long long>(list.size()) <= maxLength) {
        return;
    }
    const auto excess = static_cast<std::ptrdiff_t>(list.size()) - maxLength;
    list.erase(list.begin(), list.begin() + excess);
}

// The items with the separator between each two neighbours.
template <typename T> std::vector<T> separated(const std::vector<T>& items, const T& separator) {
    std::vector<T> out;
    out.reserve(items.empty() ? 0 : items.size() * 2 - 1);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            out.push_back(separator);
        }
        out.push_back(items[i]);
    }
    return out;
}

// Consecutive lists of `size` items, the last one shorter; a size of 1 or less gives single items.
template <typename T> std::vector<std::vector<T>> chunks(const std::vector<T>& items, int size) {
    const std::size_t n = static_cast<std::size_t>(std::max(1, size));
    std::vector<std::vector<T>> out;
    for (std::size_t i = 0; i < items.size(); i += n) {
        out.emplace_back(items.begin() + static_cast<std::ptrdiff_t>(i),
                         items.begin() + static_cast<std::ptrdiff_t>(std::min(items.size(), i + n)));
    }
    return out;
}

// Exactly `length` items: the first ones of the sequence, the rest made by filler(position).
template <typename T>
std::vector<T> fill(const std::vector<T>& items, int length, const std::function<T(int)>& filler) {
    std::vector<T> out;
    const int count = std::max(0, length);
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        out.push_back(static_cast<std::size_t>(i) < items.size() ? items[static_cast<std::size_t>(i)]
                                                                 : filler(i));
    }
    return out;
}

// Sublists of at most 100 items (the delay test runs one batch at a time).
template <typename T> std::vector<std::vector<T>> batch(const std::vector<T>& items) {
    return chunks(items, 100);
}

// On ascending boundaries: the index i with boundary[i] <= x < boundary[i + 1]; -1 below the first
// (or for no boundaries), the last index at or above the last.
int findInterval(const std::vector<double>& boundaries, double x);

template <typename List, typename T> T safeLast(const List& list, T fallback) {
    return list.empty() ? fallback : static_cast<T>(list.back());
}

// Toggles membership.
template <typename Set, typename T> void addOrRemove(Set& set, const T& item) {
    auto it = set.find(item);
    if (it != set.end()) {
        set.erase(it);
    } else {
        set.insert(item);
    }
}

// The cached value of key, computed and stored when missing (or stored as none).
template <typename Map, typename Key, typename Compute>
auto updateCacheValue(Map& map, const Key& key, Compute compute) -> typename Map::mapped_type& {
    auto it = map.find(key);
    if (it == map.end()) {
        it = map.emplace(key, compute()).first;
    } else {
        if constexpr (requires { it->second.has_value(); }) {
            if (!it->second.has_value()) {
                it->second = compute();
            }
        }
    }
    return it->second;
}

} // namespace varnel
