#pragma once
// The dashboard's view models, one per concern, each watching only the containers its tiles show
// and turning them into the texts and numbers the tiles draw. `App.dashboard` holds one of each.
// The live values (speed, totals, run time) change once a second, from the one update loop that
// writes the containers; these models only reformat what was written.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/fixed.h"
#include "common/num.h"
#include "models/reported.h"
#include "models/view_state.h"
#include "ui/app/dashboard/root_watcher.h"
#include "ui/app/dashboard/tile_list_model.h"

namespace varnel {
class AppController;
}

namespace varnel::ui {

// The controller for an operation, or none (with a warning naming it) while no controller is built.
using ControllerAccess = std::function<AppController*(const char* operation)>;

// The grid: its column count from the content width, the shown tiles and the addable ones.
class DashboardLayoutModel : public RootWatcher {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int columns READ columns NOTIFY columnsChanged)
    Q_PROPERTY(varnel::ui::TileListModel* tiles READ tiles CONSTANT)
    Q_PROPERTY(varnel::ui::TileListModel* addable READ addable CONSTANT)
public:
    explicit DashboardLayoutModel(QObject* parent = nullptr);

    int columns() const {
        ensureBound();
        return m_columns;
    }
    TileListModel* tiles() const {
        ensureBound();
        return m_tiles;
    }
    TileListModel* addable() const {
        ensureBound();
        return m_addable;
    }
    // The column count for a width (the same rule), for a grid laid out in a width of its own.
    Q_INVOKABLE int columnsFor(double width) const;

signals:
    void columnsChanged();

protected:
    void bind(state::Root& root, std::vector<state::Subscription>& subscriptions) override;
    void announceAll() override;

private:
    void apply(const QList<DashboardWidget>& stored, double contentWidth, bool announce);
    int m_columns = 8;
    TileListModel* m_tiles;
    TileListModel* m_addable;
};

// The start button: shown while a profile exists; `running` is the look (pause symbol and run time)
// which a press flips at once; the call follows after a quiet period. When the call has ended, the
// look takes the real running state again (unless a newer press is waiting), so a start or stop that
// failed does not leave the button in the pressed look.
class StartButtonModel : public RootWatcher {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(QString runTimeText READ runTimeText NOTIFY runTimeTextChanged)
public:
    StartButtonModel(ControllerAccess controller, QObject* parent = nullptr);
    ~StartButtonModel() override;

    bool shown() const {
        ensureBound();
        return m_shown;
    }
    bool running() const {
        ensureBound();
        return m_running;
    }
    QString runTimeText() const {
        ensureBound();
        return m_runTimeText;
    }
    Q_INVOKABLE void press();

signals:
    void shownChanged();
    void runningChanged();
    void runTimeTextChanged();

protected:
    void bind(state::Root& root, std::vector<state::Subscription>& subscriptions) override;
    void announceAll() override;

private:
    void setRunning(bool value);
    void runQueued(quint64 press);
    void callEnded(quint64 press);

    ControllerAccess m_controller;
    bool m_shown = false;
    bool m_running = false;
    bool m_isStart = false;
    QString m_runTimeText = QStringLiteral("00:00:00");
    // Presses so far; a call that ends while a later press exists leaves the look to that press.
    quint64 m_presses = 0;
    bool m_pending = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The speed tile and the traffic-usage tile.
class LiveTrafficModel : public RootWatcher {
    Q_OBJECT
    QML_ANONYMOUS
    // "↑ 1.5KB/s   ↓ 0B/s" of the newest sample (zeros without one).
    Q_PROPERTY(QString speedText READ speedText NOTIFY samplesChanged)
    // [[x, y], ...]: (0, 0), (1, 0), then one point per sample; a new list for every change.
    Q_PROPERTY(QVariantList chartPoints READ chartPoints NOTIFY samplesChanged)
    Q_PROPERTY(double upTotal READ upTotal NOTIFY totalChanged)
    Q_PROPERTY(double downTotal READ downTotal NOTIFY totalChanged)
    Q_PROPERTY(QString upValue READ upValue NOTIFY totalChanged)
    Q_PROPERTY(QString upUnit READ upUnit NOTIFY totalChanged)
    Q_PROPERTY(QString downValue READ downValue NOTIFY totalChanged)
    Q_PROPERTY(QString downUnit READ downUnit NOTIFY totalChanged)
public:
    explicit LiveTrafficModel(QObject* parent = nullptr);

    QString speedText() const {
        ensureBound();
        return m_speedText;
    }
    // Made when asked for (the chart takes series() instead).
    QVariantList chartPoints() const;
    const std::vector<QPointF>& series() const {
        ensureBound();
        return m_series;
    }
    double upTotal() const {
        ensureBound();
        return m_total.up;
    }
    double downTotal() const {
        ensureBound();
        return m_total.down;
    }
    QString upValue() const {
        ensureBound();
        return m_up.value;
    }
    QString upUnit() const {
        ensureBound();
        return m_up.unit;
    }
    QString downValue() const {
        ensureBound();
        return m_down.value;
    }
    QString downUnit() const {
        ensureBound();
        return m_down.unit;
    }

signals:
    void samplesChanged();
    void totalChanged();

protected:
    void bind(state::Root& root, std::vector<state::Subscription>& subscriptions) override;
    void announceAll() override;

private:
    void takeSamples(const FixedList<Traffic>& samples);
    void takeTotal(const Traffic& total);

