// Known-answer vectors checked once against the openssl command-line tool, e.g.
//   printf 'h\xc3' | openssl dgst -md5
//   printf 'single sign-on wire format' | openssl enc -aes-128-cbc -K
//   000102030405060708090a0b0c0d0e0f -iv 00000000000000000000000000000000
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sso/core/HXFConversions.h"
#include "sso/core/HXFCrypt.h"
#include "sso/core/HXFDigest.h"
#include "sso/tests/HexBytes.h"
#include "sso/tests/SsoSandbox.h"

namespace {

using ::testing::ElementsAre;

constexpr std::string_view kAesKey = "009e604a6e419cd6a010ed980eea3d8a";
// 48 hex digits make 24 bytes, that is three DES keys of 8 bytes each; the AES key above has 32
// digits for 16 bytes.
constexpr std::string_view kTripleDesKey = "0123456789abcdef23456789abcdef01456789abcdef0123";

class DigestCryptTest : public ::testing::Test {
protected:
    // Collects the logged messages. Tests that loop over refusals expect one message per pass, so
    // reading messages() also has to empty the list.
    SsoSandbox sandbox_;
};

struct TextDigestCase {
    std::string text;
    std::string md5;
    std::string sha1;
};

// The UTF-16 length of the text is used as a count of UTF-8 bytes. Both agree for ASCII, so "abc"
// is digested whole, while other text loses bytes at its end.
TEST_F(DigestCryptTest, TextDigestsCoverAsManyBytesAsTheTextHasUtf16Units) {
    const std::vector<TextDigestCase> cases = {
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        // "hé" is 3 UTF-8 bytes but 2 UTF-16 units: the digests cover "h\xC3" only.
        {"h\xC3\xA9", "666da45a67c50d336dcac271507b4320",
         "241a93ceb6193e3aa48fe8c1f9e262e5f42f4af7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HXFMD5(c.text), hexBytes(c.md5));
        EXPECT_EQ(HXFSHA1(c.text), hexBytes(c.sha1));
        // The expected text goes through the same converter, so this ties the string form to the
        // raw digest; the literal below pins the upper-case digits.
        EXPECT_EQ(HXFMD5AsString(c.text), HXFDataCreateByteString(hexBytes(c.md5)));
        EXPECT_EQ(HXFSHA1AsString(c.text), HXFDataCreateByteString(hexBytes(c.sha1)));
    }
    // No text is digested like empty text: these are the digits of the empty case above, in upper
    // case.
    EXPECT_EQ(HXFMD5AsString(std::nullopt), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_NE(HXFMD5("h\xC3\xA9"), hexBytes("33fcd01258e6ba07ef405dc9e721f3a7"))
        << "not the digest of all three bytes";
}

// This function takes bytes rather than text, so no UTF-16 count shortens the input and all three
// bytes of "h\xC3\xA9" are covered. A missing buffer gives the digest of empty input.
TEST_F(DigestCryptTest, Sha256DigestsWholeBuffers) {
    EXPECT_EQ(HXFSHA256AsString(textBytes("abc")),
              "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
    EXPECT_EQ(HXFSHA256(std::nullopt),
              hexBytes("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    EXPECT_EQ(HXFSHA256(textBytes("h\xC3\xA9")),
              orvo::Digest::compute(orvo::Digest::Algorithm::Sha256, textBytes("h\xC3\xA9")))
        << "buffers are digested whole";
}

TEST_F(DigestCryptTest, IncrementalSha1MatchesTheOneShotDigestAndRefusesMissingArguments) {
    auto context = HXFSHA1Init();
    ASSERT_TRUE(context);
    // Feeding "abc" as "a" and "bc" must give the one-shot digest, whatever the split.
    HXFSHA1Update(&*context, textBytes("a"));
    HXFSHA1Update(&*context, textBytes("bc"));
    EXPECT_EQ(HXFSHA1Final(&*context), hexBytes("a9993e364706816aba3e25717850c26c9cd0d89d"));

    // A missing context and missing data are both refused with a message and no crash. Both
    // updates log the plural wording and the final call the singular one, in call order.
    HXFSHA1Update(nullptr, textBytes("a"));
    auto other = HXFSHA1Init();
    HXFSHA1Update(&*other, std::nullopt);
    EXPECT_EQ(HXFSHA1Final(nullptr), std::nullopt);
    EXPECT_THAT(sandbox_.messages(),
                ElementsAre("Invalid parameters!", "Invalid parameters!", "Invalid parameter!"));
}

// One cipher call in each direction. Encrypting plain must give cipher exactly, and decrypting
// cipher must give decrypted, which differs from plain when the padding is left in place. A null
// decrypt means that only encryption is checked.
struct CipherCase {
    std::string name;
    std::function<std::optional<orvo::Data>(const orvo::Data&)> encrypt;
    std::function<std::optional<orvo::Data>(const orvo::Data&)> decrypt;
    orvo::Data plain;
    orvo::Data cipher;
    orvo::Data decrypted;  // what the decrypting function gives back
};

TEST_F(DigestCryptTest, CiphersProduceThePeersBytesAndDecryptThem) {
    const orvo::Data aesKey = hexBytes(kAesKey);
    const orvo::Data desKey = hexBytes("133457799bbcdff1");
    const orvo::Data tripleKey = hexBytes(kTripleDesKey);
    const auto padding = kHXFCryptOptionPKCS7Padding;
    const orvo::Data wire = textBytes("single sign-on wire format");
    orvo::Data wirePadded = wire;
    // The text has 26 bytes and the next multiple of the 16-byte block is 32, so PKCS#7 adds 6
    // bytes of value 6. CBC decryption without the padding option gives these back with the text.
    wirePadded.insert(wirePadded.end(), 6, 0x06);
    // The lambdas hold the keys and the padding by reference, so the table must not outlive these
    // locals.
    const std::vector<CipherCase> cases = {
        {"AES-128 ECB", [&](const orvo::Data& d) { return HXFAES128_ECB_Encrypt(d, aesKey, 0); },
         [&](const orvo::Data& d) { return HXFAES128_ECB_Decrypt(d, aesKey, 0); },
         hexBytes("00112233445566778899aabbccddeeff"), hexBytes("69c4e0d86a7b0430d8cdb78070b4c55a"),
         hexBytes("00112233445566778899aabbccddeeff")},
        {"AES-128 ECB with PKCS#7 padding of a whole block",
         [&](const orvo::Data& d) { return HXFAES128_ECB_Encrypt(d, aesKey, padding); },
         [&](const orvo::Data& d) { return HXFAES128_ECB_Decrypt(d, aesKey, padding); },
         hexBytes("00112233445566778899aabbccddeeff"),
         hexBytes("69c4e0d86a7b0430d8cdb78070b4c55a954f64f2e4e86e9eee82d20216684899"),
         hexBytes("00112233445566778899aabbccddeeff")},
        {"AES-128 CBC padded, decrypted without removing the padding",
         [&](const orvo::Data& d) { return HXFAES128_CBC_Encrypt(d, aesKey, padding); },
         [&](const orvo::Data& d) { return HXFAES128_CBC_Decrypt(d, aesKey); }, wire,
         hexBytes("00c2cb5ac11656022fc0bdd41b3ec65d4bbf662d09e22d6683283afc3413f87c"), wirePadded},
        {"DES ECB", [&](const orvo::Data& d) { return HXFDES_ECB_Encrypt(d, desKey); },
         [&](const orvo::Data& d) { return HXFDES_ECB_Decrypt(d, desKey); },
         hexBytes("0123456789abcdef"), hexBytes("85e813540f0ab405"), hexBytes("0123456789abcdef")},
        {"triple DES CBC",
         [&](const orvo::Data& d) { return HXF3DES_CBC_Encrypt(d, tripleKey, 0); },
         [&](const orvo::Data& d) { return HXF3DES_CBC_Decrypt(d, tripleKey); },
         textBytes("Now is the time for all "),
         hexBytes("314f8327fa7a09a8fd9b21da8f3732775351c9f385748c81"),
         textBytes("Now is the time for all ")},
        {"triple DES with the caller's ECB option",
         [&](const orvo::Data& d) {
             // The caller's option overrides the CBC in the function's name. The first 8 bytes of
             // the result equal those of the CBC case above and the later ones differ, because
             // only the chaining between blocks has changed.
             return HXF3DES_CBC_Encrypt(d, tripleKey, kHXFCryptOptionECBMode);
         },
         nullptr,
         textBytes("Now is the time for all "),
         hexBytes("314f8327fa7a09a84362760cc13ba7daff55c5f80faaac45"),
         {}},
        {"triple DES CBC padded",
         [&](const orvo::Data& d) { return HXF3DES_CBC_Encrypt(d, tripleKey, padding); },
         nullptr,
         textBytes("triple DES text"),
         hexBytes("a0fe7e8d9f19cea6d78a0a3e7b1ac93f"),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.encrypt(c.plain), c.cipher);
        if (c.decrypt) {
            EXPECT_EQ(c.decrypt(c.cipher), c.decrypted);
        }
    }
    // Successful calls log nothing, in either direction.
    EXPECT_TRUE(sandbox_.messages().empty());
}

// RC4 combines the data with a key stream by exclusive or, so a second call with the same key
// restores the text. That works only if each call starts the stream afresh. The output is as long
// as the input, here 9 bytes, without padding.
TEST_F(DigestCryptTest, Rc4EncryptsAndDecryptsWithTheSameCall) {
    const orvo::Data key = hexBytes("0102030405060708090a0b0c0d0e0f10");
    const orvo::Data encrypted = HXFRC4Encode(textBytes("Plaintext"), key);
    EXPECT_EQ(encrypted, hexBytes("caabadf30ee97b8fc6"));
    EXPECT_EQ(HXFRC4Encode(encrypted, key), textBytes("Plaintext"));
    // A 5-byte key is accepted as well as the 16-byte one: the key length is not fixed as it is
    // for the block ciphers.
    EXPECT_EQ(HXFRC4Encode(textBytes("Attack at dawn"), hexBytes("0102030405")),
              hexBytes("f34d17649356e046b8e3362b7d7f"));
    EXPECT_TRUE(sandbox_.messages().empty());
}

TEST_F(DigestCryptTest, Rc4ReturnsItsBufferEvenWhenTheCipherFails) {
    // Without a key the result is still a buffer of the input's length, four zero bytes, and not
    // an empty optional. The failure shows in the log, not in the return type.
    EXPECT_EQ(HXFRC4Encode(textBytes("four"), std::nullopt), orvo::Data(4));
    EXPECT_THAT(sandbox_.messages(),
                ElementsAre("Error with code -1 has been occured during RC4 process"));
}

// A call that must return nothing, with the one message it must log.
struct RefusalCase {
    std::string name;
    std::function<std::optional<orvo::Data>()> call;
    std::string message;
};

// The cases that break two rules at once fix the order: empty data with a short key reports the
// size, and 5 bytes with a short key report the key. The last case passes all these checks and
// fails inside the cipher, so its message carries an error code.
TEST_F(DigestCryptTest, BlockCiphersCheckSizeKeyAndAlignmentInThatOrder) {
    const orvo::Data aesKey = hexBytes(kAesKey);
    // One byte short of the 16 that AES-128 needs.
    const orvo::Data shortKey(15, 1);
    const std::vector<RefusalCase> cases = {
        {"no data before a wrong key",
         [&] { return HXFAES128_ECB_Encrypt(orvo::Data(), shortKey, 0); },
         "Attempt to encrypt data with zero size"},
        {"none is no data", [&] { return HXFDES_ECB_Decrypt(std::nullopt, std::nullopt); },
         "Attempt to decrypt data with zero size"},
        {"a wrong key before a wrong size",
         [&] { return HXFAES128_CBC_Encrypt(orvo::Data(5), shortKey, 0); },
         "Attempt to encrypt data with incorrect key"},
        {"a 15-byte key for decryption",
         [&] { return HXFAES128_CBC_Decrypt(orvo::Data(16), shortKey); },
         "Attempt to decrypt data with incorrect key"},
        {"12 bytes for DES", [&] { return HXFDES_ECB_Encrypt(orvo::Data(12), orvo::Data(8)); },
         "Attempt to encrypt data with incorrect size"},
        {"unaligned triple DES decryption",
         [&] { return HXF3DES_CBC_Decrypt(orvo::Data(12), hexBytes(kTripleDesKey)); },
         "Attempt to decrypt data with incorrect size"},
        {"bad padding",
         [&] { return HXFAES128_ECB_Decrypt(orvo::Data(16), aesKey, kHXFCryptOptionPKCS7Padding); },
         "Error with code -4 has been occured during decryption process"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), std::nullopt);
        // Exactly one message per refusal: the first failed check ends the call.
        EXPECT_THAT(sandbox_.messages(), ElementsAre(c.message));
    }
}

TEST_F(DigestCryptTest, PaddingLiftsTheAlignmentRuleAndAddsABlock) {
    const orvo::Data aesKey = hexBytes(kAesKey);
    const auto padded =
        HXFAES128_ECB_Encrypt(orvo::Data(16, 7), aesKey, kHXFCryptOptionPKCS7Padding);
    ASSERT_TRUE(padded);
    // 16 bytes already fill a block, but PKCS#7 always adds padding, so another whole block
    // follows: 16 + 16 = 32. Output buffers must allow for it.
    EXPECT_EQ(padded->size(), 32u);
    // 5 bytes would be refused without the padding option. With it 11 bytes fill the block, and
    // decrypting with the same option strips them again.
    const auto odd = HXFAES128_ECB_Encrypt(orvo::Data(5, 7), aesKey, kHXFCryptOptionPKCS7Padding);
    ASSERT_TRUE(odd);
    EXPECT_EQ(HXFAES128_ECB_Decrypt(*odd, aesKey, kHXFCryptOptionPKCS7Padding), orvo::Data(5, 7));
}

}  // namespace
