// Login digests of the three proof methods against digests computed
// independently (Python's hashlib) for a fixed challenge 0, 1, ..., 15.
#include "fsclient/rfm_auth.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Checks auth() against fixed digests for three proof methods over the challenge 0 to 15, and
// checks that unknown methods yield no digest and that changing one challenge byte changes the
// result. Each DigestCase runs as one parameterized test, and hex() turns the digest into
// lowercase hex for comparison.
std::string hex(const std::uint8_t* bytes, int n)
{
    std::string out;
    char pair[3];
    for (int i = 0; i < n; ++i) {
        // The 3-byte buffer holds two hex digits and the terminating zero.
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        out += pair;
    }
    return out;
}

struct DigestCase {
    const char* password;
    int method;
    const char* expected;
};

const DigestCase kCases[] = {
    // Method 0 hashes only the first n bytes of the widened form: for "ab" the bytes 0, 'a'.
    {"ab", RFM_AUTH_PLAIN16, "0255f8ad18d6e5ce3f1d68c1bb63e94f"},
    {"ab", RFM_AUTH_MD5, "99ebaca77cb162f4a00835c73d8c779d"},
    {"ab", RFM_AUTH_SHA1, "b1d769fa6e528c3598658be178767b9a39571cff"},
    {"secret", RFM_AUTH_PLAIN16, "fd6363fc8f4e275490785fafa853b50e"},
    {"secret", RFM_AUTH_MD5, "403bfbb835279299fbb08939591ae801"},
    {"secret", RFM_AUTH_SHA1, "1dd231a9bb89471e17213fb8845ab8d944e02384"},
    {"", RFM_AUTH_PLAIN16, "06c2900d2e311d5009afcedc28e7e9cb"},
    {"", RFM_AUTH_SHA1, "3af81fb793e09770bd4708b4ccc8172ae9ed7b54"},
};

class RfmAuthDigest : public testing::TestWithParam<DigestCase> { };

TEST_P(RfmAuthDigest, MatchesIndependentDigest)
{
    std::uint8_t challenge[RFM_CHALLENGE_SIZE];
    for (int i = 0; i < RFM_CHALLENGE_SIZE; ++i)
        challenge[i] = static_cast<std::uint8_t>(i);
    std::uint8_t digest[RFM_DIGEST_MAX] = {};
    int length = auth(challenge, GetParam().password, GetParam().method, digest);
    // SHA-1 gives 20 bytes and the other methods 16, so the expected strings are 40 or 32 hex
    // digits long.
    EXPECT_EQ(length, GetParam().method == RFM_AUTH_SHA1 ? 20 : 16);
    EXPECT_EQ(hex(digest, length), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Methods, RfmAuthDigest, testing::ValuesIn(kCases));

TEST(RfmAuth, UnknownMethodGivesNoDigest)
{
    std::uint8_t challenge[RFM_CHALLENGE_SIZE] = {};
    std::uint8_t digest[RFM_DIGEST_MAX] = {};
    // A length of 0 marks a method outside the three known ones, whether above or below them.
    EXPECT_EQ(auth(challenge, "ab", 3, digest), 0);
    EXPECT_EQ(auth(challenge, "ab", -1, digest), 0);
}

TEST(RfmAuth, ChallengeChangesTheDigest)
{
    std::uint8_t a[RFM_CHALLENGE_SIZE] = {};
    std::uint8_t b[RFM_CHALLENGE_SIZE] = {};
    // Only the last challenge byte differs between a and b.
    b[15] = 1;
    std::uint8_t da[RFM_DIGEST_MAX], db[RFM_DIGEST_MAX];
    ASSERT_EQ(auth(a, "pw", RFM_AUTH_SHA1, da), 20);
    ASSERT_EQ(auth(b, "pw", RFM_AUTH_SHA1, db), 20);
    EXPECT_NE(hex(da, 20), hex(db, 20));
}

} // namespace