    QString m_speedText;
    std::vector<QPointF> m_series;
    Traffic m_total;
    TrafficText m_up{QStringLiteral("0"), QStringLiteral("B")};
    TrafficText m_down{QStringLiteral("0"), QStringLiteral("B")};
};

// The memory figure, one for all memory tiles: the client's resident memory plus the core's while
// it is connected. Each shown tile holds a watch; while any is held the figure is refreshed after
// the next frame, then again every memoryPoll. The figure stays when the last tile goes, so a tile
// shown again starts from it.
class MemoryModel : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(double bytes READ bytes NOTIFY figureChanged)
    Q_PROPERTY(QString value READ value NOTIFY figureChanged)
    Q_PROPERTY(QString unit READ unit NOTIFY figureChanged)
    Q_PROPERTY(int watchers READ watchers NOTIFY watchersChanged)
public:
    MemoryModel(ControllerAccess controller, QObject* parent = nullptr);
    ~MemoryModel() override;

    double bytes() const { return m_bytes; }
    QString value() const { return m_show.value; }
    QString unit() const { return m_show.unit; }
    int watchers() const { return m_watchers; }

    Q_INVOKABLE void watch();
    Q_INVOKABLE void unwatch();
    // Sets the figure (what a refresh does with the controller's answer).
    void setBytes(double bytes);

signals:
    void figureChanged();
    void watchersChanged();

private:
    void startCycle(quint64 generation);
    void refresh(quint64 generation);

    ControllerAccess m_controller;
    double m_bytes = 0;
    TrafficText m_show{QStringLiteral("0"), QStringLiteral("B")};
    int m_watchers = 0;
    quint64 m_generation = 0;
    QTimer m_timer;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The network-detection tile (public address and flag) and the local-address tile.
class AddressModel : public RootWatcher {
    Q_OBJECT
    QML_ANONYMOUS
    // "address" (an address is known), "loading", or "timeout" (the last check found none).
    Q_PROPERTY(QString detectionState READ detectionState NOTIFY detectionChanged)
    Q_PROPERTY(QString ip READ ip NOTIFY detectionChanged)
    // The country's flag, or the code itself when it is not two letters; empty without an address.
    Q_PROPERTY(QString flag READ flag NOTIFY detectionChanged)
    // "loading" (being read), "none" (no network) or "address".
    Q_PROPERTY(QString localState READ localState NOTIFY localChanged)
    Q_PROPERTY(QString localIp READ localIp NOTIFY localChanged)
public:
    explicit AddressModel(QObject* parent = nullptr);

    QString detectionState() const {
        ensureBound();
        return m_detectionState;
    }
    QString ip() const {
        ensureBound();
        return m_ip;
    }
    QString flag() const {
        ensureBound();
        return m_flag;
    }
    QString localState() const {
        ensureBound();
        return m_localState;
    }
    QString localIp() const {
        ensureBound();
        return m_localIp;
    }
    // The "timeout" state's text in the interface language.
    Q_INVOKABLE QString timeoutText() const;

signals:
    void detectionChanged();
    void localChanged();

protected:
    void bind(state::Root& root, std::vector<state::Subscription>& subscriptions) override;
    void announceAll() override;

private:
    void takeDetection(const NetworkDetectionState& state);
    void takeLocal(const std::optional<QString>& ip);

    QString m_detectionState = QStringLiteral("loading");
    QString m_ip;
    QString m_flag;
    QString m_localState = QStringLiteral("loading");
    QString m_localIp;
};

// The settings the mode tiles, the switch tiles and the network rows show, each with its own
// signal so that a row redraws only when its own setting changes.
class SwitchSettingsModel : public RootWatcher {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString mode READ mode NOTIFY modeChanged)
    Q_PROPERTY(bool tunEnable READ tunEnable NOTIFY tunEnableChanged)
    Q_PROPERTY(QString tunStack READ tunStack NOTIFY tunStackChanged)
    Q_PROPERTY(bool systemProxy READ systemProxy NOTIFY systemProxyChanged)
    Q_PROPERTY(QStringList bypassDomain READ bypassDomain NOTIFY bypassDomainChanged)
    // The value names in their order, for the mode choices and the stack dialog.
    Q_PROPERTY(QStringList modes READ modes CONSTANT)
    Q_PROPERTY(QStringList tunStacks READ tunStacks CONSTANT)
public:
    explicit SwitchSettingsModel(QObject* parent = nullptr);

    QString mode() const {
        ensureBound();
        return m_mode;
    }
    bool tunEnable() const {
        ensureBound();
        return m_tunEnable;
    }
    QString tunStack() const {
        ensureBound();
        return m_tunStack;
    }
    bool systemProxy() const {
        ensureBound();
        return m_systemProxy;
    }
    QStringList bypassDomain() const {
        ensureBound();
        return m_bypassDomain;
    }
    QStringList modes() const;
    QStringList tunStacks() const;

signals:
    void modeChanged();
    void tunEnableChanged();
    void tunStackChanged();
    void systemProxyChanged();
    void bypassDomainChanged();

protected:
    void bind(state::Root& root, std::vector<state::Subscription>& subscriptions) override;
    void announceAll() override;

private:
    QString m_mode = QStringLiteral("rule");
    bool m_tunEnable = false;
    QString m_tunStack = QStringLiteral("mixed");
    bool m_systemProxy = true;
    QStringList m_bypassDomain;
};

} // namespace varnel::ui
