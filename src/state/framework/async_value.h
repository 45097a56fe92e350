#pragma once
// The value of an asynchronous or stream-backed container: loading, data or error. Loading and error
// keep the last data, so a screen can go on showing it while a new value is computed.

#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

namespace varnel::state {

// The text of an exception held by a container (for logs and QML).
QString errorText(const std::exception_ptr& error);

template <typename T> class AsyncValue {
public:
    enum class Kind { loading, data, error };

    AsyncValue() = default;

    static AsyncValue loading(std::optional<T> previous = std::nullopt) {
        return AsyncValue(Kind::loading, std::move(previous), nullptr);
    }
    static AsyncValue data(T value) { return AsyncValue(Kind::data, std::move(value), nullptr); }
    static AsyncValue failure(std::exception_ptr error, std::optional<T> previous = std::nullopt) {
        return AsyncValue(Kind::error, std::move(previous), std::move(error));
    }

    Kind kind() const { return m_kind; }
    bool isLoading() const { return m_kind == Kind::loading; }
    bool hasData() const { return m_kind == Kind::data; }
    bool hasError() const { return m_kind == Kind::error; }
    std::exception_ptr error() const { return m_error; }

    // The data, or the data kept from before while loading or failed; none when there is none.
    const std::optional<T>& valueOrPrevious() const { return m_value; }
    // The data only (none while loading or failed).
    std::optional<T> dataOrNone() const { return m_kind == Kind::data ? m_value : std::nullopt; }
    // The data; rethrows the error; throws std::logic_error while loading.
    const T& requireValue() const {
        if (m_kind == Kind::error) {
            std::rethrow_exception(m_error);
        }
        if (m_kind != Kind::data) {
            throw std::logic_error("the value is still loading");
        }
        return *m_value;
    }

    // The same kind with the given data kept (a rebuild starting from this state).
    AsyncValue asLoading() const { return loading(m_value); }

    // Errors compare by identity: the same failure object, not the same message.
    bool operator==(const AsyncValue& other) const {
        return m_kind == other.m_kind && m_value == other.m_value && m_error == other.m_error;
    }

private:
    AsyncValue(Kind kind, std::optional<T> value, std::exception_ptr error)
        : m_kind(kind), m_value(std::move(value)), m_error(std::move(error)) {}

    Kind m_kind = Kind::loading;
    std::optional<T> m_value;
    std::exception_ptr m_error;
};

} // namespace varnel::state
