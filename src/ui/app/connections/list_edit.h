#pragma once
// Updating a long list model by difference. A worker compares the rows shown with the rows to show
// and writes the difference as a `ListEdit`: removals and insertions of contiguous runs, in one
// ascending pass, and the kept rows whose content changed. `RowStore` then applies it on the UI
// thread in a single sweep over the rows (each row moved once, however many runs there are), with
// the model's signals around every run, so views keep their items and the scroll position of the
// rows that stay.

#include <QDeadlineTimer>
#include <QHash>
#include <QString>

#include <algorithm>
#include <cassert>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "common/worker.h"

namespace varnel::ui::connections {

struct EditStep {
    bool insert = false; // else a removal
    int at = 0;          // row index at the moment the step runs
    int count = 0;
    bool operator==(const EditStep&) const = default;
};

struct ListEdit {
    // Ascending by `at`; an insertion's rows are the final rows [at, at + count).
    std::vector<EditStep> steps;
    // Final row ranges [first, last] covering the kept rows whose content changed (with a few
    // unchanged ones between them).
    std::vector<std::pair<int, int>> changed;
    bool isEmpty() const { return steps.empty() && changed.empty(); }
};

namespace detail {
inline void addStep(std::vector<EditStep>& steps, bool insert, int at, int count) {
    if (count <= 0) {
        return;
    }
    if (!steps.empty()) {
        EditStep& last = steps.back();
        if (last.insert == insert && !insert && last.at == at) {
            last.count += count; // removals at the same place are one run
            return;
        }
        if (last.insert == insert && insert && last.at + last.count == at) {
            last.count += count;
            return;
        }
    }
    steps.push_back(EditStep{insert, at, count});
}

// Changed rows close to each other are told as one range: a view re-reads only the rows it shows,
// so a few unchanged rows in a range cost less than a signal each.
inline constexpr int kChangedGap = 32;

inline void addChanged(std::vector<std::pair<int, int>>& changed, int row) {
    if (!changed.empty() && row - changed.back().second <= kChangedGap) {
        changed.back().second = row;
    } else {
        changed.emplace_back(row, row);
    }
}
} // namespace detail

// The difference between rows keyed by identity (live connections): rows that stay keep their place
// and their relative order, rows that went are removed, and each new row comes right after the row
// that precedes it in `next` (new rows without a staying predecessor go first), inserted once the rows
// that went from the same place are removed. When the source keeps its order from one list to the
// next, the result is exactly `next`. A staying row whose pointer differs is reported as changed
// unless `sameLook` says it shows the same (what differs is told otherwise, e.g. by a refresh of one
// role for every row). Answers the rows in their final order.
template <typename Ptr, typename SameLook>
std::vector<Ptr> diffKeyed(const std::vector<Ptr>& before, const std::vector<Ptr>& next, ListEdit& edit,
                           SameLook sameLook) {
    QHash<QString, int> nextIndex;
    nextIndex.reserve(static_cast<qsizetype>(next.size()));
    for (int i = 0; i < static_cast<int>(next.size()); ++i) {
        nextIndex.insert(next[static_cast<std::size_t>(i)]->key, i);
    }
    QHash<QString, int> beforeIndex;
    beforeIndex.reserve(static_cast<qsizetype>(before.size()));
    for (int i = 0; i < static_cast<int>(before.size()); ++i) {
        beforeIndex.insert(before[static_cast<std::size_t>(i)]->key, i);
    }
    // New rows grouped behind the staying row that precedes them in `next` (-1: none, they lead).
    QHash<int, std::vector<int>> groups; // index in `before` -> indexes in `next`
    std::vector<int> leading;
    int anchor = -1;
    for (int j = 0; j < static_cast<int>(next.size()); ++j) {
        const auto it = beforeIndex.constFind(next[static_cast<std::size_t>(j)]->key);
        if (it != beforeIndex.constEnd()) {
            anchor = it.value();
        } else if (anchor < 0) {
            leading.push_back(j);
        } else {
            groups[anchor].push_back(j);
        }
    }

    std::vector<Ptr> ordered;
    ordered.reserve(next.size());
    int pos = 0;
    // A group goes in once the rows that went at its place are out, so that where every row of the
    // list is replaced (all connections closed and new ones come) the list is short when the new rows
    // arrive, and a view builds their items a few a stage (see RowStore's `Lead`).
    const std::vector<int>* pending = &leading;
    auto insertPending = [&] {
        if (!pending) {
            return;
        }
        for (int j : *pending) {
            ordered.push_back(next[static_cast<std::size_t>(j)]);
        }
        detail::addStep(edit.steps, true, pos, static_cast<int>(pending->size()));
        pos += static_cast<int>(pending->size());
        pending = nullptr;
    };
    for (int i = 0; i < static_cast<int>(before.size()); ++i) {
        const Ptr& row = before[static_cast<std::size_t>(i)];
        const auto it = nextIndex.constFind(row->key);
        if (it == nextIndex.constEnd()) {
            detail::addStep(edit.steps, false, pos, 1);
            continue;
        }
        insertPending();
        const Ptr& now = next[static_cast<std::size_t>(it.value())];
        ordered.push_back(now);
        if (now != row && !sameLook(*row, *now)) {
            detail::addChanged(edit.changed, pos);
        }
        ++pos;
        const auto group = groups.constFind(i);
        if (group != groups.constEnd()) {
            pending = &group.value();
        }
    }
    insertPending();
    return ordered;
}

template <typename Ptr>
std::vector<Ptr> diffKeyed(const std::vector<Ptr>& before, const std::vector<Ptr>& next, ListEdit& edit) {
    return diffKeyed(before, next, edit, [](const auto&, const auto&) { return false; });
}

// The difference between two lists ordered by a strictly decreasing `seq` (newest first): rows with
// the same seq are the same entry, so one merge pass finds what went and what came.
template <typename Ptr>
void diffBySeq(const std::vector<Ptr>& before, const std::vector<Ptr>& next, ListEdit& edit) {
    std::size_t i = 0, j = 0;
    int pos = 0;
    while (i < before.size() || j < next.size()) {
        if (j < next.size() && (i == before.size() || next[j]->seq > before[i]->seq)) {
            detail::addStep(edit.steps, true, pos, 1);
            ++pos;
            ++j;
        } else if (i < before.size() && (j == next.size() || before[i]->seq > next[j]->seq)) {
            detail::addStep(edit.steps, false, pos, 1);
            ++i;
        } else {
            ++pos;
            ++i;
            ++j;
        }
    }
}

// The length of the longest end of `before` that is also the start of `next`: how much of a list that
// only grows at its end and loses its oldest items is still there. Linear (prefix function); `same`
// compares two items.
template <typename T, typename Same>
int overlapLength(const std::vector<T>& before, const std::vector<T>& next, Same same) {
    const std::size_t m = std::min(next.size(), before.size());
    if (m == 0) {
        return 0;
    }
    std::vector<std::size_t> fail(m, 0);
    for (std::size_t q = 1, k = 0; q < m; ++q) {
        while (k > 0 && !same(next[q], next[k])) {
            k = fail[k - 1];
        }
        if (same(next[q], next[k])) {
            ++k;
        }
        fail[q] = k;
    }
    std::size_t k = 0;
    // Only the last m items of `before` can take part.
    for (std::size_t t = before.size() - m; t < before.size(); ++t) {
        while (k > 0 && (k == m || !same(before[t], next[k]))) {
            k = fail[k - 1];
        }
        if (same(before[t], next[k])) {
            ++k;
        }
    }
    return static_cast<int>(k);
}

// The rows of a list model, changed only through edits. Between the signals of an edit, `at` and
// `size` answer the rows as they stand after the runs signalled so far, as the model's readers
// (views, persistent indexes, the model tester) expect.
//
// An edit may be applied in stages of a bounded number of runs: a list view merges every run it is
// told of until its next layout, at a cost that grows faster than the number of runs, so thousands
// of runs are spread over several frames. A stage also ends at its deadline (after the run under
// way; every stage applies at least one run, so an edit always moves on): what one run costs depends
// on the view, not on this store. Between stages the rows are a valid list (part way).
//
// A short list grows a few rows a stage (`Lead`): the rows a view shows first are the ones it must
// build items for before it can draw, and a screenful of rows inserted at once (thirty thousand into an
// empty list) makes it build every one of them in one frame. Once the list holds `below` rows the rest
// of an insertion goes in whole (a view builds items for the rows it shows only).
template <typename Row> class RowStore {
public:
    using Ptr = std::shared_ptr<const Row>;

    struct Lead {
        int below = 0;                                  // the list counts as short below so many rows
        int perStage = std::numeric_limits<int>::max(); // rows a stage inserts while it is short
    };

    // What the store let go of, for the caller to free away from the UI thread: rows in whole lists
    // (handing a list over takes no copy of it here), and finished edits, whose lists were made on a
    // worker (freed here, they would trim that worker's arena on this thread).
    struct Retired {
        std::vector<std::vector<Ptr>> rows;
        std::vector<ListEdit> edits;
        bool empty() const { return rows.empty() && edits.empty(); }
    };

    struct Signals {
        std::function<void(int first, int last)> beginRemove, beginInsert;
        std::function<void()> endRemove, endInsert;
        std::function<void(int first, int last)> changed;
    };

    int size() const {
        if (!m_sweeping) {
            return static_cast<int>(m_rows.size());
        }
        return static_cast<int>(m_out.size() + (m_rows.size() - m_next));
    }
    const Row& at(int i) const { return *ptrAt(i); }
    const Ptr& ptrAt(int i) const {
        const auto index = static_cast<std::size_t>(i);
        if (!m_sweeping) {
            return m_rows[index];
        }
        return index < m_out.size() ? m_out[index] : m_rows[m_next + (index - m_out.size())];
    }
    const std::vector<Ptr>& rows() const { return m_rows; }
    bool isApplying() const { return m_staged; }

    // Starts an edit (finishing one still under way first) and applies up to maxRuns of its runs;
    // true when it is complete. The rows the store lets go of (those removed, and the former list
    // with the former versions of changed ones) are added to `retired` once the edit is complete, for
    // the caller to release away from the UI thread: freeing thousands of rows takes longer than the
    // rest of an update, and one hand-over per edit rather than per stage keeps the UI thread's
    // dealings with the worker pool to one.
    bool apply(ListEdit edit, std::vector<Ptr> ordered, const Signals& s, int maxRuns, Retired& retired,
               QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever), Lead lead = {}) {
        if (m_staged) {
            proceed(s, std::numeric_limits<int>::max(), retired);
        }
        m_edit = std::move(edit);
        m_ordered = std::move(ordered);
        m_step = 0;
        m_staged = true;
        return proceed(s, maxRuns, retired, deadline, lead);
    }

