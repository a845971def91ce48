#pragma once
// A data file's identity by content: the SHA-256 of its bytes, in hex. The
// journal keeps it so that a file copied or moved keeps its label.

#include <string>

namespace tools {

// The digest of a string's bytes.
std::string DigestOf(const std::string& bytes);

// The digest of a file's bytes; "" if it cannot be read.
std::string DigestOfFile(const std::string& path);

}  // namespace tools
