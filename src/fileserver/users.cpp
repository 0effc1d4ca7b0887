// Password digests, login challenges and the users file.
#include "fileserver/users.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brindle {

namespace {

// Counts every digest computed, for digestCount; relaxed ordering suffices because it is only a
// tally and orders no other data.
std::atomic<std::uint64_t> digests {0};

template <std::size_t N>
void digest(
    const EVP_MD* md, const std::uint8_t* data, std::size_t n, std::array<std::uint8_t, N>& out)
{
    digests.fetch_add(1, std::memory_order_relaxed);
    unsigned len = 0;
    // The reported length is not checked: N must equal the algorithm's size, 20 bytes for SHA-1
    // and 16 for MD5 as used in this file.
    EVP_Digest(data, n, out.data(), &len, md, nullptr);
}

std::string hex(const std::uint8_t* p, std::size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// Needs exactly 2N hex digits in either case; out may be partly written when it returns false.
template <std::size_t N>
bool unhex(std::string_view text, std::array<std::uint8_t, N>& out)
{
    if (text.size() != 2 * N)
        return false;
    auto val = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < N; ++i) {
        int hi = val(text[2 * i]), lo = val(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out[i] = std::uint8_t(hi * 16 + lo);
    }
    return true;
}

// Empty fields are kept: "a::b" gives {"a", "", "b"} and "" gives {""}, so a line with a missing
// digest still has four fields and fails in unhex instead.
std::vector<std::string_view> split(std::string_view line, char sep)
{
    std::vector<std::string_view> parts;
    for (;;) {
        auto p = line.find(sep);
        parts.push_back(line.substr(0, p));
        if (p == std::string_view::npos)
            return parts;
        line.remove_prefix(p + 1);
    }
}

} // namespace

std::optional<Proof> parseProof(std::string_view name)
{
    if (name == "sha1")
        return Proof::Sha1;
    if (name == "md5")
        return Proof::Md5;
    if (name == "plain16")
        return Proof::Plain16;
    return std::nullopt;
}

std::uint64_t digestCount()
{
    return digests.load(std::memory_order_relaxed);
}

// Each byte becomes a zero byte followed by that byte: "ab" widens to 00 61 00 62, of which
// plain16 hashes only 00 61.
UserDigests digestsFor(std::string_view password)
{
    std::vector<std::uint8_t> wide;
    wide.reserve(2 * password.size());
    for (char c : password) {
        wide.push_back(0);
        wide.push_back(static_cast<std::uint8_t>(c));
    }
    UserDigests d;
    digest(EVP_sha1(), wide.data(), wide.size(), d.sha1);
    digest(EVP_md5(), wide.data(), wide.size(), d.md5);
    // The oldest proof hashes only the first n bytes of the 2n-byte widened form.
    digest(EVP_md5(), wide.data(), password.size(), d.plain16);
    return d;
}

bool randomChallenge(Challenge& out)
{
    // RAND_bytes reports success with 1; on false the contents of out must not be used as a
    // challenge.
    return RAND_bytes(out.data(), int(out.size())) == 1;
}

// For SHA-1 and MD5 the name goes first with its terminating zero (strlen + 1), so MD5 gives 'M'
// 'D' '5' 00 followed by the challenge; Plain16 sends the challenge alone.
std::vector<std::uint8_t> challengeReply(Proof proof, const Challenge& challenge)
{
    std::vector<std::uint8_t> reply;
    const char* name = proof == Proof::Sha1 ? "SHA-1" : proof == Proof::Md5 ? "MD5" : nullptr;
    if (name)
        reply.insert(reply.end(), name, name + std::strlen(name) + 1);
    reply.insert(reply.end(), challenge.begin(), challenge.end());
    return reply;
}

// The proof is the hash of the challenge followed by the stored digest: SHA-1 over the sha1 digest
// gives 20 bytes; Md5 and every other proof use MD5 over md5 or plain16 and give 16 bytes.
std::vector<std::uint8_t> expectedProof(
    Proof proof, const Challenge& challenge, const UserDigests& user)
{
    std::vector<std::uint8_t> input(challenge.begin(), challenge.end());
    if (proof == Proof::Sha1) {
        input.insert(input.end(), user.sha1.begin(), user.sha1.end());
        std::array<std::uint8_t, 20> out;
        digest(EVP_sha1(), input.data(), input.size(), out);
        return {out.begin(), out.end()};
    }
    const auto& h = proof == Proof::Md5 ? user.md5 : user.plain16;
    input.insert(input.end(), h.begin(), h.end());
    std::array<std::uint8_t, 16> out;
    digest(EVP_md5(), input.data(), input.size(), out);
    return {out.begin(), out.end()};
}

bool proofMatches(const std::vector<std::uint8_t>& expected, const std::uint8_t* got, std::size_t n)
{
    // A null pointer or a wrong length fails before any comparison; CRYPTO_memcmp takes the same
    // time wherever the bytes differ.
    return got && n == expected.size() && CRYPTO_memcmp(expected.data(), got, n) == 0;
}

bool validUserName(std::string_view user)
{
    // Bytes up to the blank, ':' (the users file's field separator) and DEL are refused; bytes
    // from 0x80 up pass, since c is unsigned.
    if (user.empty() || user.size() > 64)
        return false;
    for (unsigned char c : user)
        if (c <= ' ' || c == ':' || c == 0x7f)
            return false;
    return true;
}

bool loadUsers(
    const std::string& path, std::map<std::string, UserDigests>& users, std::string& error)
{
    // Cleared first; after a malformed line users still holds the lines parsed before it.
    users.clear();
    std::ifstream in(path);
    if (!in) {
        error = "cannot read users file " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // number counts every line read, including comments and blanks, so the error names the
        // line's position in the file; a name appearing twice keeps its last digests.
        if (line.empty() || line[0] == '#')
            continue;
        auto f = split(line, ':');
        UserDigests d;
        if (f.size() != 4 || !validUserName(f[0]) || !unhex(f[1], d.sha1) || !unhex(f[2], d.md5) ||
            !unhex(f[3], d.plain16)) {
            error = "users file " + path + ": malformed line " + std::to_string(number);
            return false;
        }
        users[std::string(f[0])] = d;
    }
    return true;
}

bool storeUser(const std::string& path, const std::string& user, const UserDigests& digests,
    std::string& error)
{
    if (!validUserName(user)) {
        error = "invalid user name (1 to 64 characters, no blanks, control characters or ':')";
        return false;
    }
    std::map<std::string, UserDigests> users;
    struct stat sb;
    // When stat fails the list starts empty; an existing file that cannot be read or parsed stops
    // the write, so none of its lines are silently dropped.
    if (stat(path.c_str(), &sb) == 0 && !loadUsers(path, users, error))
        return false;
    users[user] = digests;
    // The whole file is rewritten, sorted by name through the map, under a '#' header that
    // loadUsers skips.
    std::string text = "# brindle users: name:sha1:md5:plain16 digests of the widened password\n";
    for (const auto& [name, d] : users)
        text += name + ":" + hex(d.sha1.data(), d.sha1.size()) + ":" +
            hex(d.md5.data(), d.md5.size()) + ":" + hex(d.plain16.data(), d.plain16.size()) + "\n";
    // The process id keeps concurrent writers apart; O_EXCL fails on a leftover file of that name.
    std::string tmp = path + ".tmp" + std::to_string(getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot create " + tmp + ": " + std::strerror(errno);
        return false;
    }
    // The data is written and flushed to disk before rename puts it in place of the old file;
    // fchmod sets exactly 0600 whatever the umask left.
    bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size()) &&
        fchmod(fd, 0600) == 0 && fsync(fd) == 0;
    // close runs even after a failed write, and its own failure counts too.
    ok = (::close(fd) == 0) && ok;
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
        error = "cannot write users file " + path + ": " + std::strerror(errno);
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

} // namespace brindle
