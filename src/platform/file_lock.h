#pragma once
// An exclusive lock on a file, held until the object is destroyed (or the process ends), and not
// inherited by child processes: flock on Linux, LockFileEx on Windows. Tells another process whether
// something it finds (a folder of a running session) is still in use.

#include <memory>

#include "platform/single_instance_lock.h"

namespace varnel::platform {

std::unique_ptr<InstanceLockBackend> createFileLock();

} // namespace varnel::platform
