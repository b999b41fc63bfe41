// The three-step triple DES of the string encryption, checked once against
//   printf 'Now is the time for all ' |
//       openssl enc -des-ede3 -nopad -K 00010203040506075c2e91b704d368ea08090a0b0c0d0e0f
// (key data bytes 0-7, the default middle key, key data bytes 8-15).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/security/Cipher.h"
#include "sso/core/HXCStringEncryption.h"
#include "sso/core/HXFDigest.h"
#include "sso/core/HXFEncoding.h"
#include "sso/core/HXFLogSettings.h"
#include "sso/tests/HexBytes.h"
#include "sso/tests/SsoSandbox.h"

namespace {

using ::testing::ElementsAre;

// 16 bytes, the smallest key data accepted: the first and the last 8 become the outer two DES
// keys.
const orvo::Data kKeyData = hexBytes("000102030405060708090a0b0c0d0e0f");
// 24 characters make exactly three 8-byte DES blocks, so no padding enters the comparison with
// openssl.
const orvo::Data kPlain = textBytes("Now is the time for all ");

class StringEncryptionTest : public ::testing::Test {
protected:
    // Takes a Value rather than a string because the setting may be text or raw bytes, and the
    // tests also store types that must be refused.
    void setSharedKey(orvo::Value key) {
        orvo::PreferenceStore::setValue(
            kHXCPreferencesKeySharedKey, std::move(key), kHXFLogPreferencesAppID,
            orvo::PreferenceStore::User::current(), orvo::PreferenceStore::Host::any());
    }

    // Deciphers with the platform's triple DES under the pass text's key and the default middle
    // key, and returns the bytes at the even offsets.
    static std::string evenOffsets(const orvo::Data& cipher, std::string_view passText) {
        // The 16-byte MD5 digest is split around the middle key: digest bytes 0-7, the 8 default
        // bytes, digest bytes 8-15, 24 bytes in all. This matches the library only while no shared
        // key setting is stored.
        const orvo::Data digest = *HXFMD5(passText);
        orvo::Data key(digest.begin(), digest.begin() + 8);
        key.insert(key.end(), kHXCDefaultSharedKey.begin(), kHXCDefaultSharedKey.end());
        key.insert(key.end(), digest.begin() + 8, digest.end());
        orvo::Data plain(cipher.size());
        std::size_t produced = 0;
        EXPECT_EQ(orvo::Cipher::crypt(orvo::Cipher::Operation::Decrypt,
                                      orvo::Cipher::Algorithm::TripleDes, orvo::Cipher::kEcbMode,
                                      key, cipher, plain, &produced),
                  orvo::Cipher::Status::Success);
        std::string even;
        // The characters of the text sit at offsets 0, 2, 4 and so on. The odd offsets are skipped
        // here, so 16 deciphered bytes give 8 characters, filler behind a short text included.
        for (std::size_t i = 0; i < produced; i += 2) {
            even += static_cast<char>(plain[i]);
        }
        return even;
    }

