// Login digests: the password is widened to UTF-16 big-endian (0, c for each
// character c) and hashed; the result is hashed again behind the challenge.
// The digests come from OpenSSL's libcrypto.
#include "fsclient/rfm_auth.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>
#include <vector>

namespace {

// One-shot digest of two concatenated pieces; returns the digest length or 0.
unsigned digest_of(const EVP_MD* md, const std::uint8_t* a, std::size_t alen, const std::uint8_t* b,
    std::size_t blen, std::uint8_t* out)
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (ctx == nullptr)
        return 0;
    unsigned length = 0;
    bool ok = EVP_DigestInit_ex(ctx, md, nullptr) == 1 && EVP_DigestUpdate(ctx, a, alen) == 1 &&
        EVP_DigestUpdate(ctx, b, blen) == 1 && EVP_DigestFinal_ex(ctx, out, &length) == 1;
    EVP_MD_CTX_free(ctx);
    return ok ? length : 0;
}

} // namespace

int auth(const std::uint8_t* challenge, const char* password, int method, std::uint8_t* digest)
{
    if (method != RFM_AUTH_PLAIN16 && method != RFM_AUTH_MD5 && method != RFM_AUTH_SHA1)
        return 0;
    const EVP_MD* md = method == RFM_AUTH_SHA1 ? EVP_sha1() : EVP_md5();

    std::size_t n = password == nullptr ? 0 : std::strlen(password);
    std::vector<std::uint8_t> wide(2 * n);
    std::uint8_t inner[EVP_MAX_MD_SIZE];
    std::uint8_t outer[EVP_MAX_MD_SIZE];
    // The widened password and its digest are password-equivalent: wiped on
    // every way out, as is the copy of the answer.
    struct Wipe {
        std::vector<std::uint8_t>& wide;
        std::uint8_t* inner;
        std::uint8_t* outer;
        ~Wipe()
        {
            OPENSSL_cleanse(wide.data(), wide.size());
            OPENSSL_cleanse(inner, EVP_MAX_MD_SIZE);
            OPENSSL_cleanse(outer, EVP_MAX_MD_SIZE);
        }
    } wipe {wide, inner, outer};
    for (std::size_t i = 0; i < n; ++i) {
        wide[2 * i] = 0;
        wide[2 * i + 1] = static_cast<std::uint8_t>(password[i]);
    }
    // The oldest proof hashes only the first n bytes of the widened form.
    std::size_t hashed = method == RFM_AUTH_PLAIN16 ? n : 2 * n;

    unsigned inner_length = digest_of(md, wide.data(), hashed, nullptr, 0, inner);
    if (inner_length == 0)
        return 0;
    unsigned outer_length =
        digest_of(md, challenge, RFM_CHALLENGE_SIZE, inner, inner_length, outer);
    if (outer_length == 0 || outer_length > RFM_DIGEST_MAX)
        return 0;
    std::memcpy(digest, outer, outer_length);
    return static_cast<int>(outer_length);
}
