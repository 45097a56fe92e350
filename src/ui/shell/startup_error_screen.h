#pragma once
// The start-up error screen in its bare frame: a QML engine of its own that shows only
// InitErrorScreen (no managers, no catalogue, the default light colours). It stays until the user
// closes the window, which ends the process with status 1, as a failed start ends.

#include <QString>

namespace varnel::ui {

// Shows the screen; false when it could not be loaded (nothing can be shown then).
bool showStartupErrorScreen(const QString& error, const QString& stackTrace);

} // namespace varnel::ui
