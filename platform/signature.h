#pragma once
// Code-signature check of a downloaded executable (Authenticode). True only
// for a valid signature that chains to a trusted root; every failure, an
// unverifiable file included, gives false. Windows asks WinVerifyTrust; POSIX
// runs osslsigncode against OpenSSL's trust store (SSL_CERT_FILE, else the
// system bundle).

#include <string>

namespace platform {

bool verify_code_signature(const std::string& path) noexcept;

}  // namespace platform
