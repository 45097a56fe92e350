// Windows: the owning process of the connection from the TCP table (GetExtendedTcpTable).

#include "platform/loopback_peer.h"

#include <iphlpapi.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <vector>

namespace varnel::platform {

bool loopbackPeerOwnedBy(std::int64_t pid, std::uint16_t peerPort, std::uint16_t listenPort) {
    if (pid <= 0) {
        return false;
    }
    std::vector<unsigned char> buffer;
    ULONG size = 0;
    DWORD result = ERROR_INSUFFICIENT_BUFFER;
    // The table can grow between the size query and the read; try a few times.
    for (int attempt = 0; attempt < 4 && result == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
        buffer.resize(size > 0 ? size : sizeof(MIB_TCPTABLE_OWNER_PID));
        size = static_cast<ULONG>(buffer.size());
        result =
            GetExtendedTcpTable(buffer.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
    }
    if (result != NO_ERROR) {
        return false;
    }
    const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_TCPROW_OWNER_PID& row = table->table[i];
        const auto local = ntohs(static_cast<u_short>(row.dwLocalPort));
        const auto remote = ntohs(static_cast<u_short>(row.dwRemotePort));
        // The loopback range is 127.0.0.0/8; the addresses are in network byte order.
        const bool loopback = (row.dwLocalAddr & 0xFF) == 127 && (row.dwRemoteAddr & 0xFF) == 127;
        if (loopback && local == peerPort && remote == listenPort) {
            return static_cast<std::int64_t>(row.dwOwningPid) == pid;
        }
    }
    return false;
}

} // namespace varnel::platform
