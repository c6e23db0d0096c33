/*
 * Adds and removes firewall exceptions for ports and programs through the COM interfaces of the
 * Windows firewall manager. ConnectFirewall fills one process-wide connection, from manager to
 * policy to profile, and must succeed before the add and remove calls, which return
 * kFirewallNotConnected while no profile is held. Each of those calls fetches its collection from
 * the profile, looks the entry up and changes the collection only if the wanted state is not there
 * yet. ReleaseFirewall drops the connection, and ConnectFirewall can then build it again.
 */
#include "corelib/firewall.h"

#include "corelib/bstr.h"
#include "corelib/handles.h"
#include "corelib/win.h"

#include <netfw.h>
#include <oleauto.h>

namespace qx {
namespace {

// The classes of the firewall manager and its entries.
constexpr CLSID kFirewallManager = {0x304CE942, 0x6E39, 0x40D8, {0x94, 0x3A, 0xB9, 0x13, 0xC4, 0x0C, 0x9C, 0xD4}};
constexpr IID kFirewallManagerInterface = {0xF7898AF5, 0xCAC4, 0x4632, {0xA2, 0xEC, 0xDA, 0x06, 0xE5, 0x11, 0x1A, 0xF2}};
constexpr CLSID kOpenPortClass = {0x0CA545C6, 0x37AD, 0x4A6C, {0xBF, 0x92, 0x9F, 0x76, 0x10, 0x06, 0x7E, 0xF5}};
constexpr IID kOpenPortInterface = {0xE0483BA0, 0x47FF, 0x4D9C, {0xA7, 0xD6, 0x77, 0x41, 0xD0, 0xB1, 0x95, 0xF7}};
constexpr CLSID kApplicationClass = {0xEC9846B3, 0x2762, 0x4A6B, {0xA2, 0x14, 0x6A, 0xCB, 0x60, 0x34, 0x62, 0xD2}};
constexpr IID kApplicationInterface = {0xB5E64FFA, 0xC2C5, 0x444E, {0xA3, 0x01, 0xFB, 0x5E, 0x00, 0x01, 0x80, 0x50}};


// Each member is obtained from the one above it; a null member marks a step not yet done.
struct Connection {
  ComPtr<INetFwMgr> manager;
  ComPtr<INetFwPolicy> policy;
  ComPtr<INetFwProfile> profile;
};

Connection& Firewall() {
  static Connection connection;
  return connection;
}

// Everything but UDP becomes TCP, so callers run ValidProtocol first: 17 gives UDP and 6 gives
// TCP, but 1 would give TCP as well.
NET_FW_IP_PROTOCOL Protocol(int protocol) {
  return protocol == kProtocolUdp ? NET_FW_IP_PROTOCOL_UDP : NET_FW_IP_PROTOCOL_TCP;
}

bool ValidProtocol(int protocol) { return protocol == kProtocolTcp || protocol == kProtocolUdp; }

int OpenPorts(ComPtr<INetFwOpenPorts>& ports) {
  if (!Firewall().profile) return kFirewallNotConnected;
  // A success code with a null collection counts as a failure too, so callers can use the
  // collection after kFirewallOk.
  if (FAILED(Firewall().profile->get_GloballyOpenPorts(ports.put())) || !ports) return kFirewallNoPorts;
  return kFirewallOk;
}

int Applications(ComPtr<INetFwAuthorizedApplications>& applications) {
  if (!Firewall().profile) return kFirewallNotConnected;
  if (FAILED(Firewall().profile->get_AuthorizedApplications(applications.put())) || !applications)
    return kFirewallNoApplications;
  return kFirewallOk;
}

}  // namespace

int ConnectFirewall() {
  Connection& c = Firewall();
  // The manager and policy of an earlier call are reused, so a call after a failed later step
  // resumes from what is already held.
  if (!c.manager && FAILED(CoCreateInstance(kFirewallManager, nullptr, CLSCTX_INPROC_SERVER,
                                            kFirewallManagerInterface, c.manager.put_void())))
    return kFirewallNoManager;
  if (!c.policy && (FAILED(c.manager->get_LocalPolicy(c.policy.put())) || !c.policy)) return kFirewallNoPolicy;
  // The profile is fetched anew on each call, as the current one can change with the network.
  // put() releases the old one first, so a failure here leaves none and later operations return
  // kFirewallNotConnected.
  if (FAILED(c.policy->get_CurrentProfile(c.profile.put())) || !c.profile) return kFirewallNoProfile;
  return kFirewallOk;
}

int OpenPort(int port, int protocol, const std::wstring& name) {
  if (port <= 0 || name.empty()) return kFirewallMissingArgument;
  if (!ValidProtocol(protocol)) return kFirewallProtocolRejected;
  ComPtr<INetFwOpenPorts> ports;
  if (const int r = OpenPorts(ports)) return r;
  {
    ComPtr<INetFwOpenPort> existing;
    // The lookup goes by port and protocol alone: a port already listed keeps its entry, and the
    // name passed in is not applied to it.
    if (SUCCEEDED(ports->Item(port, Protocol(protocol), existing.put())) && existing) return kFirewallOk;
  }
  ComPtr<INetFwOpenPort> entry;
  if (FAILED(CoCreateInstance(kOpenPortClass, nullptr, CLSCTX_INPROC_SERVER, kOpenPortInterface, entry.put_void())) ||
      !entry)
    return kFirewallNoPortObject;
  if (FAILED(entry->put_Port(port))) return kFirewallPortRejected;
  if (FAILED(entry->put_Protocol(Protocol(protocol)))) return kFirewallProtocolRejected;
  const Bstr text(name);
  if (!text || FAILED(entry->put_Name(text.get()))) return kFirewallNameRejected;
  return FAILED(ports->Add(entry.get())) ? kFirewallAddFailed : kFirewallOk;
}

int ClosePort(int port, int protocol) {
  if (port <= 0) return kFirewallMissingArgument;
  if (!ValidProtocol(protocol)) return kFirewallProtocolRejected;
  ComPtr<INetFwOpenPorts> ports;
  if (const int r = OpenPorts(ports)) return r;
  {
    ComPtr<INetFwOpenPort> existing;
    // A failed lookup is taken as an absent port, which is already the wanted result, so Remove is
    // not called.
    if (FAILED(ports->Item(port, Protocol(protocol), existing.put())) || !existing) return kFirewallOk;
  }
  return FAILED(ports->Remove(port, Protocol(protocol))) ? kFirewallRemoveFailed : kFirewallOk;
}

int AddProgramException(const std::wstring& path, const std::wstring& name) {
  if (path.empty() || name.empty()) return kFirewallMissingArgument;
  ComPtr<INetFwAuthorizedApplications> applications;
  if (const int r = Applications(applications)) return r;
  const Bstr image(path);
  if (!image) return kFirewallPathRejected;
  {
    ComPtr<INetFwAuthorizedApplication> existing;
    // A disabled entry does not count as added: control then falls through and adds a newly built
    // entry for the same path.
    if (SUCCEEDED(applications->Item(image.get(), existing.put())) && existing) {
      VARIANT_BOOL enabled = VARIANT_FALSE;
      if (FAILED(existing->get_Enabled(&enabled))) return kFirewallEntryUnreadable;
      if (enabled != VARIANT_FALSE) return kFirewallOk;
    }
  }
  ComPtr<INetFwAuthorizedApplication> entry;
  if (FAILED(CoCreateInstance(kApplicationClass, nullptr, CLSCTX_INPROC_SERVER, kApplicationInterface,
                              entry.put_void())) ||
      !entry)
    return kFirewallNoApplicationObject;
  if (FAILED(entry->put_ProcessImageFileName(image.get()))) return kFirewallPathRejected;
  const Bstr text(name);
  if (!text || FAILED(entry->put_Name(text.get()))) return kFirewallNameRejected;
  return FAILED(applications->Add(entry.get())) ? kFirewallAddFailed : kFirewallOk;
}

int RemoveProgramException(const std::wstring& path) {
  if (path.empty()) return kFirewallMissingArgument;
  ComPtr<INetFwAuthorizedApplications> applications;
  if (const int r = Applications(applications)) return r;
  const Bstr image(path);
  if (!image) return kFirewallPathRejected;
  {
    ComPtr<INetFwAuthorizedApplication> existing;
    if (FAILED(applications->Item(image.get(), existing.put())) || !existing) return kFirewallOk;
  }
  return FAILED(applications->Remove(image.get())) ? kFirewallRemoveFailed : kFirewallOk;
}

// Releases in the reverse order of acquisition. Call it while COM is still initialised, or the
// static connection holds its pointers until process exit. A second call finds null pointers and
// does nothing.
void ReleaseFirewall() {
  Connection& c = Firewall();
  c.profile.reset();
  c.policy.reset();
  c.manager.reset();
}

}  // namespace qx
