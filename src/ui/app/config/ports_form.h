#pragma once
// The ports dialog's form: the five listening ports as texts (mixed port, port, SOCKS, redirect,
// transparent proxy), which of them show, and their validation.
//
// A port lies between 1024 and 49151; 0 switches a listener off, except the mixed port, which is
// always on. Two ports conflict when they read as the same number, whatever their texts look like:
// "07890" and "7890" would open the same listener twice. Submit checks all five fields, shown or
// hidden, and opens the further fields when one of them is wrong, so a message never hides in a
// collapsed field while nothing is saved.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

#include <array>
#include <optional>

namespace varnel::ui {

namespace ports {

constexpr int kFieldCount = 5;
constexpr qint64 kMinPort = 1024;
constexpr qint64 kMaxPort = 49151;
constexpr qint64 kDefaultMixedPort = 7890;

enum class PortError { none, empty, notNumber, range, conflict };

// The result of the checks of field `index` (0 = mixed port) against the other four texts.
PortError validatePort(int index, const std::array<QString, kFieldCount>& texts);
// The field's text read as a port; none when it does not read as a whole number.
std::optional<qint64> portValue(const QString& text);
// The catalogue key of each field's label, in dialog order.
const char* labelKey(int index);
// The message under a field in the current language; empty for none.
QString errorText(int index, PortError error);

} // namespace ports

class PortsForm : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The five texts, in dialog order.
    Q_PROPERTY(QStringList texts READ texts NOTIFY textsChanged)
    // Whether fields 2 to 5 show.
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY expandedChanged)
    // The message under each field ("" for none): only for fields the user has edited, and for every
    // field after a Submit.
    Q_PROPERTY(QStringList errors READ errors NOTIFY errorsChanged)
    Q_PROPERTY(QStringList labels READ labels NOTIFY labelsChanged)
public:
    explicit PortsForm(QObject* parent = nullptr);

    QStringList texts() const;
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    QStringList errors() const { return m_errors; }
    QStringList labels() const;

    // Fills the five texts with the ports in decimal (when the dialog opens).
    Q_INVOKABLE void load(qint64 mixedPort, qint64 port, qint64 socksPort, qint64 redirPort,
                          qint64 tproxyPort);
    // A user edit of one field: it is validated from now on (and so are the others, whose conflicts
    // may have changed).
    Q_INVOKABLE void edit(int index, const QString& text);
    // The expand button.
    Q_INVOKABLE void toggleExpanded() { setExpanded(!m_expanded); }
    // Validates all five fields and shows every message; a wrong hidden field opens the further
    // fields. True when the ports may be saved.
    Q_INVOKABLE bool submit();
    // The five ports read from the texts (valid after a successful submit).
    Q_INVOKABLE QVariantList values() const;

signals:
    void textsChanged();
    void expandedChanged();
    void errorsChanged();
    void labelsChanged();

private:
    void refreshErrors();

    std::array<QString, ports::kFieldCount> m_texts;
    std::array<bool, ports::kFieldCount> m_touched{};
    bool m_expanded = false;
    QStringList m_errors;
};

} // namespace varnel::ui
