/*
 * Streams a file through OpenSSL's SHA-256 in 64 KiB reads, counting its bytes, then spells the
 * digest out in lower-case hexadecimal. A failed open or read throws FileError with the system's
 * reason.
 */
#include "toolkit/file_digest.h"

#include <openssl/evp.h>

#include <cerrno>
#include <memory>
#include <new>
#include <vector>

#include "toolkit/file_descriptor.h"
#include "toolkit/file_error.h"

namespace arflow {

namespace {

// Frees the context on every way out, throws included.
struct DigestContextRelease {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

bool operator==(const FileDigest& a, const FileDigest& b) { return a.bytes == b.bytes && a.sha256 == b.sha256; }

FileDigest DigestOf(const std::string& path) {
  FileDescriptor file;
  if (const int error = file.OpenForReading(path); error != 0) throw FileError(FileProblem("read", path, error));
  const std::unique_ptr<EVP_MD_CTX, DigestContextRelease> context(EVP_MD_CTX_new());
  // A context that can't be made or set up is reported as an allocation failure.
  if (context == nullptr || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) throw std::bad_alloc();
  FileDigest digest;
  std::vector<unsigned char> buffer(std::size_t{1} << 16);
  for (;;) {
    const ssize_t got = file.Read(buffer.data(), buffer.size());
    if (got < 0) throw FileError(FileProblem("read", path, errno));
    if (got == 0) break;
    EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(got));
    digest.bytes += got;
  }
  unsigned char value[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // SHA-256 gives length 32, hence 64 hex digits.
  EVP_DigestFinal_ex(context.get(), value, &length);
  static constexpr char kHex[] = "0123456789abcdef";
  for (unsigned int i = 0; i < length; ++i) {
    // High nibble first: byte 0xa7 becomes "a7".
    digest.sha256 += kHex[value[i] >> 4];
    digest.sha256 += kHex[value[i] & 15];
  }
  return digest;
}

}  // namespace arflow
