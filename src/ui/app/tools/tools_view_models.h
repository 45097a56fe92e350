#pragma once
// The view models of the tools page and its settings screens. Each is made by its page in QML,
// subscribes to containers of the process root when made and tells QML only of what changed.
//
//   ThemeColorModel       the colour grid's cells: the system's colour, then the user's colours
//   MoreToolsModel        the pages without a place in the navigation, for the tools page's "more" block
//   ManagedOverrideEntry  whether the current profile is a managed one (its override entry shows)
//   WebDavForm            the WebDAV account dialog's fields, checked and saved in one step
//   WebDavStatus          the connection check of the current WebDAV account

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

#include "models/config.h"
#include "models/theme_props.h"
#include "state/framework/container.h"

namespace varnel {
class DAVClient;
}

namespace varnel::ui {

// The colour cells in order: none (the system's colour) first, then the list.
QList<std::optional<quint32>> colorCells(const ThemeProps& props);

class ThemeColorModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    // The colour settings are their defaults (the reset button hides).
    Q_PROPERTY(bool atDefaults READ atDefaults NOTIFY changed)
    Q_PROPERTY(QString schemeVariant READ schemeVariant NOTIFY changed)
    // The selected colour (ARGB number), null for the system's.
    Q_PROPERTY(QVariant primaryColor READ primaryColor NOTIFY changed)
public:
    enum Role { ValueRole = Qt::UserRole + 1, IsSystemRole, SelectedRole };

    explicit ThemeColorModel(QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool atDefaults() const;
    QString schemeVariant() const;
    QVariant primaryColor() const;
    // Whether the colour (ARGB number) is one of the user's colours.
    Q_INVOKABLE bool contains(const QVariant& color) const;

    // Takes a new state, row by row (tests call it directly).
    void apply(const ThemeProps& props);

signals:
    void changed();

private:
    ThemeProps m_props;
    QList<std::optional<quint32>> m_cells;
    std::vector<state::Subscription> m_subscriptions;
};

// One entry of the "more" block: the page's label (a destination of the shell), icon and the catalogue
// key of its description.
struct MoreTool {
    QString label;
    QString icon;
    QString description;
    bool operator==(const MoreTool&) const = default;
};
// The navigation's pages kept out of the side and bottom navigation: requests, connections, resources,
// and logs while the core's log is switched on.
QList<MoreTool> moreTools(bool openLogs);

class MoreToolsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
public:
    enum Role { LabelRole = Qt::UserRole + 1, IconRole, DescriptionRole };

    explicit MoreToolsModel(QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void apply(const QList<MoreTool>& tools);

private:
    QList<MoreTool> m_tools;
    std::vector<state::Subscription> m_subscriptions;
};

class ManagedOverrideEntry : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    // The current profile's id as decimal text ("" when none): a 64-bit id does not survive a
    // JavaScript number.
    Q_PROPERTY(QString profileId READ profileId NOTIFY changed)
public:
    explicit ManagedOverrideEntry(QObject* parent = nullptr);
    bool shown() const { return m_shown; }
    QString profileId() const { return m_profileId ? QString::number(*m_profileId) : QString(); }

signals:
    void changed();

private:
    void refresh();

    bool m_shown = false;
    std::optional<qint64> m_profileId;
    std::vector<state::Subscription> m_subscriptions;
};

class WebDavForm : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString uri MEMBER m_uri NOTIFY fieldsChanged)
    Q_PROPERTY(QString user MEMBER m_user NOTIFY fieldsChanged)
    Q_PROPERTY(QString password MEMBER m_password NOTIFY fieldsChanged)
    // Filled by submit(); empty for a valid field.
    Q_PROPERTY(QString uriError READ uriError NOTIFY errorsChanged)
    Q_PROPERTY(QString userError READ userError NOTIFY errorsChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY errorsChanged)
    // The form was filled from stored settings (it offers Delete).
    Q_PROPERTY(bool editing READ editing NOTIFY fieldsChanged)
public:
    explicit WebDavForm(QObject* parent = nullptr);

    // The current account's fields, or empty ones when there is none.
    Q_INVOKABLE void load();
    // Checks every field; when all are valid stores the account and answers true.
    Q_INVOKABLE bool submit();

    QString uriError() const { return m_uriError; }
    QString userError() const { return m_userError; }
    QString passwordError() const { return m_passwordError; }
    bool editing() const { return m_editing; }

signals:
    void fieldsChanged();
    void errorsChanged();

private:
    QString m_uri;
    QString m_user;
    QString m_password;
    QString m_uriError;
    QString m_userError;
    QString m_passwordError;
    bool m_editing = false;
};

class WebDavStatus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // "none" (no account), "checking", "connected" or "failed".
    Q_PROPERTY(QString state READ state NOTIFY stateChanged)
public:
    explicit WebDavStatus(QObject* parent = nullptr);
    ~WebDavStatus() override;
    QString state() const { return m_state; }
    // Makes a new client for the current account, whose check the state follows.
    Q_INVOKABLE void recheck();

signals:
    void stateChanged();

private:
    void setState(const QString& state);

    QString m_state = QStringLiteral("none");
    // The newest client; earlier ones delete themselves once their check has answered.
    QPointer<DAVClient> m_client;
    std::vector<state::Subscription> m_subscriptions;
};

} // namespace varnel::ui
