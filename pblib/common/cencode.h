// Byte strings to text and back, the sign code's block cipher and digest, and GUID texts.
// Narrow strings here are byte strings: every byte value may occur.
#pragma once

#include <string>

namespace MAGA {

std::string Base64Encode(const std::string &bytes);
// Characters outside the Base64 alphabet are skipped.
std::string Base64Decode(const std::string &text);

std::string HexEncode(const std::string &bytes);  // two upper-case digits per byte
std::string HexDecode(const std::string &text);
// A path's bytes for a URL: "/" and the printable ASCII that URLs carry as they are stay; every
// other byte becomes %XX. Non-ASCII bytes, a 0x5C trail byte, space, "%", "#" and "?" among them.
std::string UrlEncodePath(const std::string &bytes);

// AES-128-ECB with the first 16 bytes of the key text, then PKCS#7-style unpadding that accepts
// any count up to the whole length. Empty on a short key or a length that is not whole blocks.
std::string AesEcbDecrypt(const std::string &key, const std::string &cipher);

std::string Md5Digest(const std::string &bytes);  // the raw 16-byte digest
// A file's SHA-256 as 64 lower-case hex digits, read in blocks; empty when it cannot be read.
std::string Sha256OfFile(const std::wstring &path);

// bytes random bytes from the system's cryptographic generator as upper-case hex; empty when
// the generator fails. For names nobody can guess in advance.
std::string RandomHex(size_t bytes);

// A new GUID as 8-4-4-4-12 hex digits (or 32 without dashes); the third group in lower case.
std::string CreateGuidString(bool withDashes);

}  // namespace MAGA
