#include "common/indexing.h"

#include <string_view>

namespace varnel {

namespace {

constexpr std::string_view kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kBase = 62;
const std::string kSmallestInteger = "A" + std::string(26, '0');

[[noreturn]] void fail(const std::string& message) {
    throw std::runtime_error(message);
}

int digitValue(char c) {
    const auto pos = kDigits.find(c);
    return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

std::string show(const std::optional<std::string>& key) {
    return key ? *key : std::string("null");
}

std::size_t getIntegerLength(char head) {
    if (head >= 'a' && head <= 'z') {
        return static_cast<std::size_t>(head - 'a' + 2);
    }
    if (head >= 'A' && head <= 'Z') {
        return static_cast<std::size_t>('Z' - head + 2);
    }
    fail("Invalid order key head: " + std::string(1, head));
}

void validateInteger(const std::string& integer) {
    if (integer.empty() || integer.size() != getIntegerLength(integer[0])) {
        fail("Invalid integer part of order key: " + integer);
    }
}

std::string getIntegerPart(const std::string& key) {
    if (key.empty()) {
        fail("Invalid order key: " + key);
    }
    const std::size_t length = getIntegerLength(key[0]);
    if (length > key.size()) {
        fail("Invalid order key: " + key);
    }
    return key.substr(0, length);
}

void validateOrderKey(const std::string& key) {
    if (key == kSmallestInteger) {
        fail("Invalid order key: " + key);
    }
    const std::string integer = getIntegerPart(key);
    // Only the 62 digits may follow the head; anything else would index outside the digit table later.
    if (key.find_first_not_of(kDigits) != std::string::npos) {
        fail("Invalid order key: " + key);
    }
    const std::string fraction = key.substr(integer.size());
    if (!fraction.empty() && fraction.back() == '0') {
        fail("Invalid order key: " + key);
    }
}

std::optional<std::string> incrementInteger(const std::string& integer) {
    validateInteger(integer);
    char head = integer[0];
    std::string digits = integer.substr(1);
    bool carry = true;
    for (std::size_t i = digits.size(); carry && i-- > 0;) {
        const int d = digitValue(digits[i]) + 1;
        if (d == kBase) {
            digits[i] = '0';
        } else {
            digits[i] = kDigits[static_cast<std::size_t>(d)];
            carry = false;
        }
    }
    if (!carry) {
        return std::string(1, head) + digits;
    }
    if (head == 'Z') {
        return std::string("a0");
    }
    if (head == 'z') {
        return std::nullopt;
    }
    head = static_cast<char>(head + 1);
    if (head > 'a') {
        digits.push_back('0');
    } else {
        digits.pop_back();
    }
    return std::string(1, head) + digits;
}

std::optional<std::string> decrementInteger(const std::string& integer) {
    validateInteger(integer);
    char head = integer[0];
    std::string digits = integer.substr(1);
    bool borrow = true;
    for (std::size_t i = digits.size(); borrow && i-- > 0;) {
        const int d = digitValue(digits[i]) - 1;
        if (d == -1) {
            digits[i] = 'z';
        } else {
            digits[i] = kDigits[static_cast<std::size_t>(d)];
            borrow = false;
        }
    }
    if (!borrow) {
        return std::string(1, head) + digits;
    }
    if (head == 'a') {
        return std::string("Zz");
    }
    if (head == 'A') {
        return std::nullopt;
    }
    head = static_cast<char>(head - 1);
    if (head < 'Z') {
        digits.push_back('z');
    } else {
        digits.pop_back();
    }
    return std::string(1, head) + digits;
}

std::string midpoint(const std::string& a, const std::optional<std::string>& b) {
    if (b && a >= *b) {
        fail("Second order key must be greater than the first: " + a + ", " + *b);
    }
    if ((!a.empty() && a.back() == '0') || (b && !b->empty() && b->back() == '0')) {
        fail("Trailing zeros are not allowed: " + a + ", " + show(b));
    }
    if (b) {
        std::size_t n = 0;
        while (n < b->size() && (n < a.size() ? a[n] : '0') == (*b)[n]) {
            ++n;
        }
        if (n > 0) {
            return b->substr(0, n) + midpoint(n < a.size() ? a.substr(n) : std::string(), b->substr(n));
        }
    }
    const int da = a.empty() ? 0 : digitValue(a[0]);
    const int db = (b && !b->empty()) ? digitValue((*b)[0]) : kBase;
    if (db - da > 1) {
        return std::string(1, kDigits[static_cast<std::size_t>((da + db + 1) / 2)]);
    }
    if (b && b->size() > 1) {
        return b->substr(0, 1);
    }
    return std::string(1, kDigits[static_cast<std::size_t>(da)]) +
           midpoint(a.empty() ? a : a.substr(1), std::nullopt);
}

} // namespace

std::string Indexing::generateKeyBetween(const std::optional<std::string>& a,
                                         const std::optional<std::string>& b) const {
    if (a) {
        validateOrderKey(*a);
    }
    if (b) {
        validateOrderKey(*b);
    }
    if (a && b && *a >= *b) {
        fail("Second order key must be greater than the first: " + *a + ", " + *b);
    }
    if (!a && !b) {
        return "a0";
    }
    if (!a) {
        const std::string ib = getIntegerPart(*b);
        const std::string fb = b->substr(ib.size());
        if (ib == kSmallestInteger) {
            return ib + midpoint(std::string(), fb);
        }
        if (ib < *b) {
            return ib;
        }
        const auto decremented = decrementInteger(ib);
        if (!decremented) {
            fail("Cannot decrement any more");
        }
        return *decremented;
    }
    const std::string ia = getIntegerPart(*a);
    const std::string fa = a->substr(ia.size());
    if (!b) {
        const auto incremented = incrementInteger(ia);
        return incremented ? *incremented : ia + midpoint(fa, std::nullopt);
    }
    const std::string ib = getIntegerPart(*b);
    const std::string fb = b->substr(ib.size());
    if (ia == ib) {
        return ia + midpoint(fa, fb);
    }
    const auto incremented = incrementInteger(ia);
    if (!incremented) {
        fail("Cannot increment any more");
    }
    if (*incremented < *b) {
        return *incremented;
    }
    return ia + midpoint(fa, std::nullopt);
}

QString Indexing::generateKeyBetween(const std::optional<QString>& lower,
                                     const std::optional<QString>& upper) const {
    auto toStd = [](const std::optional<QString>& k) -> std::optional<std::string> {
        return k ? std::optional<std::string>(k->toStdString()) : std::nullopt;
    };
    return QString::fromStdString(generateKeyBetween(toStd(lower), toStd(upper)));
}

Indexing& indexing() {
    static Indexing instance;
    return instance;
}

} // namespace varnel
