#include "analysis/content_digest.h"

#include <openssl/evp.h>

#include <fstream>
#include <sstream>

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
    text += kHex[digest[n] >> 4];
    text += kHex[digest[n] & 15];
  }
  return text;
}

std::string DigestOfFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return DigestOf(bytes.str());
}

}  // namespace tools
