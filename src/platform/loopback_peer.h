#pragma once
// Which local process is at the other end of a loopback TCP connection: a listener that waits for a
// child process to connect back uses it to refuse connections from anyone else on the machine.
// Plain standard C++ (the Windows implementation includes it).

#include <cstdint>

namespace varnel::platform {

// True when the process pid owns the socket of the loopback connection whose client end is on
// peerPort and whose server end is on listenPort. False when it does not or it cannot be told.
bool loopbackPeerOwnedBy(std::int64_t pid, std::uint16_t peerPort, std::uint16_t listenPort);

} // namespace varnel::platform
