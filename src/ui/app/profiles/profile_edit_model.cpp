/*
 * Edits one profile on a copy: opening fills the form from the record, the setters and the editor
 * change only members here, and runSave() hands the opened record, the edited one and the pending
 * bytes to the controller. Most invokable actions start a coroutine through runDetached(). A
 * coroutine that goes on using the model after a wait first tests a QPointer, since the sheet may
 * be destroyed meanwhile. Saving and checking the editor's text share m_busy, so neither starts
 * while the other runs. Accepted editor text reaches both m_cached and m_pending, an uploaded file
 * only m_pending.
 */
#include "ui/app/profiles/profile_edit_model.h"

#include <QFileInfo>
#include <QPointer>
#include <QQmlInfo>

#include <chrono>

#include "app/app_controller.h"
#include "app/composition_root.h"
#include "app/detached.h"
#include "app/profiles_screen.h"
#include "bridge/profile/profile_files.h"
#include "common/datetime.h"
#include "common/text.h"
#include "l10n/app_localizations.h"
#include "ui/app/profiles/profile_list_model.h"

namespace varnel::ui {

namespace {

// "justNow" is the one key looked up without a number; the others get r.count for their text.
QString relativeTimeText(const RelativeTime& r) {
    if (r.key == QLatin1String("justNow")) {
        return appLocalizations().text(r.key);
    }
    return appLocalizations().textWithCount(r.key, r.count);
}

QString catalogueText(const char* key) {
    return appLocalizations().text(QString::fromLatin1(key));
}

} // namespace

ProfileEditModel::ProfileEditModel(QObject* parent) : QObject(parent) {
    // The file information holds a relative time worded in the current language, so a language
    // change makes QML read it again.
    connect(&AppLocalizations::instance(), &AppLocalizations::languageChanged, this,
            &ProfileEditModel::fileInfoChanged);
}

ProfileEditModel::~ProfileEditModel() {
    // Runs however the sheet was closed, saved or not. The root is asked for directly, so its
    // absence gives no warning here.
    if (CompositionRoot* root = CompositionRoot::current()) {
        root->controller().autoApplyProfile();
    }
}

AppController* ProfileEditModel::controller(const char* operation) const {
    CompositionRoot* root = CompositionRoot::current();
    if (!root) {
        qmlWarning(this) << operation << ": the controller layer is not built";
        return nullptr;
    }
    return &root->controller();
}

QString ProfileEditModel::profileId() const {
    return m_profile ? QString::number(m_profile->id) : QString();
}

// Writing the id that is already open returns at once, which keeps unsaved edits from being
// overwritten by a reload. An unreadable id, or one the store does not have, leaves the model as
// it was and sends no signal.
void ProfileEditModel::setProfileId(const QString& id) {
    if (id == profileId()) {
        return;
    }
    const auto parsed = idFromText(id);
    AppController* c = controller("profileId");
    if (!parsed || !c) {
        return;
    }
    if (const std::optional<Profile> profile = c->store().profile(*parsed)) {
        open(*profile);
    }
}

void ProfileEditModel::open(const Profile& profile) {
    m_profile = profile;
    // Taken from the stored record and not from the field: emptying the URL later leaves this
    // true, so validate() still checks the empty URL.
    m_hasUrl = !profile.url.isEmpty();
    m_label = profile.label;
    m_url = profile.url;
    m_autoUpdate = profile.autoUpdate;
    // The cast drops what is below a whole minute: 90 seconds show as "1", 30 seconds as "0".
    m_interval =
        QString::number(std::chrono::duration_cast<std::chrono::minutes>(profile.autoUpdateDuration).count());
    m_labelError.clear();
    m_urlError.clear();
    m_intervalError.clear();
    m_fileInfo.reset();
    m_cached.reset();
    m_pending.reset();
    // Signals go out only after every field is replaced, so a handler never sees a mix of two
    // profiles.
    emit profileChanged();
    emit formChanged();
    emit errorsChanged();
    emit fileInfoChanged();
    emit pendingChanged();
    // Must follow the reset of m_fileInfo, because readFileInfo() keeps a value that is already
    // there.
    runDetached(readFileInfo(), QStringLiteral("[QML] profile file information"));
}

QString ProfileEditModel::title() const {
    return m_profile ? m_profile->realLabel() : QString();
}

void ProfileEditModel::setLabel(const QString& v) {
    if (v != m_label) {
        m_label = v;
        emit formChanged();
    }
}

void ProfileEditModel::setUrl(const QString& v) {
    if (v != m_url) {
        m_url = v;
        emit formChanged();
    }
}

void ProfileEditModel::setAutoUpdate(bool v) {
    if (v != m_autoUpdate) {
        m_autoUpdate = v;
        emit formChanged();
    }
}

void ProfileEditModel::setInterval(const QString& v) {
    if (v != m_interval) {
        m_interval = v;
        emit formChanged();
    }
}

QString ProfileEditModel::fileInfoText() const {
    if (!m_fileInfo) {
        return QString();
    }
    return FileInfo{m_fileInfo->size, m_fileInfo->modified}.desc(&relativeTimeText);
}

void ProfileEditModel::setBusy(bool busy) {
    if (busy != m_busy) {
        m_busy = busy;
        emit busyChanged();
    }
}

// The three results are worked out before the return, so all messages appear together. Fields that
// do not apply get an empty message: with automatic update off, an interval of "abc" does not
// block saving.
bool ProfileEditModel::validate() {
    m_labelError = validateProfileName(m_label);
    m_urlError = m_hasUrl ? validateProfileUrl(m_url) : QString();
    m_intervalError = m_hasUrl && m_autoUpdate ? validateUpdateInterval(m_interval) : QString();
    emit errorsChanged();
    return m_labelError.isEmpty() && m_urlError.isEmpty() && m_intervalError.isEmpty();
}

Profile ProfileEditModel::editedProfile() const {
    if (!m_profile) {
        return Profile{};
    }
    // A hidden interval that is no whole number of minutes above 0 leaves the stored one as it is.
    const std::optional<int> minutes = parseIntervalMinutes(m_interval);
    // Minutes are widened to the record's microseconds: "15" becomes 900,000,000.
    return m_profile->copyWith(
        {.label = m_label,
         .url = m_url,
         .autoUpdateDuration = minutes ? std::chrono::microseconds(std::chrono::minutes(*minutes))
                                       : m_profile->autoUpdateDuration,
         .autoUpdate = m_autoUpdate});
}

void ProfileEditModel::takeText(const QByteArray& bytes) {
    // An empty array still counts as pending, since only the optional's presence is tested.
    m_pending = bytes;
    if (m_fileInfo) {
        // Shows the size and time of the new text before it is stored. The size counts bytes, so
        // for UTF-8 text it can exceed the number of characters.
        m_fileInfo = Info{bytes.size(), QDateTime::currentDateTime()};
        emit fileInfoChanged();
    }
    emit pendingChanged();
}

// ---------------------------------------------------------------- file information

QCoro::Task<void> ProfileEditModel::readFileInfo() {
    if (!m_profile) {
        co_return;
    }
    QPointer<ProfileEditModel> self(this);
    const QString path = co_await ProfileExtension::file(*m_profile);
    // self comes first: m_fileInfo is read through this, which is gone when self is null.
    if (!self || m_fileInfo) {
        co_return;
    }
    const QFileInfo info(path);
    m_fileInfo = Info{info.size(), info.lastModified()};
    emit fileInfoChanged();
}

// ---------------------------------------------------------------- save and leave

void ProfileEditModel::save() {
    // The model is a parameter and not a capture: parameters are copied into the coroutine frame,
    // while captures would die with the temporary lambda at the end of this statement.
    runDetached([](ProfileEditModel* model) -> QCoro::Task<void> { co_await model->runSave(); }(this),
                QStringLiteral("[QML] save profile"));
}

QCoro::Task<bool> ProfileEditModel::runSave() {
    AppController* c = controller("save");
    // validate() stands last, so error messages change only when a save could really start.
    if (!c || !m_profile || m_busy || !validate()) {
        co_return false;
    }
    setBusy(true);
    QPointer<ProfileEditModel> self(this);
    bool closes = false;
    try {
        closes = co_await c->saveProfileEdit(*m_profile, editedProfile(), m_pending);
    } catch (...) {
        // Without this reset a failed save would leave the model busy, and leave() would refuse
        // from then on.
        if (self) {
            self->setBusy(false);
        }
        throw;
    }
    if (!self) {
        co_return closes;
    }
    setBusy(false);
    if (closes) {
        emit closeRequested();
    }
    co_return closes;
}

// Only pending text leads to a question; changed form fields alone do not. During a save the
// answer is false without a question, and the save itself decides about closing.
bool ProfileEditModel::leave() {
    if (m_busy) {
        return false;
    }
    if (!m_pending) {
        return true;
    }
    runDetached(runLeave(), QStringLiteral("[QML] leave profile"));
    return false;
}

QCoro::Task<void> ProfileEditModel::runLeave() {
    AppController* c = controller("leave");
    if (!c) {
        co_return;
    }
    QPointer<ProfileEditModel> self(this);
    const std::optional<bool> answer =
        co_await c->globalState().showMessage(catalogueText("fileIsUpdate"), catalogueText("tip"));
    if (!self) {
        co_return;
    }
    // Both "no" and a missing answer close without saving. After "yes" runSave() sends
    // closeRequested() itself, and a failed validation keeps the sheet open.
    if (answer == std::optional<bool>(true)) {
        co_await runSave();
    } else {
        emit closeRequested();
    }
}

// ---------------------------------------------------------------- the profile text

void ProfileEditModel::editText() {
    runDetached(runEditText(), QStringLiteral("[QML] edit profile text"));
}

QCoro::Task<void> ProfileEditModel::runEditText() {
    AppController* c = controller("editText");
    if (!c || !m_profile) {
        co_return;
    }
    QPointer<ProfileEditModel> self(this);
    if (!m_cached) {
        const std::optional<QString> stored = co_await c->readProfileText(m_profile->id);
        if (!self) {
            co_return;
        }
        // Tested again because the cache may have been filled during the read; newer text must not
        // be replaced by the stored one.
        if (stored && !m_cached) {
            m_cached = stored;
        }
    }
    // If nothing could be read, the editor opens empty and m_cached stays unset, so the next
    // opening reads again.
    emit openEditorRequested(title(), m_cached.value_or(QString()));
}

void ProfileEditModel::uploadFile() {
    runDetached(runUpload(), QStringLiteral("[QML] upload profile file"));
}

QCoro::Task<void> ProfileEditModel::runUpload() {
    AppController* c = controller("uploadFile");
    if (!c) {
        co_return;
    }
    QPointer<ProfileEditModel> self(this);
    const std::optional<platform::PickedFile> picked = co_await c->pickProfileFile();
    if (!self || !picked || !picked->bytes || picked->bytes->isEmpty()) {
        co_return;
    }
    // The editor keeps showing the text last cached: an upload replaces only what Save writes.
    takeText(*picked->bytes);
}

void ProfileEditModel::editorSave(const QString& text) {
    runDetached(runEditorSave(text), QStringLiteral("[QML] check profile text"));
}

// The text is taken by value because the coroutine outlives the caller's argument.
QCoro::Task<void> ProfileEditModel::runEditorSave(QString text) {
    AppController* c = controller("editorSave");
    if (!c || m_busy) {
        co_return;
    }
    setBusy(true);
    QPointer<ProfileEditModel> self(this);
    const std::optional<QString> message = co_await c->validateProfileText(text);
    if (!self) {
        co_return;
    }
    setBusy(false);
    if (message) {
        // The editor stays open with the text; the user corrects it.
        co_await c->globalState().showMessage(*message, catalogueText("tip"));
        co_return;
    }
    // Set before the close signal, so a back guard that then asks editorLeave() with this text
    // finds it unchanged.
    m_cached = text;
    takeText(text.toUtf8());
    emit editorCloseRequested(text);
}

bool ProfileEditModel::editorLeave(const QString& title, const QString& text) {
    // Compares with what runEditText() handed to the editor, including the empty text used when
    // there is no cache.
    if (text == m_cached.value_or(QString())) {
        return true;
    }
    runDetached(runEditorLeave(title, text), QStringLiteral("[QML] leave profile text"));
    return false;
}

QCoro::Task<void> ProfileEditModel::runEditorLeave(QString title, QString text) {
    AppController* c = controller("editorLeave");
    if (!c) {
        co_return;
    }
    QPointer<ProfileEditModel> self(this);
    const std::optional<bool> answer =
        co_await c->globalState().showMessage(catalogueText("hasCacheChange"), title);
    if (!self) {
        co_return;
    }
    // "Yes" takes the same path as the save button, so text that fails the check keeps the editor
    // open. Otherwise m_cached stays untouched and the next opening shows the earlier text.
    if (answer == std::optional<bool>(true)) {
        co_await runEditorSave(text);
    } else {
        emit editorDiscardRequested();
    }
}

} // namespace varnel::ui
