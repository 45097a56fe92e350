#pragma once
// `OverridePageModel` (QML, import Varnel.App): the override page of one profile. Its override type,
// whether the service account manages it (which changes the page's texts), the type change, the
// read-only preview of the final configuration, and the apply when the page is left (the core is set
// up again only when the profile's setup changed).

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

#include "models/profile.h"
#include "state/framework/container.h"

namespace varnel::ui {

class OverridePageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString profileId READ profileId WRITE setProfileId NOTIFY profileChanged)
    Q_PROPERTY(bool exists READ exists NOTIFY profileChanged)
    Q_PROPERTY(bool managed READ managed NOTIFY profileChanged)
    Q_PROPERTY(QString overwriteType READ overwriteType NOTIFY profileChanged)
    Q_PROPERTY(QString title READ title NOTIFY textsChanged)
    Q_PROPERTY(QString typeHeader READ typeHeader NOTIFY textsChanged)
    Q_PROPERTY(QString typeDescription READ typeDescription NOTIFY textsChanged)

public:
    explicit OverridePageModel(QObject* parent = nullptr);
    ~OverridePageModel() override;

    void attach(state::Root& root);

    QString profileId() const { return m_profileId; }
    void setProfileId(const QString& id);
    bool exists() const { return m_profile.has_value(); }
    bool managed() const { return m_managed; }
    // "standard" or "script"; "standard" for a missing profile.
    QString overwriteType() const;
    QString title() const;
    QString typeHeader() const;
    QString typeDescription() const;

    // "standard" or "script"; written even when it is the current type.
    Q_INVOKABLE void setType(const QString& type);
    // previewReady(title, yaml, failure) follows while the page is still there (the failure's words
    // and no text when the configuration could not be built); nothing for a missing profile.
    Q_INVOKABLE void preview();
    // The page is closing.
    Q_INVOKABLE void leave();

    QCoro::Task<void> runPreview();

signals:
    void profileChanged();
    void textsChanged();
    void previewReady(const QString& title, const QString& text, const QString& failure);

private:
    void resubscribe();
    void rebuild();

    QPointer<state::Root> m_root;
    std::vector<state::Subscription> m_subscriptions;
    QString m_profileId;
    std::optional<Profile> m_profile;
    bool m_managed = false;
};

} // namespace varnel::ui
