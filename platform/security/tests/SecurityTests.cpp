// Known-answer vectors checked once against the openssl command-line tool, e.g.
//   printf 'abc' | openssl dgst -sha1
//   printf 'Now is the time for all ' | openssl enc -des-ede3-cbc -K <hex> -iv 0000000000000000
//   -nopad
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/security/Cipher.h"
#include "platform/security/Digest.h"
#include "platform/security/SecureRandom.h"

namespace {

using orvo::Cipher;
using orvo::Data;
using orvo::Digest;

// Reads two digits at a time, so "0a10" gives the bytes 10 and 16. An odd last digit is dropped,
// an empty text gives no bytes, and a pair that does not start with a hex digit makes std::stoi
// throw.
Data fromHex(std::string_view hex) {
    Data bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(
            static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
}

// Copies the characters as they are, with no terminating zero, so the length is that of the text.
Data bytesOf(std::string_view text) {
    return Data(text.begin(), text.end());
}

// An input as plain text with its digest in hex.
struct DigestCase {
    Digest::Algorithm algorithm;
    std::string_view input;
    std::string_view digest;
};

// Each algorithm has a three-byte input and an empty one; the empty one makes the incremental run
// finish without a single update.
const std::vector<DigestCase> kDigestCases = {
    {Digest::Algorithm::Md5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
    {Digest::Algorithm::Md5, "", "d41d8cd98f00b204e9800998ecf8427e"},
    {Digest::Algorithm::Sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {Digest::Algorithm::Sha1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {Digest::Algorithm::Sha256, "abc",
     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {Digest::Algorithm::Sha256, "",
     "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
};

// Each case is computed twice, in one call and through start, update and finish, and both ways
// must give the same known answer.
TEST(DigestTest, OneShotAndIncrementalDigestsMatchTheKnownAnswers) {
    for (const auto& c : kDigestCases) {
        SCOPED_TRACE(std::string(c.input) + " -> " + std::string(c.digest));
        EXPECT_EQ(Digest::compute(c.algorithm, bytesOf(c.input)), fromHex(c.digest));

        auto incremental = Digest::start(c.algorithm);
        ASSERT_TRUE(incremental);
        // Feeding one byte per update makes the digest carry its state from call to call, which a
        // single update with the whole input would not show.
        for (char ch : c.input) {
            ASSERT_TRUE(incremental->update(bytesOf(std::string_view(&ch, 1))));
        }
        EXPECT_EQ(incremental->finish(), fromHex(c.digest));
    }
}

// The first finish uses the digest up. After it, update and a second finish both report failure,
// so a caller who wants another digest has to start a new one.
TEST(DigestTest, AFinishedDigestIsSpent) {
    auto digest = Digest::start(Digest::Algorithm::Sha1);
    ASSERT_TRUE(digest);
    ASSERT_TRUE(digest->finish());
    EXPECT_FALSE(digest->update(bytesOf("more")));
    EXPECT_FALSE(digest->finish());
}

// One known answer. The key and the cipher text are in hex, while the plain text is already bytes
// because some cases give it as hex and others as text. Options of 0 mean CBC without padding;
// kEcbMode and kPkcs7Padding are flags that can be combined.
struct CipherCase {
    std::string_view name;
    Cipher::Algorithm algorithm;
    std::uint32_t options;
    std::string_view key;
    Data plain;
    std::string_view cipher;
};

// Padding always adds something: 8 bytes become one AES block of 16, 26 become 32, and a full
// block of 16 also becomes 32. Without padding the lengths are whole blocks already, and RC4, a
// stream cipher, gives as many bytes as it gets. The two unpadded triple DES cases share their
// first block and differ from the second on, where CBC chaining takes effect.
const std::vector<CipherCase> kCipherCases = {
    {"AES-128-ECB", Cipher::Algorithm::Aes128, Cipher::kEcbMode, "000102030405060708090a0b0c0d0e0f",
     fromHex("00112233445566778899aabbccddeeff"), "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"AES-128-ECB padded whole block", Cipher::Algorithm::Aes128,
     Cipher::kEcbMode | Cipher::kPkcs7Padding, "000102030405060708090a0b0c0d0e0f",
     fromHex("00112233445566778899aabbccddeeff"),
     "69c4e0d86a7b0430d8cdb78070b4c55a954f64f2e4e86e9eee82d20216684899"},
    {"AES-128-ECB padded", Cipher::Algorithm::Aes128, Cipher::kEcbMode | Cipher::kPkcs7Padding,
     "000102030405060708090a0b0c0d0e0f", bytesOf("Passvane"), "ce56f06637629670523acc6c93883223"},
    {"AES-128-CBC padded", Cipher::Algorithm::Aes128, Cipher::kPkcs7Padding,
     "000102030405060708090a0b0c0d0e0f", bytesOf("single sign-on wire format"),
     "00c2cb5ac11656022fc0bdd41b3ec65d4bbf662d09e22d6683283afc3413f87c"},
    {"AES-128-CBC", Cipher::Algorithm::Aes128, 0, "000102030405060708090a0b0c0d0e0f",
     bytesOf("0123456789abcdef0123456789abcdef"),
     "281567ab2f4cf0d73d3198225b8b839387131b555e85d1d6568969d251341b1e"},
    {"DES-ECB", Cipher::Algorithm::Des, Cipher::kEcbMode, "133457799bbcdff1",
     fromHex("0123456789abcdef"), "85e813540f0ab405"},
    {"DES-ECB three blocks", Cipher::Algorithm::Des, Cipher::kEcbMode, "0123456789abcdef",
     bytesOf("Now is the time for all "), "3fa40e8a984d48156a271787ab8883f9893d51ec4b563b53"},
    {"DES-EDE3-CBC padded", Cipher::Algorithm::TripleDes, Cipher::kPkcs7Padding,
     "0123456789abcdef23456789abcdef01456789abcdef0123", bytesOf("triple DES text"),
     "a0fe7e8d9f19cea6d78a0a3e7b1ac93f"},
    {"DES-EDE3-CBC", Cipher::Algorithm::TripleDes, 0,
     "0123456789abcdef23456789abcdef01456789abcdef0123", bytesOf("Now is the time for all "),
     "314f8327fa7a09a8fd9b21da8f3732775351c9f385748c81"},
    {"DES-EDE3-ECB", Cipher::Algorithm::TripleDes, Cipher::kEcbMode,
     "0123456789abcdef23456789abcdef01456789abcdef0123", bytesOf("Now is the time for all "),
     "314f8327fa7a09a84362760cc13ba7daff55c5f80faaac45"},
    {"RC4 128-bit key", Cipher::Algorithm::Rc4, 0, "0102030405060708090a0b0c0d0e0f10",
     bytesOf("Plaintext"), "caabadf30ee97b8fc6"},
    {"RC4 40-bit key", Cipher::Algorithm::Rc4, 0, "0102030405", bytesOf("Attack at dawn"),
     "f34d17649356e046b8e3362b7d7f"},
};

// Runs one case in either direction and hands back just the bytes produced, so that comparing the
// output also checks its length.
Cipher::Status crypt(Cipher::Operation operation, const CipherCase& c, const Data& input,
                     Data* output) {
    // The longest padding is one whole block, and the largest block here is AES's 16 bytes, so
    // this room suffices for every case: a padded 16-byte input fills all 32 bytes.
    Data space(input.size() + 16);
    std::size_t produced = 0;
    const auto status =
        Cipher::crypt(operation, c.algorithm, c.options, fromHex(c.key), input, space, &produced);
    space.resize(produced);
    *output = space;
    return status;
}

TEST(CipherTest, EncryptsToTheKnownAnswersAndDecryptsBack) {
    for (const auto& c : kCipherCases) {
        SCOPED_TRACE(c.name);
        Data encrypted;
        // Decryption below works on this output, so a failed encryption ends the test here.
        ASSERT_EQ(crypt(Cipher::Operation::Encrypt, c, c.plain, &encrypted),
                  Cipher::Status::Success);
        EXPECT_EQ(encrypted, fromHex(c.cipher));
        Data decrypted;
        ASSERT_EQ(crypt(Cipher::Operation::Decrypt, c, encrypted, &decrypted),
                  Cipher::Status::Success);
        EXPECT_EQ(decrypted, c.plain);
    }
}

// The size of the output is kept apart from the input's so that a case can offer too little room.
struct RefusalCase {
    std::string_view name;
    Cipher::Operation operation;
    Cipher::Algorithm algorithm;
    std::uint32_t options;
    Data key;
    Data input;
    std::size_t outputSize;
    Cipher::Status status;
};

TEST(CipherTest, RefusesWrongKeysSizesAndPadding) {
    const Data aesKey(16, 0x11);
    const Data desKey(8, 0x22);
    const auto encrypt = Cipher::Operation::Encrypt;
    const auto decrypt = Cipher::Operation::Decrypt;
    // The sizes are chosen so that one thing is wrong in a case and the rest fits. For example, 12
    // bytes are one and a half DES blocks, and 16 bytes with padding need 32 where 16 are offered.
    // The bad padding case has a valid key, whole blocks and enough room, so its fault shows only
    // once the block has been decrypted.
    const std::vector<RefusalCase> cases = {
        {"15-byte AES key", encrypt, Cipher::Algorithm::Aes128, 0, Data(15, 1), Data(16), 32,
         Cipher::Status::ParamError},
        {"16-byte triple DES key", encrypt, Cipher::Algorithm::TripleDes, 0, Data(16, 1), Data(8),
         16, Cipher::Status::ParamError},
        {"empty RC4 key", encrypt, Cipher::Algorithm::Rc4, 0, Data(), Data(4), 4,
         Cipher::Status::ParamError},
        {"unpadded partial block", encrypt, Cipher::Algorithm::Des, Cipher::kEcbMode, desKey,
         Data(12), 24, Cipher::Status::AlignmentError},
        {"padded decryption of a partial block", decrypt, Cipher::Algorithm::Aes128,
         Cipher::kPkcs7Padding, aesKey, Data(20), 40, Cipher::Status::AlignmentError},
        {"no room for the padding block", encrypt, Cipher::Algorithm::Aes128, Cipher::kPkcs7Padding,
         aesKey, Data(16), 16, Cipher::Status::BufferTooSmall},
        {"bad padding", decrypt, Cipher::Algorithm::Aes128,
         Cipher::kPkcs7Padding | Cipher::kEcbMode, aesKey, Data(16), 32,
         Cipher::Status::DecodeError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Data output(c.outputSize);
        // Starts at a value no case could expect, so the check for 0 below proves that a refusal
        // sets the count and does not merely leave it alone.
        std::size_t produced = 99;
        EXPECT_EQ(
            Cipher::crypt(c.operation, c.algorithm, c.options, c.key, c.input, output, &produced),
            c.status);
        EXPECT_EQ(produced, 0u);
    }
}

// Two random fills of 64 bytes are equal with a chance of 1 in 2^512, so this does not fail by
// accident. The buffers get their size first, since fill works on the bytes it is given.
TEST(SecureRandomTest, FillsEveryByteDifferentlyEachTime) {
    Data first(64);
    Data second(64);
    ASSERT_TRUE(orvo::SecureRandom::fill(first));
    ASSERT_TRUE(orvo::SecureRandom::fill(second));
    EXPECT_NE(first, second);
    // Two fills could differ although one of them left its buffer untouched, so the first is also
    // compared with a buffer still in its initial state.
    EXPECT_NE(first, Data(64));
}

}  // namespace
