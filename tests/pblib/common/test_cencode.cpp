/*
 * Checks the encoding helpers against published test vectors and edge cases: Base64 and hex in
 * both directions, AES-128-ECB decryption with its padding rule, MD5 digests and GUID strings.
 * AesEcbEncryptRaw builds cipher texts with OpenSSL with padding switched off. Each AES case
 * therefore chooses exactly which trailing bytes AesEcbDecrypt must strip or keep.
 */
#include "pblib/common/cencode.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <regex>

namespace {

using MAGA::AesEcbDecrypt;
using MAGA::Base64Decode;
using MAGA::Base64Encode;
using MAGA::HexDecode;
using MAGA::HexEncode;

// Builds a string from byte values, so 0x00 and bytes above 0x7F can be written as plain integers.
std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

// Raw AES-128-ECB of whole blocks, no padding added: the tests choose the plain text's tail.
std::string AesEcbEncryptRaw(const std::string &key, const std::string &plain)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, reinterpret_cast<const unsigned char *>(key.data()), nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    // One spare block is allowed for the final call's output; with padding off and whole blocks, f
    // stays 0.
    std::string out(plain.size() + 16, '\0');
    int n = 0, f = 0;
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char *>(&out[0]), &n,
                      reinterpret_cast<const unsigned char *>(plain.data()), static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char *>(&out[n]), &f);
    EVP_CIPHER_CTX_free(ctx);
    // Trims the buffer to the bytes actually written, n + f.
    out.resize(n + f);
    return out;
}

TEST(Base64, EncodesRfc4648Vectors)
{
    const char *cases[][2] = {{"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"},
                              {"foobar", "Zm9vYmFy"}, {"fooba", "Zm9vYmE="}};
    for (auto &c : cases) {
        EXPECT_EQ(c[1], Base64Encode(c[0])) << c[0];
        EXPECT_EQ(c[0], Base64Decode(c[1])) << c[1];
    }
    // The bits 11111111 11111110 11111101 split into 63, 63, 59 and 61, which gives "//79". This
    // pins the standard alphabet, with '/' for 63.
    EXPECT_EQ("//79", Base64Encode(Bytes({0xFF, 0xFE, 0xFD})));
}

TEST(Base64, DecodesWithoutPaddingAndSkipsForeignCharacters)
{
    // "YQ" carries 12 bits, enough for one byte; "Y" carries only 6 bits, so it yields nothing.
    EXPECT_EQ("ab", Base64Decode("YWI"));
    EXPECT_EQ("ab", Base64Decode("YWI="));
    EXPECT_EQ("a", Base64Decode("YQ"));
    EXPECT_EQ("", Base64Decode("Y"));  // a lone trailing character gives nothing
    // CR and LF are skipped, so encoded text broken into lines still decodes.
    EXPECT_EQ("abc", Base64Decode("YW\r\nJj"));
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    // A round trip over all 256 byte values catches any byte that is mishandled in either
    // direction.
    EXPECT_EQ(all, Base64Decode(Base64Encode(all)));
}

TEST(Hex, EncodesUpperCaseAndDecodesPairsOfDigits)
{
    EXPECT_EQ("00AB", HexEncode(Bytes({0x00, 0xAB})));
    EXPECT_EQ(Bytes({0x00, 0xAB}), HexDecode("00ab"));
    EXPECT_EQ(Bytes({0x1F}), HexDecode("0G1f"));  // "0" pairs with "G": both skipped
    EXPECT_EQ(Bytes({0xAB}), HexDecode("ab1"));  // a digit without partner is dropped
    // "xy" is a pair with no hex digit and "z" has no partner, so nothing is left.
    EXPECT_EQ("", HexDecode("xyz"));
}

TEST(Aes, DecryptsTheFips197Example)
{
    const std::string key = HexDecode("000102030405060708090a0b0c0d0e0f");
    const std::string cipher = HexDecode("69c4e0d86a7b0430d8cdb78070b4c55a");
    // The last byte 0xFF reads as -1: no padding to remove.
    EXPECT_EQ(HexDecode("00112233445566778899aabbccddeeff"), AesEcbDecrypt(key, cipher));
}

TEST(Aes, RemovesPaddingByTheServersRule)
{
    const std::string key = "hvoq@tdwHVOQ-TDW";
    // The cases show the rule: the last byte's value n is stripped only if n is no larger than the
    // text and the last n bytes all equal n. A final 3 after a 2 fails; 32 bytes of 0x20 pass,
    // because 32 equals the text length.
    struct Case {
        std::string plain, expected;
    } cases[] = {
        {"keyid:secret1" + Bytes({3, 3, 3}), "keyid:secret1"},
        {"sixteen  bytes!!" + std::string(16, '\x10'), "sixteen  bytes!!"},
        {"fifteen bytes + ", "fifteen bytes + "},  // ends in a space (0x20 > length 16)
        {"abcdefghijklmn" + Bytes({2, 3}), "abcdefghijklmn" + Bytes({2, 3})},  // 3 bytes of 3 needed
        {std::string(32, '\x20'), ""},  // 32 bytes of 0x20: the whole text is padding
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.expected, AesEcbDecrypt(key, AesEcbEncryptRaw(key, c.plain))) << c.plain;
}

TEST(Aes, RefusesShortKeysAndPartialBlocks)
{
    const std::string key = "hvoq@tdwHVOQ-TDW";
    const std::string cipher = AesEcbEncryptRaw(key, std::string(16, 'a'));
    // Only the first 16 bytes of the key are used; a shorter key, a partial 15-byte block or an
    // empty cipher text gives an empty result.
    EXPECT_EQ(std::string(16, 'a'), AesEcbDecrypt(key + "ignored", cipher));
    EXPECT_EQ("", AesEcbDecrypt("short", cipher));
    EXPECT_EQ("", AesEcbDecrypt(key, cipher.substr(0, 15)));
    EXPECT_EQ("", AesEcbDecrypt(key, ""));
}

TEST(Md5, MatchesRfc1321TestSuite)
{
    const char *cases[][2] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    // HexEncode's upper-case output matches the digests as written in the suite.
    for (auto &c : cases)
        EXPECT_EQ(c[1], HexEncode(MAGA::Md5Digest(c[0]))) << c[0];
}

TEST(Guid, HasTheServersFormWithALowerCaseThirdGroup)
{
    // Every group is upper case except the third, which is lower case; the plain form has the same
    // groups with no dashes, 12 + 4 + 16 = 32 characters.
    const std::regex dashed("[0-9A-F]{8}-[0-9A-F]{4}-[0-9a-f]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    const std::regex plain("[0-9A-F]{12}[0-9a-f]{4}[0-9A-F]{16}");
    std::string a = MAGA::CreateGuidString(true), b = MAGA::CreateGuidString(true);
    EXPECT_TRUE(std::regex_match(a, dashed)) << a;
    // Two calls in a row must not repeat a value.
    EXPECT_NE(a, b);
    std::string c = MAGA::CreateGuidString(false);
    EXPECT_EQ(32u, c.size());
    EXPECT_TRUE(std::regex_match(c, plain)) << c;
}

}  // namespace
