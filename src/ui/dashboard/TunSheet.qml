import QtQuick
import Varnel.App
import Varnel.Components

// The TUN tile's sheet: the TUN switch and the stack, the same rows as on the network page.
AdaptiveSheetScaffold {
    objectName: "tunSheet"
    title: AppLocalizations.tun
    SettingsRows {
        TunItem {}
        TunStackItem {}
    }
}
