// Exceptions in the system firewall, through its own interfaces (the firewall
// manager's current profile): ports opened and closed, programs authorised
// and removed. Each operation returns one of the codes below (0 = success);
// a connection is made once and kept until ReleaseFirewall.
#pragma once

#include <string>

namespace qx {

enum FirewallResult : int {
  kFirewallOk = 0,
  kFirewallNotConnected = 1,
  kFirewallNoManager = 2,
  kFirewallNoPolicy = 3,
  kFirewallNoProfile = 4,
  kFirewallMissingArgument = 7,
  kFirewallNoApplications = 8,
  kFirewallEntryUnreadable = 9,
  kFirewallNoApplicationObject = 10,
  kFirewallPathRejected = 11,
  kFirewallNameRejected = 12,
  kFirewallAddFailed = 13,  // also: the program file does not exist
  kFirewallRemoveFailed = 14,
  kFirewallNoPorts = 15,
  kFirewallNoPortObject = 18,
  kFirewallPortRejected = 19,
  kFirewallProtocolRejected = 20,
};

inline constexpr int kProtocolTcp = 6;
inline constexpr int kProtocolUdp = 17;

// Needs COM initialised on the calling thread.
int ConnectFirewall();
// An open port or a present, enabled program counts as added; an absent one
// as removed.
int OpenPort(int port, int protocol, const std::wstring& name);
int ClosePort(int port, int protocol);
int AddProgramException(const std::wstring& path, const std::wstring& name);
int RemoveProgramException(const std::wstring& path);
void ReleaseFirewall();

}  // namespace qx
