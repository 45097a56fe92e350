#include "platform/key_labels.h"

#include <QHash>

namespace varnel::platform {

namespace {

const QHash<std::uint32_t, QString>& table() {
    static const QHash<std::uint32_t, QString> labels = [] {
        QHash<std::uint32_t, QString> t;
        const auto add = [&t](PhysicalKey key, const QString& label) {
            t.insert(static_cast<std::uint32_t>(key), label);
        };
        const auto base = [](PhysicalKey key) { return static_cast<std::uint32_t>(key); };
        for (std::uint32_t i = 0; i < 26; ++i) {
            t.insert(base(PhysicalKey::keyA) + i, QString(QChar(u'A' + i)));
        }
        for (std::uint32_t i = 0; i < 9; ++i) {
            t.insert(base(PhysicalKey::digit1) + i, QString(QChar(u'1' + i)));
        }
        add(PhysicalKey::digit0, QStringLiteral("0"));
        add(PhysicalKey::enter, QStringLiteral("ENTER"));
        add(PhysicalKey::escape, QStringLiteral("ESCAPE"));
        add(PhysicalKey::backspace, QStringLiteral("BACKSPACE"));
        add(PhysicalKey::tab, QStringLiteral("TAB"));
        add(PhysicalKey::space, QStringLiteral("SPACE"));
        add(PhysicalKey::minus, QStringLiteral("-"));
        add(PhysicalKey::equal, QStringLiteral("="));
        add(PhysicalKey::bracketLeft, QStringLiteral("["));
        add(PhysicalKey::bracketRight, QStringLiteral("]"));
        add(PhysicalKey::backslash, QStringLiteral("\\"));
        add(PhysicalKey::semicolon, QStringLiteral(";"));
        add(PhysicalKey::quote, QStringLiteral("\""));
        add(PhysicalKey::backquote, QStringLiteral("`"));
        add(PhysicalKey::comma, QStringLiteral(","));
        add(PhysicalKey::period, QStringLiteral("."));
        add(PhysicalKey::slash, QStringLiteral("/"));
        add(PhysicalKey::capsLock, QStringLiteral("CAPSLOCK"));
        for (std::uint32_t i = 0; i < 12; ++i) {
            t.insert(base(PhysicalKey::f1) + i, QStringLiteral("F") + QString::number(i + 1));
        }
        add(PhysicalKey::home, QStringLiteral("HOME"));
        add(PhysicalKey::pageUp, QStringLiteral("PAGEUP"));
        add(PhysicalKey::delete_, QStringLiteral("DELETE"));
        add(PhysicalKey::end, QStringLiteral("END"));
        add(PhysicalKey::pageDown, QStringLiteral("PAGEDOWN"));
        add(PhysicalKey::arrowRight, QStringLiteral("→"));
        add(PhysicalKey::arrowLeft, QStringLiteral("←"));
        add(PhysicalKey::arrowDown, QStringLiteral("↓"));
        add(PhysicalKey::arrowUp, QStringLiteral("↑"));
        add(PhysicalKey::controlLeft, QStringLiteral("CTRL"));
        add(PhysicalKey::controlRight, QStringLiteral("CTRL"));
        add(PhysicalKey::shiftLeft, QStringLiteral("SHIFT"));
        add(PhysicalKey::shiftRight, QStringLiteral("SHIFT"));
        add(PhysicalKey::altLeft, QStringLiteral("ALT"));
        add(PhysicalKey::altRight, QStringLiteral("ALT"));
        add(PhysicalKey::metaLeft, QStringLiteral("WIN"));
        add(PhysicalKey::metaRight, QStringLiteral("WIN"));
        add(PhysicalKey::fn, QStringLiteral("FN"));
        return t;
    }();
    return labels;
}

} // namespace

QString keyLabel(std::uint32_t usage) {
    return table().value(usage, QStringLiteral("Unknown"));
}

QString keyLabel(PhysicalKey key) {
    return keyLabel(static_cast<std::uint32_t>(key));
}

int knownKeyCount() {
    return static_cast<int>(table().size());
}

} // namespace varnel::platform
