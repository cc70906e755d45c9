/*
 * Accepts connections on one thread and serves each on a thread of its own, which reads the
 * CONNECT head, dials the target and copies bytes until an end closes. The threads share the list
 * of targets, guarded by the mutex, and a stop pipe that they poll beside their sockets. Shutdown
 * writes one byte to that pipe and nobody reads it, so it stays readable and wakes every thread,
 * however many there are.
 */
#include "connect_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace testsupport {
namespace {

// send may take only part of the buffer, so this loops until all is gone. A length of zero
// succeeds without a call. MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE
// that would end the test program.
bool send_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// A TCP connection to "host:port", -1 on failure.
int connect_to(const std::string& target) {
  std::size_t colon = target.rfind(':');
  if (colon == std::string::npos) return -1;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(target.substr(0, colon).c_str(), target.substr(colon + 1).c_str(), &hints, &found) != 0) return -1;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
    close(fd);
    fd = -1;
  }
  freeaddrinfo(found);
  return fd;
}

}  // namespace

ConnectProxy::ConnectProxy() {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port was left at zero, so the system picks a free one and getsockname reads it back into
  // addr.
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      pipe2(stop_, O_CLOEXEC) != 0)
    throw std::runtime_error("proxy could not listen");
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

ConnectProxy::~ConnectProxy() {
  (void)!write(stop_[1], "x", 1);
  // The acceptor goes first: once it has ended, tunnels_ can't grow while the loop below joins its
  // threads. The descriptors are closed last, when no thread polls them.
  acceptor_.join();
  for (auto& t : tunnels_) t.join();
  close(listener_);
  close(stop_[0]);
  close(stop_[1]);
}

std::string ConnectProxy::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> ConnectProxy::targets() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return targets_;
}

void ConnectProxy::accept_loop() {
  while (true) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) return;
    int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    tunnels_.emplace_back([this, client] { tunnel(client); });
  }
}

void ConnectProxy::tunnel(int client) {
  // The request head: "CONNECT host:port HTTP/1.1" and its headers.
  std::string head;
  char buf[65536];
  while (head.find("\r\n\r\n") == std::string::npos) {
    pollfd fds[2] = {{client, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 || fds[1].revents) return (void)close(client);
    ssize_t n = recv(client, buf, sizeof buf, 0);
    if (n <= 0) return (void)close(client);
    head.append(buf, static_cast<std::size_t>(n));
  }
  std::string line = head.substr(0, head.find("\r\n"));
  std::size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
  int server = -1;
  if (line.compare(0, 8, "CONNECT ") == 0 && sp2 > sp1) {
    std::string target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Recorded before dialling, so targets that can't be reached are listed too. The lock is
      // released before the connection attempt, which may block.
      targets_.push_back(target);
    }
    server = connect_to(target);
  }
  static const char ok[] = "HTTP/1.1 200 Connection established\r\n\r\n";
  static const char bad[] = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
  if (server < 0) {
    send_all(client, bad, sizeof bad - 1);
    return (void)close(client);
  }
  // Bytes after the head belong to the tunnel.
  std::string early = head.substr(head.find("\r\n\r\n") + 4);
  bool open = send_all(client, ok, sizeof ok - 1) && send_all(server, early.data(), early.size());
  while (open) {
    pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (poll(fds, 3, -1) < 0) continue;
    if (fds[2].revents) break;
    for (int i = 0; i < 2 && open; ++i) {
      if (!fds[i].revents) continue;
      ssize_t n = recv(fds[i].fd, buf, sizeof buf, 0);
      // fds[1 - i] is the opposite end: what arrives from the client (0) goes to the server (1)
      // and the reverse. End of stream or an error on either side ends both directions.
      open = n > 0 && send_all(fds[1 - i].fd, buf, static_cast<std::size_t>(n));
    }
  }
  close(server);
  close(client);
}

}  // namespace testsupport
