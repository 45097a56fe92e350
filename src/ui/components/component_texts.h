#pragma once
// Services the component library takes from its host instead of importing the application layer.
//
// ComponentTexts: the few catalogue texts the components show themselves ("Search", "Submit", "Reset",
// ...), by message key, English until the host injects its catalogue with setTexts(). Components bind
// `ComponentTexts.texts.<key>` as the default of a text property, so a caller may still pass its own.
//
// QuickActionSettings: what the theme and language quick actions show and where their choices go. The
// host binds `themeMode`, `locale` and `interfaceLanguage` to its settings and applies the requests the
// signals carry; the components never write a setting themselves.

#include <QObject>
#include <QPointer>
#include <QQmlComponent>
#include <QtQml/qqmlregistration.h>
#include <QVariantMap>

namespace varnel::ui {

class ComponentTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY textsChanged)
public:
    explicit ComponentTexts(QObject* parent = nullptr);

    QVariantMap texts() const { return m_texts; }
    // The English texts, overlaid with `texts` (keys the map lacks keep their English text).
    Q_INVOKABLE void setTexts(const QVariantMap& texts);
    Q_INVOKABLE QString text(const QString& key) const;
    // A one-argument message: "{label}" in the key's text replaced by `label`.
    Q_INVOKABLE QString withLabel(const QString& key, const QString& label) const;

    static QVariantMap englishTexts();

signals:
    void textsChanged();

private:
    QVariantMap m_texts;
};

class QuickActionSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // "system", "light" or "dark".
    Q_PROPERTY(QString themeMode READ themeMode WRITE setThemeMode NOTIFY themeModeChanged)
    // The language setting ("en", "zh_CN", ...); empty for none (follow the system).
    Q_PROPERTY(QString locale READ locale WRITE setLocale NOTIFY localeChanged)
    // The language the interface currently shows (its locale name), used for the badge of no setting.
    Q_PROPERTY(QString interfaceLanguage READ interfaceLanguage WRITE setInterfaceLanguage NOTIFY
                   interfaceLanguageChanged)
    // The theme screen, pushed as a full page by the theme menu's last entry (the host supplies it).
    Q_PROPERTY(QQmlComponent* themePage READ themePage WRITE setThemePage NOTIFY themePageChanged)
public:
    explicit QuickActionSettings(QObject* parent = nullptr) : QObject(parent) {}

    QString themeMode() const { return m_themeMode; }
    void setThemeMode(const QString& mode);
    QString locale() const { return m_locale; }
    void setLocale(const QString& locale);
    QString interfaceLanguage() const { return m_interfaceLanguage; }
    void setInterfaceLanguage(const QString& language);
    QQmlComponent* themePage() const { return m_themePage; }
    void setThemePage(QQmlComponent* page);

    // "ZH", "JA", "RU" or "EN" from the setting's language code, or from the interface language when
    // the setting is empty or no locale text.
    Q_INVOKABLE static QString badgeForLocale(const QString& setting, const QString& interfaceLanguage);
    // The menu text of a language value: its own name in that language; anything unknown is English.
    Q_INVOKABLE static QString labelForLocale(const QString& value);
    // The language code of a setting text ("zh_CN" -> "zh"), empty when the text is no locale.
    Q_INVOKABLE static QString languageCode(const QString& setting);

    // The menus call these; the host applies them to its settings.
    Q_INVOKABLE void chooseThemeMode(const QString& mode) { emit themeModeRequested(mode); }
    Q_INVOKABLE void chooseLocale(const QString& value) { emit localeRequested(value); }
    Q_INVOKABLE void requestThemeView() { emit themeViewRequested(); }

signals:
    void themeModeChanged();
    void localeChanged();
    void interfaceLanguageChanged();
    void themePageChanged();
    void themeModeRequested(const QString& mode);
    // Empty: back to the system's language.
    void localeRequested(const QString& locale);
    void themeViewRequested();

private:
    QString m_themeMode = QStringLiteral("system");
    QString m_locale;
    QString m_interfaceLanguage = QStringLiteral("en");
    QPointer<QQmlComponent> m_themePage;
};

} // namespace varnel::ui
