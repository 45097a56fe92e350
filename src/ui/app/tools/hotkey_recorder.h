#pragma once
// `HotKeyRecorder` (QML): the working binding of the hotkey dialog. It starts as a copy of the row's
// binding and, while the recorder lives, takes every key press and repeat of the application (never a
// release): the pressed key becomes the key, and the modifiers are those with a key held at that
// moment, except the pressed key's own kind. So a lone Ctrl records Ctrl as the key without
// modifiers (refused on Confirm), and Ctrl held with Shift pressed records Shift with Ctrl ("CTRL+SHIFT",
// taken: `platform::isRegistrableHotKey`). The same chord pressed the other way round (Shift held,
// then Ctrl) records the same binding: a modifier pressed while Shift is held makes Shift the key and
// the pressed modifier one of the modifiers. While a recorder lives the client's own hotkeys are
// suspended.

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

#include <cstdint>

#include "models/config.h"
#include "platform/hardware_keys.h"

namespace varnel::ui {

// The binding a key event makes for the action, from the keys held at that moment.
HotKeyAction recordKey(HotAction action, std::uint32_t key, const QSet<std::uint32_t>& held);

class HotKeyRecorder : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The row's binding the recording starts from: {action, key, modifiers}.
    Q_PROPERTY(QVariant initial READ initial WRITE setInitial NOTIFY initialChanged)
    // The working binding, in the same form.
    Q_PROPERTY(QVariantMap binding READ binding NOTIFY bindingChanged)
    Q_PROPERTY(bool hasKey READ hasKey NOTIFY bindingChanged)
    // The key caps to show: modifiers in order, then the key.
    Q_PROPERTY(QStringList modifierCaps READ modifierCaps NOTIFY bindingChanged)
    Q_PROPERTY(QString keyCap READ keyCap NOTIFY bindingChanged)
public:
    explicit HotKeyRecorder(QObject* parent = nullptr);
    ~HotKeyRecorder() override;

    QVariant initial() const { return m_initial; }
    void setInitial(const QVariant& initial);
    QVariantMap binding() const;
    bool hasKey() const { return m_binding.key.has_value(); }
    QStringList modifierCaps() const;
    QString keyCap() const;
    const HotKeyAction& working() const { return m_binding; }

signals:
    void initialChanged();
    void bindingChanged();

private:
    void onKey(platform::KeyEventKind kind, std::uint32_t usage);

    QVariant m_initial;
    HotKeyAction m_binding;
};

} // namespace varnel::ui
