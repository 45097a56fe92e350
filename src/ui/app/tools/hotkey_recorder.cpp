/*
 * Turns raw key events into a hotkey binding and hands it to QML. A press or repeat reaches
 * `onKey`, which asks `recordKey` for a binding built from that key and the keys held at that
 * moment, and stores it only when it differs. The working binding is the one shared state:
 * `setInitial` seeds it, and the caps and the QML map are computed from it on each read. The
 * constructor suspends the client's hotkeys and the destructor resumes them, so the two must stay
 * paired.
 */
#include "ui/app/tools/hotkey_recorder.h"

#include "platform/hotkeys.h"
#include "platform/key_labels.h"
#include "ui/app/tools/tools_format.h"

namespace varnel::ui {

// Each modifier kind is checked through all its physical keys, so the left and right key of a kind
// count alike. The result is the same whether or not `held` already contains the pressed key,
// because the pressed key's own kind is left out.
HotKeyAction recordKey(HotAction action, std::uint32_t key, const QSet<std::uint32_t>& held) {
    HotKeyAction binding{.action = action, .key = static_cast<qint64>(key), .modifiers = {}};
    std::optional<KeyboardModifier> pressedKind;
    std::optional<std::uint32_t> heldShift;
    for (KeyboardModifier m : enumValues<KeyboardModifier>()) {
        bool own = false;
        bool down = false;
        for (std::uint32_t k : physicalKeys(m)) {
            own = own || k == key;
            down = down || held.contains(k);
            // Skipping the pressed key means only another Shift key counts as held; with both
            // down, the first in the order of `physicalKeys` is taken.
            if (m == KeyboardModifier::shift && !heldShift && k != key && held.contains(k)) {
                heldShift = k;
            }
        }
        if (own) {
            pressedKind = m;
        }
        if (down && !own) {
            binding.modifiers.insert(m);
        }
    }
    // Only modifiers, Shift among the held ones: the same chord as Shift pressed last (Shift held then
    // Ctrl is Ctrl held then Shift, "CTRL+SHIFT"), the one form a binding of modifiers alone takes.
    if (pressedKind && *pressedKind != KeyboardModifier::shift && heldShift) {
        // Shift held, then Ctrl pressed: the loop gave key Ctrl with {shift}; this turns it into
        // key Shift with {control}. Other held modifiers, such as Alt, stay in the set.
        binding.key = static_cast<qint64>(*heldShift);
        binding.modifiers.remove(KeyboardModifier::shift);
        binding.modifiers.insert(*pressedKind);
    }
    return binding;
}

HotKeyRecorder::HotKeyRecorder(QObject* parent) : QObject(parent) {
    connect(&platform::HardwareKeyboard::instance(), &platform::HardwareKeyboard::keyEvent, this,
            &HotKeyRecorder::onKey);
    // A combination already bound must reach the recorder, not run its action.
    platform::HotKeySuspension::instance().suspend();
}

HotKeyRecorder::~HotKeyRecorder() {
    platform::HotKeySuspension::instance().resume();
}

void HotKeyRecorder::setInitial(const QVariant& initial) {
    m_initial = initial;
    // A value without a known action leaves the working binding as it was, yet both signals are
    // still emitted.
    if (const auto b = ToolsFormat::bindingFromVariant(initial)) {
        m_binding = *b;
    }
    emit initialChanged();
    emit bindingChanged();
}

// Walking the enum instead of the set gives the modifiers a fixed order. The key travels as a
// double, a plain number in QML, and a missing key as an invalid variant, which
// `ToolsFormat::bindingFromVariant` reads back as no key.
QVariantMap HotKeyRecorder::binding() const {
    QVariantList modifiers;
    for (KeyboardModifier m : enumValues<KeyboardModifier>()) {
        if (m_binding.modifiers.contains(m)) {
            modifiers.append(enumNameQ(m));
        }
    }
    return {{QStringLiteral("action"), enumNameQ(m_binding.action)},
            {QStringLiteral("key"), m_binding.key ? QVariant(double(*m_binding.key)) : QVariant()},
            {QStringLiteral("modifiers"), modifiers}};
}

QStringList HotKeyRecorder::modifierCaps() const {
    QStringList caps;
    for (KeyboardModifier m : enumValues<KeyboardModifier>()) {
        if (m_binding.modifiers.contains(m)) {
            caps.append(modifierLabel(m));
        }
    }
    return caps;
}

QString HotKeyRecorder::keyCap() const {
    return m_binding.key ? platform::keyLabel(static_cast<std::uint32_t>(*m_binding.key)) : QString();
}

void HotKeyRecorder::onKey(platform::KeyEventKind kind, std::uint32_t usage) {
    // Ignoring releases keeps the last chord on display after the fingers leave the keys.
    if (kind == platform::KeyEventKind::release) {
        return;
    }
    // Every press starts afresh: Ctrl then A first records Ctrl alone, then A with {control}. Only
    // the action carries over.
    const HotKeyAction next =
        recordKey(m_binding.action, usage, platform::HardwareKeyboard::instance().heldKeys());
    // Auto-repeat of a held chord yields an equal binding, so QML is not notified again.
    if (next != m_binding) {
        m_binding = next;
        emit bindingChanged();
    }
}

} // namespace varnel::ui
