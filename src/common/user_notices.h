#pragma once
// What the user must hear of that is met where no window or controller exists yet: the launch reads
// and writes files of the home before the first frame, some of them on workers. Each is noted here as
// a catalogue key with at most one label, kept until the controller attaches, and then told once (the
// same notice twice in one run is told once): as a short message, or, when something of the user's was
// lost or will not be kept past this run, as a notice that stays until the user closes it. Any thread
// may note one; it is told on the application's thread.

#include <QString>

#include <functional>

namespace varnel {

// How long a notice is on screen. A user who looks away from a short message never learns that their
// saved passwords are gone, or that what they enter now is not kept: such a notice stays until closed.
enum class NoticeStay { passing, untilClosed };

struct UserNotice {
    QString key;   // catalogue key of the words
    QString label; // what fills the key's label (a file's short name); empty for a key without one
    NoticeStay stay = NoticeStay::passing;
    bool operator==(const UserNotice&) const = default;
};

// Tells the user, now when a sink is installed, else once one is.
void tellUser(UserNotice notice);

// From now on every notice goes to `show` on the application's thread; those noted before go to it
// at once, in the order they came. An empty function keeps the notices again until the next sink.
void setUserNoticeSink(std::function<void(const UserNotice&)> show);

} // namespace varnel
