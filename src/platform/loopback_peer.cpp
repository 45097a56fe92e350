// Linux: the connection's socket inode from /proc/net/tcp (and tcp6), then the process's descriptors
// in /proc/<pid>/fd. Both are readable for connections and processes of the current user.

#include "platform/loopback_peer.h"

#ifndef _WIN32

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace varnel::platform {

namespace {

struct Endpoint {
    std::string address; // hex as the kernel prints it
    std::uint16_t port = 0;
};

std::optional<Endpoint> parseEndpoint(const std::string& text) {
    const auto colon = text.find(':');
    if (colon == std::string::npos) {
        return std::nullopt;
    }
    try {
        const unsigned long port = std::stoul(text.substr(colon + 1), nullptr, 16);
        if (port > 0xFFFF) {
            return std::nullopt;
        }
        return Endpoint{text.substr(0, colon), static_cast<std::uint16_t>(port)};
    } catch (...) {
        return std::nullopt;
    }
}

// 127.0.0.0/8 as printed in /proc/net/tcp (the address's bytes in memory order), ::1, or an
// IPv4-mapped loopback address in /proc/net/tcp6.
bool isLoopbackHex(const std::string& hex) {
    auto v4 = [](const std::string& h) {
        if (h.size() != 8) {
            return false;
        }
        try {
            const std::uint32_t value = static_cast<std::uint32_t>(std::stoul(h, nullptr, 16));
            unsigned char bytes[4];
            std::memcpy(bytes, &value, sizeof bytes);
            return bytes[0] == 127;
        } catch (...) {
            return false;
        }
    };
    if (hex.size() == 8) {
        return v4(hex);
    }
    if (hex.size() == 32) {
        if (hex == "00000000000000000000000001000000") {
            return true;
        }
        return hex.compare(0, 24, "0000000000000000FFFF0000") == 0 && v4(hex.substr(24));
    }
    return false;
}

// The inode of the socket whose local end is peerPort and whose remote end is listenPort.
std::optional<std::string> socketInode(const char* table, std::uint16_t peerPort, std::uint16_t listenPort) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
              timeout >> inode)) {
            continue;
        }
        const auto l = parseEndpoint(local);
        const auto r = parseEndpoint(remote);
        if (l && r && l->port == peerPort && r->port == listenPort && isLoopbackHex(l->address) &&
            isLoopbackHex(r->address) && inode != "0") {
            return inode;
        }
    }
    return std::nullopt;
}

} // namespace

bool loopbackPeerOwnedBy(std::int64_t pid, std::uint16_t peerPort, std::uint16_t listenPort) {
    if (pid <= 0) {
        return false;
    }
    auto inode = socketInode("/proc/net/tcp", peerPort, listenPort);
    if (!inode) {
        inode = socketInode("/proc/net/tcp6", peerPort, listenPort);
    }
    if (!inode) {
        return false;
    }
    const std::string wanted = "socket:[" + *inode + "]";
    std::error_code error;
    const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
        char target[128];
        const ssize_t n = ::readlink(entry.path().c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == wanted) {
            return true;
        }
    }
    return false;
}

} // namespace varnel::platform

#endif
