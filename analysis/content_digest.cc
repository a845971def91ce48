/*
 * Hashes bytes with OpenSSL's SHA-256 and spells the digest as lower-case hex; a failed hash or
 * read yields an empty string, so callers must check for it before comparing digests.
 */
#include "analysis/content_digest.h"

#include <openssl/evp.h>

#include "analysis/step_record.h"
#include "host/files/bounded_file.h"

namespace tools {

std::string DigestOf(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    return "";
  }
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int n = 0; n < length; ++n) {
    // High half first: byte 0x3f becomes "3f".
    text += kHex[digest[n] >> 4];
    text += kHex[digest[n] & 15];
  }
  return text;
}

std::string DigestOfFile(const std::string& path) {
  std::string bytes;
  std::string reason;
  if (!platform::ReadBoundedFile(path, kMaxDataFileBytes, &bytes, &reason)) return "";
  return DigestOf(bytes);
}

}  // namespace tools
