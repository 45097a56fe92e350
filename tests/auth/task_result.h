#pragma once
// The value a coroutine ends with, for tests that read it directly (runTask answers none when the
// task did not finish, which fails the test already).

#include <stdexcept>

#include "test_support.h"

namespace varnel::test {

template <typename T> T resultOf(QCoro::Task<T> task) {
    std::optional<T> value = runTask(std::move(task));
    if (!value) {
        throw std::runtime_error("the task did not finish");
    }
    return std::move(*value);
}

inline void resultOf(QCoro::Task<void> task) {
    if (!runTask(std::move(task))) {
        throw std::runtime_error("the task did not finish");
    }
}

} // namespace varnel::test
