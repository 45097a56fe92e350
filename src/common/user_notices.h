#pragma once
// What the user must hear of that is met where no window or controller exists yet: the launch reads
// and writes files of the home before the first frame, some of them on workers. Each is noted here as
// a catalogue key with at most one label, kept until the controller attaches, and then told once as a
// short message (the same notice twice in one run is told once). Any thread may note one; it is told
// on the application's thread.

#include <QString>

#include <functional>

namespace varnel {

struct UserNotice {
    QString key;   // catalogue key of the words
    QString label; // what fills the key's label (a file's short name); empty for a key without one
    bool operator==(const UserNotice&) const = default;
};

// Tells the user, now when a sink is installed, else once one is.
void tellUser(UserNotice notice);

// From now on every notice goes to `show` on the application's thread; those noted before go to it
// at once, in the order they came. An empty function keeps the notices again until the next sink.
void setUserNoticeSink(std::function<void(const UserNotice&)> show);

} // namespace varnel
