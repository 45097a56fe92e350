#pragma once
// The start-up migration: reads the stored data version and brings data of older versions to the
// current layout (version 2). Version 0 is converted into a settings document plus database records
// (on a worker); versions 0 and 1 hand the data to the caller's handler, which stores it and answers
// the settings; version 2 is only read.
//
// Data written by a newer client (version above 2) is read like version 2 and never rewritten as
// version 2: no handler, no version written, no caches cleared.

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

#include "common/errors.h"
#include "models/config.h"
#include "models/json.h"
#include "models/task_state.h"

namespace varnel {

class Preferences;

inline constexpr auto kLocalDataDamagedText = "Local data is damaged. A reset is required to fix this issue.";

class Migration {
public:
    static constexpr int kCurrentVersion = 2;

    // Writes the records into the database, saves the settings and answers them.
    using Handler = std::function<QCoro::Task<Config>(MigrationData)>;
    // The version-0 conversion (oldToNowTask unless a test replaces it).
    using Converter = std::function<QCoro::Task<MigrationData>(Json)>;

    explicit Migration(Preferences& preferences, Converter converter = {});

    // configMap is what Preferences::getConfigMap answered. Fails with FormatError(kLocalDataDamagedText)
    // when current data cannot be read; a failure of the conversion or the handler passes on before
    // the version is written, so the next start tries again.
    QCoro::Task<Config> migrationIfNeeded(std::optional<Json> configMap, Handler handler);

    // The version read by the last migration (-1 before).
    int oldVersion() const { return m_oldVersion; }

private:
    Preferences& m_preferences;
    Converter m_converter;
    int m_oldVersion = -1;
};

// The process-wide instance over preferences().
Migration& migration();

} // namespace varnel
