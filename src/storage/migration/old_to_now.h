#pragma once
// Conversion of data version 0 (settings, profiles, rules and scripts in one JSON document with text
// ids) into the current layout: a settings document plus the records the database keeps, every
// record under a new id. Script files are written to the target's scripts folder and profile files
// copied from the source's profiles folder to the target's under their new names.

#include <QString>

#include <QCoro/QCoroTask>

#include "models/json.h"
#include "models/task_state.h"

namespace varnel {

// The conversion itself; runs on any thread. The document is changed in place and becomes the
// result's settings; its lists (scripts, rules, profiles) become the records and leave it, so the
// settings carry no second copy of them. Values of unexpected kinds throw JsonReadError; files
// written before a failure stay. An old id becomes part of a file name only when it cannot lead out
// of the profiles folder (mayNameFile): any other id converts its record but copies no file. Every
// profile whose file is not copied (a refused id, a missing file) is logged.
MigrationData oldToNow(Json document, const QString& sourceDir, const QString& targetDir);

// The conversion on a short-lived worker, with the home directory as source and target.
QCoro::Task<MigrationData> oldToNowTask(Json document);

// Whether an old id may name a file: not empty, and no separator, "..", ":" or NUL in it. The old
// id generator did not always make numbers.
bool mayNameFile(const QString& id);

} // namespace varnel
