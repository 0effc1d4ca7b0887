// The login proof of the file-server client: the digest of a password and a
// server challenge, for the three proof methods the file server may ask for.
#pragma once

#include <cstddef>
#include <cstdint>

// Proof methods, as chosen from the reply of "D_init".
enum {
    RFM_AUTH_PLAIN16 = 0, // MD5 over the challenge and the MD5 of half the widened password
    RFM_AUTH_MD5 = 1,     // MD5 over the challenge and the MD5 of the widened password
    RFM_AUTH_SHA1 = 2,    // SHA-1 over the challenge and the SHA-1 of the widened password
};

enum { RFM_CHALLENGE_SIZE = 16, RFM_DIGEST_MAX = 20 };

// Computes the digest proving `password` (NUL-terminated; absent reads as empty)
// against the 16 bytes of `challenge` into `digest`, which must hold
// RFM_DIGEST_MAX bytes. Returns the digest length (16 for methods 0 and 1, 20 for
// method 2), or 0 for an unknown method or a failure of the digest library.
int auth(const std::uint8_t* challenge, const char* password, int method, std::uint8_t* digest);
