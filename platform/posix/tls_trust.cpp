#include "platform/tls_trust.h"

#include <cstdlib>

namespace platform {

TlsTrust tls_trust() {
  TlsTrust t;
  if (const char* f = std::getenv("SSL_CERT_FILE"); f && *f) t.ca_file = f;
  if (const char* d = std::getenv("SSL_CERT_DIR"); d && *d) t.ca_dir = d;
  return t;
}

}  // namespace platform
