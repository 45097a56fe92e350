#pragma once
// `ProfileEditModel` (QML, import Varnel.App): the edit sheet of one profile. It holds the form (name,
// URL, automatic update and its interval), the file information, the text last taken from the editor
// page (cached) and the new text waiting for Save (pending bytes). Nothing is stored before save().
//
// The sheet sets `profileId` once. It closes on closeRequested(); its back guard asks leave() (true:
// close now; false: a question is shown and closeRequested() follows when the sheet should go). The
// editor page of the profile text opens on openEditorRequested(title, content); its save button calls
// editorSave(text) and its back guard editorLeave(title, text) (true: leave now); the page closes on
// editorCloseRequested() (its text accepted) or editorDiscardRequested().

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

#include "models/profile.h"

namespace varnel {
class AppController;
}

namespace varnel::ui {

class ProfileEditModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString profileId READ profileId WRITE setProfileId NOTIFY profileChanged)
    Q_PROPERTY(QString title READ title NOTIFY profileChanged)
    Q_PROPERTY(bool hasUrl READ hasUrl NOTIFY profileChanged)
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY formChanged)
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY formChanged)
    Q_PROPERTY(bool autoUpdate READ autoUpdate WRITE setAutoUpdate NOTIFY formChanged)
    Q_PROPERTY(QString interval READ interval WRITE setInterval NOTIFY formChanged)
    Q_PROPERTY(QString labelError READ labelError NOTIFY errorsChanged)
    Q_PROPERTY(QString urlError READ urlError NOTIFY errorsChanged)
    Q_PROPERTY(QString intervalError READ intervalError NOTIFY errorsChanged)
    Q_PROPERTY(bool hasFileInfo READ hasFileInfo NOTIFY fileInfoChanged)
    Q_PROPERTY(QString fileInfoText READ fileInfoText NOTIFY fileInfoChanged)
    Q_PROPERTY(bool hasPendingBytes READ hasPendingBytes NOTIFY pendingChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    explicit ProfileEditModel(QObject* parent = nullptr);
    // A change of the current profile reaches the core once the sheet has gone.
    ~ProfileEditModel() override;

    QString profileId() const;
    void setProfileId(const QString& id);
    // The same for C++ callers (tests): the sheet of this profile.
    void open(const Profile& profile);
    QString title() const;
    bool hasUrl() const { return m_hasUrl; }
    QString label() const { return m_label; }
    void setLabel(const QString& v);
    QString url() const { return m_url; }
    void setUrl(const QString& v);
    bool autoUpdate() const { return m_autoUpdate; }
    void setAutoUpdate(bool v);
    QString interval() const { return m_interval; }
    void setInterval(const QString& v);
    QString labelError() const { return m_labelError; }
    QString urlError() const { return m_urlError; }
    QString intervalError() const { return m_intervalError; }
    bool hasFileInfo() const { return m_fileInfo.has_value(); }
    QString fileInfoText() const;
    bool hasPendingBytes() const { return m_pending.has_value(); }
    bool busy() const { return m_busy; }
    std::optional<QString> cachedText() const { return m_cached; }
    std::optional<QByteArray> pendingBytes() const { return m_pending; }

    // Checks the shown fields; the messages appear under them. True when all are fine.
    Q_INVOKABLE bool validate();
    // The record Save stores (before any question about the automatic update).
    Profile editedProfile() const;

    Q_INVOKABLE void save();
    Q_INVOKABLE bool leave();
    Q_INVOKABLE void editText();
    Q_INVOKABLE void uploadFile();
    Q_INVOKABLE void editorSave(const QString& text);
    Q_INVOKABLE bool editorLeave(const QString& title, const QString& text);

    // The coroutines behind them (tests await them). runSave answers whether the sheet closes.
    QCoro::Task<bool> runSave();
    QCoro::Task<void> runLeave();
    QCoro::Task<void> runEditText();
    QCoro::Task<void> runUpload();
    QCoro::Task<void> runEditorSave(QString text);
    QCoro::Task<void> runEditorLeave(QString title, QString text);
    QCoro::Task<void> readFileInfo();

signals:
    void profileChanged();
    void formChanged();
    void errorsChanged();
    void fileInfoChanged();
    void pendingChanged();
    void busyChanged();
    void closeRequested();
    void openEditorRequested(const QString& title, const QString& content);
    void editorCloseRequested(const QString& text);
    void editorDiscardRequested();

private:
    AppController* controller(const char* operation) const;
    void setBusy(bool busy);
    void takeText(const QByteArray& bytes);

    std::optional<Profile> m_profile;
    bool m_hasUrl = false;
    QString m_label;
    QString m_url;
    bool m_autoUpdate = false;
    QString m_interval;
    QString m_labelError;
    QString m_urlError;
    QString m_intervalError;
    struct Info {
        qint64 size = 0;
        QDateTime modified;
    };
    std::optional<Info> m_fileInfo;
    std::optional<QString> m_cached;
    std::optional<QByteArray> m_pending;
    bool m_busy = false;
};

} // namespace varnel::ui
