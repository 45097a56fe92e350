#pragma once
// The initial runtime values: built once at start-up, each field seeding the state container of the
// same meaning. Never stored, never replaced.

#include <QList>
#include <QSizeF>
#include <QString>

#include <optional>

#include "common/enums.h"
#include "common/fixed.h"
#include "models/core/core_replies.h"
#include "models/record.h"
#include "models/reported.h"
#include "models/task_state.h"
#include "models/view_state.h"

namespace varnel {

// An installed application package of a platform that has them; this client never makes one.
struct Package {
    QString packageName;
    QString label;

    VARNEL_RECORD(Package, packageName, label)
};

// The style of the system's status and navigation bars; only platforms with such bars use it.
struct SystemUiOverlayStyle {
    VARNEL_RECORD(SystemUiOverlayStyle)
};

struct AppState {
    bool isInit = false;
    bool backBlock = false;
    PageLabel pageLabel = PageLabel::dashboard;
    QList<Package> packages;
    qint64 sortNum = 0;
    QSizeF viewSize{0, 0};
    double sideWidth = 0;
    DelayMap delayMap;
    QList<Group> groups;
    qint64 checkIpNum = 0;
    Brightness brightness = Brightness::light;
    std::optional<qint64> runTime; // milliseconds since the proxy started; none while stopped
    QList<ExternalProvider> providers;
    std::optional<QString> localIp;
    FixedList<TrackerInfo> requests{1000};
    qint64 version = 0; // the operating system's major version (0 when it did not answer)
    FixedList<Log> logs{1000};
    FixedList<Traffic> traffics{30};
    Traffic totalTraffic;
    bool realTunEnable = false;
    bool loading = false;
    SystemUiOverlayStyle systemUiOverlayStyle;
    CoreStatus coreStatus = CoreStatus::connecting;

    // The start-up values: everything initial but the system's brightness and major version.
    static AppState initial(Brightness brightness, qint64 version);

    bool operator==(const AppState&) const = default;
    QString toString() const;
    std::size_t hash(std::size_t seed = 0) const;
    friend std::size_t qHash(const AppState& state, std::size_t seed = 0) { return state.hash(seed); }
};

} // namespace varnel
