#pragma once
// The user on the other end of a Unix socket (SO_PEERCRED): connections of
// the running-object table are served only to the same user.

#include <optional>
#include <sys/types.h>

namespace automation {

struct PeerCredentials {
  pid_t pid = 0;
  uid_t uid = 0;
  gid_t gid = 0;
};

std::optional<PeerCredentials> GetPeerCredentials(int fd);
// The rule: a peer is accepted when its user id is ours.
bool IsSameUser(const std::optional<PeerCredentials>& peer, uid_t self);
// Both in one: the socket's peer is this process's effective user.
bool PeerIsSameUser(int fd);

}  // namespace automation
