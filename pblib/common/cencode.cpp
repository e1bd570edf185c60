/*
 * Byte and text encodings and hashing helpers: Base64, hex and URL-path encoding, AES-128-ECB
 * decryption, MD5 and file SHA-256 through OpenSSL's EVP interface, and GUID and random hex
 * strings from Windows. The functions work on std::string bytes and keep no state. Those that can
 * fail return an empty string.
 */
#include "pblib/common/cencode.h"

#include <windows.h>
#include <objbase.h>
#include <ntsecapi.h>
#include <openssl/evp.h>
#include <string.h>

#include <memory>
#include <vector>

#include "pblib/common/cfileutil.h"

namespace MAGA {

namespace {

const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char kHexDigits[] = "0123456789ABCDEF";
const size_t kAesBlock = 16;

// -1 marks a character outside the alphabet, which Base64Decode skips.
int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

}  // namespace

std::string Base64Encode(const std::string &bytes)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Each 3 bytes become 4 characters, and the tail takes padding, so "M" encodes as "TQ==" and
    // "Ma" as "TWE=".
    for (; i + 3 <= bytes.size(); i += 3) {
        unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 |
                     (unsigned char)bytes[i + 2];
        out += kBase64Alphabet[v >> 18];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += kBase64Alphabet[(v >> 6) & 63];
        out += kBase64Alphabet[v & 63];
    }
    size_t rest = bytes.size() - i;
    if (rest) {
        unsigned v = (unsigned char)bytes[i] << 16;
        if (rest == 2)
            v |= (unsigned char)bytes[i + 1] << 8;
        out += kBase64Alphabet[v >> 18];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += rest == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string Base64Decode(const std::string &text)
{
    std::string input = text;
    size_t n = input.size();
    // Only one or two trailing '=' are cut here. Any other character outside the alphabet is
    // skipped in the loop below.
    if (n >= 2) {
        if (input[n - 2] == '=')
            input.resize(n - 2);
        else if (input[n - 1] == '=')
            input.resize(n - 1);
    }

    std::string out;
    out.reserve(input.size() / 4 * 3 + 2);
    int group[4];
    int filled = 0;
    // A group of n characters yields n-1 bytes, so a single leftover character adds nothing. "TQ"
    // gives 19 and 16, then 19<<2 | 16>>4 = 77, which is "M".
    auto flush = [&](int count) {
        if (count >= 2)
            out += static_cast<char>(group[0] << 2 | group[1] >> 4);
        if (count >= 3)
            out += static_cast<char>((group[1] & 15) << 4 | group[2] >> 2);
        if (count >= 4)
            out += static_cast<char>((group[2] & 3) << 6 | group[3]);
    };
    for (char c : input) {
        int v = Base64Value(c);
        if (v < 0)
            continue;
        group[filled++] = v;
        if (filled == 4) {
            flush(4);
            filled = 0;
        }
    }
    flush(filled);
    return out;
}

std::string HexEncode(const std::string &bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        out += kHexDigits[b >> 4];
        out += kHexDigits[b & 15];
    }
    return out;
}

std::string UrlEncodePath(const std::string &bytes)
{
    static const char kKept[] = "/-._~!$&'()*+,;=:@";
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        const bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        // The c != 0 test is needed because strchr also finds the terminating NUL. Every other
        // byte, such as a space or one above 0x7F, becomes %XX in upper case, a space giving
        // "%20".
        if (alphanumeric || (c != 0 && strchr(kKept, c) != nullptr)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
        }
    }
    return out;
}

std::string HexDecode(const std::string &text)
{
    std::string out;
    // Non-hex characters are skipped while looking for a high digit, but the character after one
    // is always taken as its low digit. So "4g41" drops the "4g" pair and yields "A", and an odd
    // final digit is dropped.
    for (size_t i = 0; i < text.size(); ++i) {
        int high = HexValue(text[i]);
        if (high < 0)
            continue;
        if (++i >= text.size())
            break;
        int low = HexValue(text[i]);
        if (low >= 0)
            out += static_cast<char>(high << 4 | low);
    }
    return out;
}

std::string AesEcbDecrypt(const std::string &key, const std::string &cipher)
{
    // The key must hold at least 16 bytes, of which AES-128 uses the first 16, and the cipher text
    // must be whole blocks. Anything else returns empty.
    if (key.size() < kAesBlock || cipher.empty() || cipher.size() % kAesBlock != 0)
        return std::string();
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx ||
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr,
                           reinterpret_cast<const unsigned char *>(key.data()), nullptr) != 1)
        return std::string();
    // The padding rule below is the server's, wider than PKCS#7: OpenSSL must not strip it.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);

    // One spare block of room for the output of EVP_DecryptFinal_ex.
    std::string plain(cipher.size() + kAesBlock, '\0');
    int outLength = 0, finalLength = 0;
    auto *out = reinterpret_cast<unsigned char *>(&plain[0]);
    if (EVP_DecryptUpdate(ctx.get(), out, &outLength,
                          reinterpret_cast<const unsigned char *>(cipher.data()),
                          static_cast<int>(cipher.size())) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), out + outLength, &finalLength) != 1)
        return std::string();
    plain.resize(outLength + finalLength);

    // The last byte, read as signed, is the pad length when it is between 1 and the text's size
    // and every one of the last pad bytes equals it: 32 bytes ending in sixteen 0x10 leave 16.
    // Otherwise nothing is stripped, including when the last byte is 0x80 or more.
    int pad = static_cast<signed char>(plain.back());
    if (pad >= 1 && static_cast<size_t>(pad) <= plain.size()) {
        bool padded = true;
        for (size_t i = plain.size() - pad; i < plain.size(); ++i)
            padded = padded && static_cast<signed char>(plain[i]) == pad;
        if (padded)
            plain.resize(plain.size() - pad);
    }
    return plain;
}

std::string Md5Digest(const std::string &bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1)
        return std::string();
    // The raw 16-byte digest, not hex.
    return std::string(reinterpret_cast<char *>(digest), length);
}

std::string Sha256OfFile(const std::wstring &path)
{
    HANDLE file = CreateFileW(Win32Path(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::string();
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX *)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    bool ok = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
    std::vector<char> buffer(256 * 1024);
    DWORD read = 0;
    // Reads 256 KiB at a time until ReadFile reports 0 bytes at end of file. A failed read or
    // digest step leaves an empty result.
    while (ok && (ok = ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr) != 0) &&
           read > 0)
        ok = EVP_DigestUpdate(context.get(), buffer.data(), read) == 1;
    CloseHandle(file);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!ok || EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return std::string();
    // Lower-case digits, unlike HexEncode, so a SHA-256 gives the 64 characters FileItem::sha256
    // holds.
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 15];
    }
    return hex;
}

std::string CreateGuidString(bool withDashes)
{
    GUID g;
    if (FAILED(CoCreateGuid(&g)))
        return std::string();
    // 36 characters with dashes, 32 without.
    const char *format = withDashes ? "%08lX-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X"
                                    : "%08lX%04X%04x%02X%02X%02X%02X%02X%02X%02X%02X";
    char text[64];
    _snprintf_s(text, sizeof text, _TRUNCATE, format, (unsigned long)g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                g.Data4[7]);
    return text;
}

std::string RandomHex(size_t bytes)
{
    std::string random(bytes, '\0');
    // Gives 2 * bytes upper-case hex characters, or empty when the system random generator fails.
    if (!RtlGenRandom(&random[0], static_cast<ULONG>(bytes)))
        return std::string();
    return HexEncode(random);
}

}  // namespace MAGA
