#include "platform/automation/PeerCredentials.h"

#include <sys/socket.h>
#include <unistd.h>

namespace automation {

std::optional<PeerCredentials> GetPeerCredentials(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
    return std::nullopt;
  return PeerCredentials{cred.pid, cred.uid, cred.gid};
}

bool IsSameUser(const std::optional<PeerCredentials>& peer, uid_t self) {
  return peer.has_value() && peer->uid == self;
}

bool PeerIsSameUser(int fd) { return IsSameUser(GetPeerCredentials(fd), geteuid()); }

}  // namespace automation
