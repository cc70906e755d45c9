#pragma once
// Where the HTTPS client finds the roots it trusts, and how strictly it checks
// revocation.

#include <string>

namespace platform {

struct TlsTrust {
  bool system_store = false;  // the operating system's own certificate store
  std::string ca_file;        // a bundle file, when set
  std::string ca_dir;         // a hashed certificate folder, when set
  // Revocation checked where it can be: a revocation server out of reach does
  // not fail the handshake, a revoked certificate still does.
  bool revoke_best_effort = false;
};

// Windows: the system store, revocation best effort. POSIX: the client's
// built-in bundle, overridden by OpenSSL's conventional SSL_CERT_FILE and
// SSL_CERT_DIR.
TlsTrust tls_trust();

}  // namespace platform
