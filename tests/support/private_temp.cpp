#include "private_temp.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace varnel::test {

namespace {

// Short: the test homes are made inside, and a socket's path in one must still fit its address.
constexpr char kPrefix[] = "vtest-";

// The id and start time a folder's name carries; false for any other name.
bool parseFolderName(const std::string& name, pid_t* pid, unsigned long long* ticks) {
    const std::size_t prefix = sizeof kPrefix - 1;
    if (name.compare(0, prefix, kPrefix) != 0) {
        return false;
    }
    const std::size_t dash = name.find('-', prefix);
    if (dash == std::string::npos || dash == prefix || dash + 1 == name.size()) {
        return false;
    }
    const std::string id = name.substr(prefix, dash - prefix);
    const std::string start = name.substr(dash + 1);
    for (const std::string* digits : {&id, &start}) {
        if (digits->size() > 20 || digits->find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
    }
    *pid = static_cast<pid_t>(std::strtoll(id.c_str(), nullptr, 10));
    *ticks = std::strtoull(start.c_str(), nullptr, 10);
    return *pid > 0;
}

// Empties the folder open at `dir` (a descriptor this takes over) and everything below it, by names
// relative to each folder: no path grows past the system's limit, and a link is removed, never
// followed. A folder a test closed to its owner is opened again first; a file system a test mounted
// on one of its folders (a small disk standing for a full one) is detached when this process may,
// else that folder stays.
void emptyFolder(int dir, const std::string& path, dev_t device) {
    DIR* listing = ::fdopendir(dir);
    if (!listing) {
        ::close(dir);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.emplace_back(entry->d_name);
        }
    }
    const int fd = ::dirfd(listing);
    for (const std::string& name : names) {
        struct stat info {};
        if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (!S_ISDIR(info.st_mode)) {
            ::unlinkat(fd, name.c_str(), 0);
            continue;
        }
        // Another file system's contents are never removed: it is detached, or left as it is.
        const std::string childPath = path + '/' + name;
        if (info.st_dev != device &&
            (::umount2(childPath.c_str(), MNT_DETACH) != 0 ||
             ::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || info.st_dev != device)) {
            continue;
        }
        ::fchmodat(fd, name.c_str(), S_IRWXU, 0);
        const int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child >= 0) {
            emptyFolder(child, childPath, info.st_dev);
        }
        ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
    }
    ::closedir(listing);
}

bool removeTree(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return false;
    }
    ::chmod(path.c_str(), S_IRWXU);
    const int dir = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) {
        return false;
    }
    emptyFolder(dir, path, info.st_dev);
    return ::rmdir(path.c_str()) == 0;
}

} // namespace

std::string testTempFolderName(pid_t pid, unsigned long long startTicks) {
    return kPrefix + std::to_string(pid) + '-' + std::to_string(startTicks);
}

unsigned long long processStartTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return 0;
    }
    // The command's name, in parentheses, may hold spaces and parentheses itself: the fields are
    // counted from the last closing one. The state is the third field, the start time the 22nd.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    for (int index = 3; index <= 22; ++index) {
        if (!(fields >> field)) {
            return 0;
        }
    }
    return std::strtoull(field.c_str(), nullptr, 10);
}

int sweepGoneTestFolders(const std::string& root) {
    DIR* listing = ::opendir(root.c_str());
    if (!listing) {
        return 0;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
        names.emplace_back(entry->d_name);
    }
    ::closedir(listing);
    int removed = 0;
    for (const std::string& name : names) {
        pid_t pid = 0;
        unsigned long long ticks = 0;
        if (!parseFolderName(name, &pid, &ticks)) {
            continue;
        }
        const std::string path = root + '/' + name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
            continue;
        }
        // Alive when a process of that id runs and started when the folder's did: an id alone may have
        // gone to another process since.
        if (processStartTicks(pid) == ticks) {
            continue;
        }
        if (removeTree(path)) {
            ++removed;
        }
    }
    return removed;
}

PrivateTempRoot::PrivateTempRoot() : m_owner(::getpid()) {
    const char* temp = std::getenv("TMPDIR");
    m_hadTemp = temp != nullptr;
    m_oldTemp = temp ? temp : "";
    const std::string root = temp && *temp ? std::string(temp) : std::string("/tmp");
    sweepGoneTestFolders(root);
    const unsigned long long ticks = processStartTicks(m_owner);
    if (ticks == 0) {
        return;
    }
    const std::string path = root + '/' + testTempFolderName(m_owner, ticks);
    if (::mkdir(path.c_str(), S_IRWXU) != 0) {
        std::fprintf(stderr, "cannot make the test's temporary folder %s: %s\n", path.c_str(),
                     std::strerror(errno));
        return;
    }
    m_path = path;
    ::setenv("TMPDIR", m_path.c_str(), 1);
}

PrivateTempRoot::~PrivateTempRoot() {
    // A child forked by a test that ends through exit() runs this too; the folder is its parent's.
    if (m_path.empty() || ::getpid() != m_owner) {
        return;
    }
    if (m_hadTemp) {
        ::setenv("TMPDIR", m_oldTemp.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    removeTree(m_path);
}

} // namespace varnel::test
