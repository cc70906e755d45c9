/*
 * Checks platform::verify_code_signature on real programs that are built and signed with outside
 * tools for each test. SetUp makes an unsigned program, a signed one and two CAs; the tests then
 * choose which CA counts as trusted through SSL_CERT_FILE. One combination must verify, and
 * damaged, unsigned or unreadable input or another trust store must give false.
 */
#include <gtest/gtest.h>

#include "platform/signature.h"
#include "support.h"

using namespace testsupport;

namespace {

// A tiny Windows program, a CA and a code-signing certificate under it, all
// made here; and a second CA that signed nothing.
class SignatureTest : public ::testing::Test {
 protected:
  // Runs after the members below have been set, so the paths are ready. If a command fails, run_ok
  // records a fatal failure and gtest skips the test body.
  void SetUp() override {
    fs::path log = dir / "build.log";
    write_file(dir / "hello.c", "int main(void) { return 0; }\n");
    run_ok({"x86_64-w64-mingw32-gcc", "-O2", "-s", (dir / "hello.c").string(), "-o", unsigned_exe.string()}, log);
    ca = make_ca(dir.path(), "code-ca");
    other_ca = make_ca(dir.path(), "other-ca");
    KeyPair signer = make_leaf(dir.path(), ca, "signer",
                               "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                               "extendedKeyUsage=codeSigning\n");
    run_ok({"osslsigncode", "sign", "-certs", signer.cert.string(), "-key", signer.key.string(), "-h", "sha256",
            "-in", unsigned_exe.string(), "-out", signed_exe.string()},
           log);
  }

  ScratchDir dir;
  fs::path unsigned_exe = dir / "hello.exe";
  fs::path signed_exe = dir / "signed.exe";
  KeyPair ca, other_ca;
};

// Flips one byte of the program's code (the PE's first section).
void tamper(const fs::path& exe) {
  std::string bytes = read_file(exe);
  // Reads a little-endian value. The step through unsigned char keeps bytes from 0x80 up from
  // being sign-extended into the higher bits.
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
  };
  // Offset 0x3c holds the position of the PE header. The section table follows the 4-byte
  // signature, the 20-byte file header and the optional header, whose size is the 16-bit field at
  // pe + 20. In a section entry, offset 20 holds the file position of its data.
  std::uint32_t pe = u32(0x3c);
  std::uint16_t optional_size = static_cast<std::uint16_t>(u32(pe + 20) & 0xffff);
  std::size_t first_section = pe + 24 + optional_size;
  std::uint32_t raw_pointer = u32(first_section + 20);
  bytes[raw_pointer + 16] = static_cast<char>(bytes[raw_pointer + 16] ^ 0x01);
  write_file(exe, bytes);
}

}  // namespace

TEST_F(SignatureTest, ValidAndTrustedVerifies) {
  ScopedEnv trust("SSL_CERT_FILE", ca.cert.string());
  EXPECT_TRUE(platform::verify_code_signature(signed_exe.string()));
}

TEST_F(SignatureTest, EveryOtherOutcomeIsFalse) {
  fs::path tampered = dir / "tampered.exe";
  fs::copy_file(signed_exe, tampered);
  tamper(tampered);
  {
    // The right CA is in place here, so each false below is due to the file and not to the trust
    // store.
    ScopedEnv trust("SSL_CERT_FILE", ca.cert.string());
    EXPECT_FALSE(platform::verify_code_signature(unsigned_exe.string())) << "unsigned";
    EXPECT_FALSE(platform::verify_code_signature(tampered.string())) << "tampered";
    EXPECT_FALSE(platform::verify_code_signature((dir / "missing.exe").string())) << "missing";
    EXPECT_FALSE(platform::verify_code_signature((dir / "hello.c").string())) << "not a program";
  }
  {
    ScopedEnv trust("SSL_CERT_FILE", other_ca.cert.string());
    EXPECT_FALSE(platform::verify_code_signature(signed_exe.string())) << "untrusted CA";
  }
  // nullopt removes the variable, so the system's own store decides.
  ScopedEnv system_store("SSL_CERT_FILE", std::nullopt);
  EXPECT_FALSE(platform::verify_code_signature(signed_exe.string())) << "CA not in the system store";
}
