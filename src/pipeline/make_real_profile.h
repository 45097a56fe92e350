#pragma once
// The final configuration builder: the profile as the core parsed it, with the client's own settings
// forced over it, every downloaded provider pointed at a file under profiles/providers/<id>/, the DNS
// section chosen, and the user's added rules put in front of the profile's rules ("rules" last).

#include <QString>

#include <QCoro/QCoroTask>

#include "models/json.h"
#include "models/task_state.h"

namespace varnel {

// The builder proper (`_makeRealProfileTask`): no side effects beyond its result. A section of the
// wrong shape (a "tun", "dns", "hosts" or "profile" that is no map, a provider "url" that is no text,
// a rule or nameserver that is no text, ...) throws JsonReadError; nothing is half-written.
Json makeRealProfile(const MakeRealProfileState& state);
// The same, taking the profile's map over instead of copying it.
Json makeRealProfile(MakeRealProfileState&& state);

// The builder on a background worker, on a copy of the state; its error reaches the caller unchanged.
QCoro::Task<Json> makeRealProfileTask(MakeRealProfileState state);

// A hosts or nameserver-policy value: split at runs of ",", " " and ";" with empty parts dropped; a
// list when more than one part remains, else the value text as it was (not trimmed).
Json splitConfigValue(const QString& value);

// The file of one HTTP provider: <profilesPath>/providers/<profileId>/<kind>/<md5 of url>, joined
// with the platform's separator. `kind` is "proxies" or "rules".
QString providerFilePath(const QString& profilesPath, qint64 profileId, const QString& kind,
                         const QString& url);

} // namespace varnel
