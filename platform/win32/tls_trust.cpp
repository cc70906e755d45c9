#include "platform/tls_trust.h"

namespace platform {

TlsTrust tls_trust() {
  TlsTrust t;
  t.system_store = true;
  t.revoke_best_effort = true;
  return t;
}

}  // namespace platform
