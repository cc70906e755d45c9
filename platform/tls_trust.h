#pragma once
// Where the HTTPS client finds the roots it trusts.

#include <string>

namespace platform {

struct TlsTrust {
  bool system_store = false;  // the operating system's own certificate store
  std::string ca_file;        // a bundle file, when set
  std::string ca_dir;         // a hashed certificate folder, when set
};

// Windows: the system store. POSIX: the client's built-in bundle, overridden
// by OpenSSL's conventional SSL_CERT_FILE and SSL_CERT_DIR.
TlsTrust tls_trust();

}  // namespace platform
