// Login proofs and the users file.
//
// The users file stores, per user, only the digests the three proof methods
// need — SHA-1 and MD5 of the password widened to UTF-16 big-endian, and MD5 of
// the first half of that widened form — never the password. These digests are
// password-equivalent, so the file is written with mode 0600 and no client
// operation can reach it. Line format: "user:sha1hex:md5hex:plain16hex".
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brindle {

enum class Proof { Sha1, Md5, Plain16 };

std::optional<Proof> parseProof(std::string_view name); // "sha1", "md5", "plain16"

using Challenge = std::array<std::uint8_t, 16>;

struct UserDigests {
    std::array<std::uint8_t, 20> sha1 {};
    std::array<std::uint8_t, 16> md5 {};
    std::array<std::uint8_t, 16> plain16 {};
};

UserDigests digestsFor(std::string_view password);

// How many digests this process has computed so far: lets a test check that
// two login paths do the same work.
std::uint64_t digestCount();

// Fresh challenge from OpenSSL's generator; false when it has no entropy.
bool randomChallenge(Challenge& out);

// What D_init answers: "SHA-1"/"MD5", a NUL and the challenge; or the bare 16 bytes.
std::vector<std::uint8_t> challengeReply(Proof proof, const Challenge& challenge);

// The digest a client holding the password sends back for this challenge.
std::vector<std::uint8_t> expectedProof(
    Proof proof, const Challenge& challenge, const UserDigests& user);

// Constant-time comparison (lengths compared first; they are not secret).
bool proofMatches(
    const std::vector<std::uint8_t>& expected, const std::uint8_t* got, std::size_t n);

bool validUserName(std::string_view user);

// Reads the users file; false with a message on an unreadable or malformed file.
bool loadUsers(
    const std::string& path, std::map<std::string, UserDigests>& users, std::string& error);
// Adds or replaces one user, rewriting the file atomically with mode 0600.
bool storeUser(const std::string& path, const std::string& user, const UserDigests& digests,
    std::string& error);

} // namespace brindle
