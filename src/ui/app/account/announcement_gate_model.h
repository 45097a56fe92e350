#pragma once
// The announcement gate over the signed-in home page: after the first frame and after every change of
// the session container it loads the signed-in zone's announcement and shows it once per token (zone
// and read token); an announcement that pops up once is marked read when its dialog closes and not
// shown again. At most one dialog of a gate is open: overlapping checks test the showing flag and the
// handled token again right before opening.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace varnel::ui {

class AnnouncementGateModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool showing READ showing NOTIFY showingChanged)
public:
    explicit AnnouncementGateModel(QObject* parent = nullptr);
    ~AnnouncementGateModel() override;

    bool showing() const { return m_showing; }
    std::optional<QString> lastToken() const { return m_lastToken; }

    // The first check and the subscription to the session container (call after the first frame).
    Q_INVOKABLE void start();
    QCoro::Task<void> check();

signals:
    void showingChanged();

private:
    bool m_showing = false;
    std::optional<QString> m_lastToken;
    std::shared_ptr<void> m_watch;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace varnel::ui
