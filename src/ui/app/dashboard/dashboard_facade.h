#pragma once
// `App.dashboard`: the dashboard's operations (the tile list, the core status control, the quick
// switches and the network rows, the memory tile's release request) and its view models.

#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include "ui/app/dashboard/dashboard_view_models.h"
#include "ui/app/facade.h"

namespace varnel::ui {

class DashboardFacade : public Facade {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(varnel::ui::DashboardLayoutModel* layout READ layout CONSTANT)
    Q_PROPERTY(varnel::ui::StartButtonModel* startButton READ startButton CONSTANT)
    Q_PROPERTY(varnel::ui::LiveTrafficModel* traffic READ traffic CONSTANT)
    Q_PROPERTY(varnel::ui::MemoryModel* memory READ memory CONSTANT)
    Q_PROPERTY(varnel::ui::AddressModel* addresses READ addresses CONSTANT)
    Q_PROPERTY(varnel::ui::SwitchSettingsModel* settings READ settings CONSTANT)
public:
    explicit DashboardFacade(QObject* parent = nullptr);

    DashboardLayoutModel* layout() const { return m_layout; }
    StartButtonModel* startButton() const { return m_startButton; }
    LiveTrafficModel* traffic() const { return m_traffic; }
    MemoryModel* memory() const { return m_memory; }
    AddressModel* addresses() const { return m_addresses; }
    SwitchSettingsModel* settings() const { return m_settings; }

    // Stores the tiles in this order, by value name (unknown names are left out).
    Q_INVOKABLE void saveWidgets(const QStringList& widgets);
    // The core status control was pressed: confirm, then restart (nothing while connecting).
    Q_INVOKABLE void handleConnection();
    Q_INVOKABLE void showDetectionTip();
    // "rule", "global" or "direct".
    Q_INVOKABLE void changeMode(const QString& mode);
    Q_INVOKABLE void setTunEnable(bool enable);
    // "gvisor", "system" or "mixed".
    Q_INVOKABLE void setTunStack(const QString& stack);
    Q_INVOKABLE void setSystemProxy(bool enable);
    Q_INVOKABLE void setBypassDomain(const QStringList& patterns);
    Q_INVOKABLE void requestGc();

private:
    DashboardLayoutModel* m_layout;
    StartButtonModel* m_startButton;
    LiveTrafficModel* m_traffic;
    MemoryModel* m_memory;
    AddressModel* m_addresses;
    SwitchSettingsModel* m_settings;
};

} // namespace varnel::ui
