#pragma once
// Coroutines that belong to an object (its member coroutines, or ones that captured it) can resume
// after that object is gone: the process is ending, a screen closed, a test's rig was torn down. The
// owner keeps a shared flag that its destructor turns false, and each such coroutine awaits through
// `whileAlive(flag, task)`: the awaited task runs to its end as before, but the coroutine is resumed
// only while its owner lives; otherwise `OwnerGone` is raised at the resume point, so no line after
// that co_await (nor a catch block that handles the task's own failure) touches the owner.
//
//     auto alive = m_alive;
//     const Json config = co_await whileAlive(alive, m_core.getConfig(id));
//     m_store.put(config); // only reached while the owner lives
//
// `OwnerGone` is deliberately not a std::exception: the usual `catch (const std::exception&)` that
// logs a failed step and carries on with the owner's members lets it pass. A `catch (...)` that
// touches the owner must rethrow it first (`catch (const OwnerGone&) { throw; }`). Whoever starts a
// coroutine without awaiting it (runDetached) ends it quietly.

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace varnel {

// Raised into a coroutine that resumes after its owner has gone; the coroutine ends there.
class OwnerGone {
public:
    const char* what() const noexcept { return "the owner is gone"; }
};

// The owner's flag: true until the owner's destructor sets it false.
using AliveFlag = std::shared_ptr<bool>;

inline void requireOwnerAlive(const std::shared_ptr<bool>& alive) {
    if (!alive || !*alive) {
        throw OwnerGone();
    }
}

// Awaits `task`, then resumes the caller only while `alive` holds, else raises OwnerGone there, also
// when the task failed: a failure handler of the caller is no place for a gone owner either.
template <typename T> QCoro::Task<T> whileAlive(std::shared_ptr<bool> alive, QCoro::Task<T> task) {
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        try {
            co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
        }
        requireOwnerAlive(alive);
        if (failure) {
            std::rethrow_exception(failure);
        }
    } else {
        std::optional<T> value;
        try {
            value.emplace(co_await std::move(task));
        } catch (...) {
            failure = std::current_exception();
        }
        requireOwnerAlive(alive);
        if (failure) {
            std::rethrow_exception(failure);
        }
        co_return std::move(*value);
    }
}

} // namespace varnel