    // Applies up to maxRuns more runs of the edit under way, starting none after `deadline` but the
    // first (and inserting no more rows than `lead` allows while the list is short); true when it is
    // complete.
    bool proceed(const Signals& s, int maxRuns, Retired& retired,
                 QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever), Lead lead = {}) {
        if (!m_staged) {
            return true;
        }
        const std::size_t end =
            std::min(m_edit.steps.size(), m_step + static_cast<std::size_t>(std::max(1, maxRuns)));
        if (m_step < end) {
            sweep(end, s, deadline, lead);
        }
        if (m_step < m_edit.steps.size()) {
            return false;
        }
        // Rows that stayed are the same pointers in `ordered`, changed ones carry the new content.
        m_let.rows.push_back(std::move(m_rows));
        m_rows = std::move(m_ordered);
        m_ordered = {};
        m_staged = false;
        m_let.edits.push_back(std::exchange(m_edit, {}));
        for (const auto& [first, last] : m_let.edits.back().changed) {
            s.changed(first, last);
        }
        moveInto(retired, std::exchange(m_let, {}));
        return true;
    }

    // The rows let go of when the store goes: the caller frees them away from the UI thread.
    Retired takeAll() {
        Retired all = std::exchange(m_let, {});
        all.rows.push_back(std::exchange(m_rows, {}));
        all.rows.push_back(std::exchange(m_ordered, {}));
        all.edits.push_back(std::exchange(m_edit, {}));
        m_staged = false;
        m_step = 0;
        return all;
    }

