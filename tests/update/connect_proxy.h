#pragma once
// A tunnelling HTTP proxy on 127.0.0.1 for the update tests: it answers each
// CONNECT with "HTTP/1.1 200 Connection established", then relays the bytes
// both ways until either side closes.

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support.h"

namespace testsupport {

class ConnectProxy {
 public:
  ConnectProxy();
  ~ConnectProxy();
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  // "http://127.0.0.1:PORT".
  std::string url() const;
  // The targets ("host:port") of the CONNECT requests so far.
  std::vector<std::string> targets() const;

 private:
  void accept_loop();
  void tunnel(int client);

  int listener_ = -1;
  int stop_[2] = {-1, -1};  // written to on destruction
  int port_ = 0;
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<std::thread> tunnels_;
  std::vector<std::string> targets_;
};

// For its lifetime, https addresses (127.0.0.1 included) go through `proxy`.
class ProxyEnvironment {
 public:
  explicit ProxyEnvironment(const std::string& proxy)
      : lower_("https_proxy", proxy), upper_("HTTPS_PROXY", proxy), no_lower_("no_proxy", std::nullopt),
        no_upper_("NO_PROXY", std::nullopt) {}

 private:
  ScopedEnv lower_, upper_, no_lower_, no_upper_;
};

}  // namespace testsupport
