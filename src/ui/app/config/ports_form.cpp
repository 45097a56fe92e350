/*
 * Holds the texts of the port fields while they are edited and decides which errors to show. The
 * field index ties everything together: texts, touched flags, labels and errors share one order,
 * with the mixed port at 0. load() fills the form, edit() changes one field, submit() checks them
 * all, and values() gives the numbers once submit() has answered true. Errors are always
 * recomputed for the whole form from the current texts.
 */
#include "ui/app/config/ports_form.h"

#include "l10n/app_localizations.h"
#include "ui/app/config/config_fields.h"

namespace varnel::ui {

namespace ports {

std::optional<qint64> portValue(const QString& text) {
    return config::parseWholeNumber(text);
}

// The checks run from the most basic to the most specific and the first failure wins, so the
// comparison with other fields sees only a number within range. An index outside the array makes
// at() throw.
PortError validatePort(int index, const std::array<QString, kFieldCount>& texts) {
    const QString& text = texts.at(static_cast<std::size_t>(index));
    if (text.isEmpty()) {
        return PortError::empty;
    }
    const std::optional<qint64> value = portValue(text);
    if (!value) {
        return PortError::notNumber;
    }
    // A further listener may be off; the mixed port is always on.
    if (index > 0 && *value == 0) {
        return PortError::none;
    }
    if (*value < kMinPort || *value > kMaxPort) {
        return PortError::range;
    }
    for (int other = 0; other < kFieldCount; ++other) {
        // Numbers are compared, not texts, so "7890" and " 7890 " conflict. A field that does not
        // parse gives none and matches nothing. A further port of 0 has already returned above, so
        // several can be off at once.
        if (other != index && portValue(texts.at(static_cast<std::size_t>(other))) == value) {
            return PortError::conflict;
        }
    }
    return PortError::none;
}

const char* labelKey(int index) {
    // The order must match the values in load(), since both are addressed by the same index.
    static constexpr std::array<const char*, kFieldCount> keys = {"mixedPort", "port", "socksPort",
                                                                  "redirPort", "tproxyPort"};
    return keys.at(static_cast<std::size_t>(index));
}

QString errorText(int index, PortError error) {
    const AppLocalizations& l = AppLocalizations::instance();
    const QString label = l.text(QString::fromLatin1(labelKey(index)));
    switch (error) {
    case PortError::none:
        return QString();
    case PortError::empty:
        return l.emptyTip(label);
    case PortError::notNumber:
        return l.numberTip(label);
    case PortError::range:
        return l.portTip(label);
    case PortError::conflict:
        return l.text(QStringLiteral("portConflictTip"));
    }
    return QString();
}

} // namespace ports

using namespace ports;

PortsForm::PortsForm(QObject* parent) : QObject(parent) {
    // One empty text per field, so QML can index the errors before load() is called.
    for (int i = 0; i < kFieldCount; ++i) {
        m_errors << QString();
    }
    connect(&AppLocalizations::instance(), &AppLocalizations::languageChanged, this, [this] {
        emit labelsChanged();
        // The messages contain the translated label, so they have to be built again as well.
        refreshErrors();
    });
}

QStringList PortsForm::texts() const {
    return QStringList(m_texts.begin(), m_texts.end());
}

QStringList PortsForm::labels() const {
    QStringList out;
    for (int i = 0; i < kFieldCount; ++i) {
        out << AppLocalizations::instance().text(QString::fromLatin1(labelKey(i)));
    }
    return out;
}

void PortsForm::setExpanded(bool expanded) {
    if (expanded == m_expanded) {
        return;
    }
    m_expanded = expanded;
    emit expandedChanged();
}

void PortsForm::load(qint64 mixedPort, qint64 port, qint64 socksPort, qint64 redirPort, qint64 tproxyPort) {
    const std::array<qint64, kFieldCount> values = {mixedPort, port, socksPort, redirPort, tproxyPort};
    for (std::size_t i = 0; i < values.size(); ++i) {
        m_texts.at(i) = QString::number(values.at(i));
    }
    // Loaded values count as untouched, so even an invalid one shows no error until it is edited
    // or submitted. The flags are cleared before refreshErrors() reads them.
    m_touched = {};
    emit textsChanged();
    refreshErrors();
}

void PortsForm::edit(int index, const QString& text) {
    if (index < 0 || index >= kFieldCount) {
        return;
    }
    const auto i = static_cast<std::size_t>(index);
    // The field counts as touched even when the text is the same as before.
    m_touched.at(i) = true;
    if (m_texts.at(i) != text) {
        m_texts.at(i) = text;
        emit textsChanged();
    }
    // All fields are checked again because one edit can change another's error. If two touched
    // fields hold 8080 and one becomes 8081, the conflict disappears from both.
    refreshErrors();
}

bool PortsForm::submit() {
    // From here on every field may show its error, including those the user never edited.
    m_touched.fill(true);
    refreshErrors();
    bool valid = true;
    bool hiddenInvalid = false;
    for (int i = 0; i < kFieldCount; ++i) {
        if (validatePort(i, m_texts) != PortError::none) {
            valid = false;
            // The mixed port at index 0 is left out, so an error there alone does not expand the
            // form.
            hiddenInvalid = hiddenInvalid || i > 0;
        }
    }
    if (hiddenInvalid) {
        setExpanded(true);
    }
    return valid;
}

QVariantList PortsForm::values() const {
    QVariantList out;
    for (const QString& text : m_texts) {
        // An empty or unreadable text becomes 0, which for a further port is the same as off, so
        // the result is meaningful only after a successful submit().
        out << QVariant(portValue(text).value_or(0));
    }
    return out;
}

void PortsForm::refreshErrors() {
    QStringList next;
    for (int i = 0; i < kFieldCount; ++i) {
        // An untouched field gets an empty text here whatever it holds, while submit() judges it
        // by validatePort() directly.
        next << (m_touched.at(static_cast<std::size_t>(i)) ? errorText(i, validatePort(i, m_texts))
                                                           : QString());
    }
    // Typing that leaves the messages as they were sends no signal.
    if (next != m_errors) {
        m_errors = next;
        emit errorsChanged();
    }
}

} // namespace varnel::ui