    SsoSandbox sandbox_;
};

TEST_F(StringEncryptionTest, TheThreeStepsAreTripleDesWithTheMiddleKey) {
    const auto encrypted = HXCEncryptData(kPlain, kKeyData);
    EXPECT_EQ(encrypted, hexBytes("de6762c47378d644c4431d61962b802148cd9c9e22b63bfc"));
    EXPECT_EQ(HXCDecryptData(*encrypted, kKeyData), kPlain);

    // 20 bytes whose first 16 are the same as before must give the same cipher text.
    orvo::Data longer = kKeyData;
    longer.insert(longer.end(), {9, 9, 9, 9});
    EXPECT_EQ(HXCEncryptData(kPlain, longer), encrypted) << "bytes beyond 16 are ignored";
}

TEST_F(StringEncryptionTest, TheMiddleKeyIsASettingDefaultingToTheBuiltInKey) {
    // The sandbox has emptied the preference store, so this first read finds no setting and yields
    // the built-in key.
    orvo::Data key;
    HXCFillSharedKey(key);
    EXPECT_EQ(key, orvo::Data(kHXCDefaultSharedKey.begin(), kHXCDefaultSharedKey.end()));

    // Sixteen hexadecimal digits are read as 8 bytes: "11" becomes 0x11, and so on to 0x88.
    setSharedKey(orvo::Value("1122334455667788"));
    HXCFillSharedKey(key);
    EXPECT_EQ(key, hexBytes("1122334455667788"));
    // Same plain text and key data as in the test above but another cipher text, which shows that
    // the configured middle key really takes part.
    EXPECT_EQ(HXCEncryptData(kPlain, kKeyData),
              hexBytes("6b7ae5e12417cb177e4b16d07adee70cb6f3552b3f369c98"));

    // Raw data of 8 bytes is used as it stands, without hexadecimal parsing.
    setSharedKey(orvo::Value(hexBytes("0102030405060708")));
    HXCFillSharedKey(key);
    EXPECT_EQ(key, hexBytes("0102030405060708"));

    // Digits of either case are accepted, also mixed within one byte.
    setSharedKey(orvo::Value("AaBbCcDdEeFf0011"));
    HXCFillSharedKey(key);
    EXPECT_EQ(key, hexBytes("aabbccddeeff0011"));
}

TEST_F(StringEncryptionTest, AMiddleKeySettingThatIsNoKeyIsRefusedNotReplaced) {
    // The texts fail by length (6, 18, 17 and 17 characters) or, with the right 16 characters, by
    // the non-digits "gg". Neither a "0x" prefix nor a leading space is stripped. Data must be
    // exactly 8 bytes, so 9 and 0 fail, and a number is refused whatever its digits.
    const std::vector<orvo::Value> refused = {
        orvo::Value("112233"),
        orvo::Value("11223344556677gg"),
        orvo::Value("0x1122334455667788"),
        orvo::Value(" 1122334455667788"),
        orvo::Value("11223344556677889"),
        orvo::Value(hexBytes("010203040506070809")),
        orvo::Value(orvo::Data{}),
        orvo::Value(12345678),
    };
    for (const auto& setting : refused) {
        SCOPED_TRACE(setting.description());
        setSharedKey(setting);
        (void)sandbox_.messages();
        // The key starts out filled, so an empty result proves that a refused setting clears the
        // old bytes instead of leaving them in place.
        orvo::Data key(8, 0xAA);
        HXCFillSharedKey(key);
        EXPECT_TRUE(key.empty());
        // Encryption fails outright. Falling back to the built-in key would produce cipher text
        // under a key the user did not configure.
        EXPECT_EQ(HXCEncryptData(kPlain, kKeyData), std::nullopt);
        // Contains, not ElementsAre: filling the key and encrypting both meet the bad setting, so
        // other messages may stand beside this one.
        EXPECT_THAT(sandbox_.messages(),
                    ::testing::Contains(
                        "The shared key setting is neither 8 bytes nor 16 hexadecimal digits"));
    }
}

TEST_F(StringEncryptionTest, TheMiddleKeyIsReadTheSameWithoutHomeDirectoryAccess) {
    setSharedKey(orvo::Value("1122334455667788"));
    // Access is process-wide state; the sandbox's reset turns it on again for the next test.
    HXFSetHomedirAccess(false);
    orvo::Data key;
    HXCFillSharedKey(key);
    EXPECT_EQ(key, hexBytes("1122334455667788"));
    // The cipher text is the one that the same setting gives with access, so the key is neither
    // lost nor replaced by the default.
    EXPECT_EQ(HXCEncryptData(kPlain, kKeyData),
              hexBytes("6b7ae5e12417cb177e4b16d07adee70cb6f3552b3f369c98"));
}

TEST_F(StringEncryptionTest, ClearingWipesOnlyAnEightByteKey) {
    orvo::Data key(8, 0xAA);
    HXCClearSharedKey(key);
    EXPECT_TRUE(key.empty());
    // A buffer of any other size is not taken for a shared key: nine bytes come back unchanged,
    // neither emptied nor zeroed.
    orvo::Data other(9, 0xAA);
    HXCClearSharedKey(other);
    EXPECT_EQ(other, orvo::Data(9, 0xAA));
}

TEST_F(StringEncryptionTest, KeyDataMustHoldSixteenBytesAndDataWholeBlocks) {
    // 15 bytes is one short of the two outer keys.
    EXPECT_EQ(HXCEncryptData(kPlain, orvo::Data(15)), std::nullopt);
    EXPECT_THAT(sandbox_.messages(), ElementsAre("Wrong size of the key data."));
    // 12 is not a multiple of the 8-byte block. The failing step logs first and its caller after
    // it. messages() empties the log, so the message of the encryption above does not appear here
    // again.
    EXPECT_EQ(HXCDecryptData(orvo::Data(12), kKeyData), std::nullopt);
    EXPECT_THAT(sandbox_.messages(),
                ElementsAre("Attempt to decrypt data with incorrect size", "First step is failed"));
}

TEST_F(StringEncryptionTest, TextsBecomeSixteenByteMultiplesOfCipherText) {
    struct SizeCase {
        std::string text;
        std::size_t cipherBytes;
        std::size_t base64Characters;
    };
    // With a text character at every second byte, the size is twice the length rounded up to a
    // multiple of 16: 3 characters need 6 bytes and 8 need 16, both giving 16, while 9 need 18 and
    // give 32. Base64 turns each started group of 3 bytes into 4 characters, so 16 bytes become 24
    // and 32 become 44.
    const std::vector<SizeCase> cases = {
        {"abc", 16, 24}, {"abcdefgh", 16, 24}, {"abcdefghi", 32, 44}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto data = HXCEncryptStringAsData(c.text, "pass");
        ASSERT_TRUE(data);
        EXPECT_EQ(data->size(), c.cipherBytes);
        // Cut to the length of the text, because filler may follow it up to the block size.
        EXPECT_EQ(evenOffsets(*data, "pass").substr(0, c.text.size()), c.text);
        const auto text = HXCEncryptString(c.text, "pass");
        ASSERT_TRUE(text);
        EXPECT_EQ(text->size(), c.base64Characters);
        EXPECT_EQ(HXCDecryptString(*text, "pass"), c.text);
    }
}

TEST_F(StringEncryptionTest, EncryptingTwiceGivesDifferentCipherTextsOfTheSameText) {
    const auto first = HXCEncryptString("secret", "pass");
    const auto second = HXCEncryptString("secret", "pass");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(HXCDecryptString(*first, "pass"), "secret");
    EXPECT_EQ(HXCDecryptString(*second, "pass"), "secret");
    // Holds both when decryption under the wrong pass text fails and when it yields other text, so
    // the test does not depend on which of the two happens.
    EXPECT_NE(HXCDecryptString(*first, "other pass"), "secret");
}

TEST_F(StringEncryptionTest, AnEmptyTextCannotBeEncrypted) {
    // The messages run from the innermost step outwards, and ElementsAre fixes both their order
    // and their number.
    EXPECT_EQ(HXCEncryptString("", "pass"), std::nullopt);
    EXPECT_THAT(sandbox_.messages(),
                ElementsAre("Attempt to encrypt data with zero size", "First step is failed",
                            "Failed to encrypt data", "Failed to encrypt data"));
}

TEST_F(StringEncryptionTest, DecryptingReportsTheStepThatFailed) {
    // This text fails while being decoded, so no cipher message follows.
    EXPECT_EQ(HXCDecryptString("==", "pass"), std::nullopt);
    EXPECT_THAT(sandbox_.messages(),
                ElementsAre("Failed to decode!", "Failed decoding Base64 string"));
    // An empty text does decode, to zero bytes, and is refused only by the decryption step.
    EXPECT_EQ(HXCDecryptString("", "pass"), std::nullopt);
    EXPECT_THAT(sandbox_.messages(), ElementsAre("Attempt to decrypt data with zero size",
                                                 "First step is failed", "Failed to decrypt data"));
}

}  // namespace