private:
    // Runs steps [m_step, end) in one pass over the rows (fewer when the deadline passes, or part of an
    // insertion when the list is short), then leaves them as a plain list again.
    void sweep(std::size_t end, const Signals& s, QDeadlineTimer deadline, Lead lead) {
        m_sweeping = true;
        m_out.clear();
        m_out.reserve(std::max(m_ordered.size(), m_rows.size()));
        m_next = 0;
        auto advanceTo = [this](std::size_t at) {
            while (m_out.size() < at) {
                m_out.push_back(std::move(m_rows[m_next++]));
            }
        };
        const std::size_t first = m_step;
        m_removedInSweep = 0;
        int leadLeft = std::max(1, lead.perStage);
        for (; m_step < end; ++m_step) {
            if (m_step > first && deadline.hasExpired()) {
                break;
            }
            EditStep& step = m_edit.steps[m_step];
            advanceTo(static_cast<std::size_t>(step.at));
            if (step.insert) {
                // While the list is short, only the rows this stage may still add; the rest of the run
                // stays for the next stage (its rows keep their final places).
                const bool shortList = size() < lead.below;
                if (shortList && leadLeft <= 0) {
                    break;
                }
                const int count = shortList ? std::min(step.count, leadLeft) : step.count;
                s.beginInsert(step.at, step.at + count - 1);
                for (int k = 0; k < count; ++k) {
                    m_out.push_back(m_ordered[static_cast<std::size_t>(step.at + k)]);
                }
                s.endInsert();
                if (shortList) {
                    leadLeft -= count;
                }
                if (count < step.count) {
                    step.at += count;
                    step.count -= count;
                    break;
                }
            } else {
                s.beginRemove(step.at, step.at + step.count - 1);
                m_next += static_cast<std::size_t>(step.count);
                m_removedInSweep += static_cast<std::size_t>(step.count);
                s.endRemove();
            }
        }
        advanceTo(static_cast<std::size_t>(size()));
        m_sweeping = false;
        // What is left of the old rows are the removed ones (and empty places).
        std::vector<Ptr> removed;
        removed.reserve(m_removedInSweep);
        for (Ptr& p : m_rows) {
            if (p) {
                removed.push_back(std::move(p));
            }
        }
        if (!removed.empty()) {
            m_let.rows.push_back(std::move(removed));
        }
        // The old buffer is kept for the next stage's output.
        std::swap(m_rows, m_out);
        m_out.clear();
    }

    static void moveInto(Retired& to, Retired from) {
        for (std::vector<Ptr>& rows : from.rows) {
            to.rows.push_back(std::move(rows));
        }
        for (ListEdit& edit : from.edits) {
            to.edits.push_back(std::move(edit));
        }
    }

    std::vector<Ptr> m_rows;
    // What the edit under way let go of so far (handed over when it is complete).
    Retired m_let;
    bool m_sweeping = false;
    std::vector<Ptr> m_out;
    std::size_t m_next = 0;
    std::size_t m_removedInSweep = 0;
    bool m_staged = false;
    ListEdit m_edit;
    std::vector<Ptr> m_ordered;
    std::size_t m_step = 0;
};

} // namespace varnel::ui::connections
