// Fuzz entry point for brindle's request handling: the input is one or more
// GIOP messages, fed to a fresh connection (nothing logged in) and to one that
// has logged in, over a scratch root holding an indexed file "t" and a text
// file "x.txt".
#include "fileserver/dispatcher.h"
#include "fileserver/session.h"

#include "rpc/type_codes.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace brindle;

namespace {

// Built once per process through scratch(), so every fuzz input shares this root, this context and
// whatever earlier inputs left in them; the destructor deletes the directory when the static is
// destroyed at exit.
struct Scratch {
    std::string dir;
    std::unique_ptr<ServerContext> ctx;

    Scratch()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "brindle-fuzz-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in pattern's own buffer and returns null on failure, in
        // which case the current directory is used as the root.
        dir = ::mkdtemp(pattern.data()) ? pattern : std::string(".");
        ctx = std::make_unique<ServerContext>(dir);
        ctx->usersFile = dir + "/.brindle-users";
        ctx->root.protect(ctx->usersFile);
        ctx->storage.fullSync = false;
        ctx->storage.busyTimeoutMs = 0;
        std::string error;
        // The returned error is not checked; user "fuzz" with password "pw" is the login that the
        // second session performs below.
        storeUser(ctx->usersFile, "fuzz", digestsFor("pw"), error);
        FileLayout layout;
        // Records of 6 to 10 bytes with two keys, the same sizes the end-to-end tests use through
        // kSizes.
        layout.minSize = 6;
        layout.maxSize = 10;
        layout.keys = {{false, {{4, 0}}}, {true, {{2, 4}}}};
        int code = 0;
        // The status in code is ignored, so inputs still run if "t" could not be created.
        StorageFile::create(dir + "/t", layout, ctx->storage, code);
        std::ofstream(dir + "/x.txt") << "a\n\nb\n";
        CORBA_init();
    }
    ~Scratch()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// A function-local static is created on the first call, so the temporary root is made once and not
// once per input.
Scratch& scratch()
{
    static Scratch s;
    return s;
}

// Splits the input into messages on their 12-byte GIOP headers. If the header's body size fits
// inside what is left, only header plus body is sent: 50 bytes left with a 20-byte body sends 32
// and keeps 18 for the next round. Otherwise the whole rest goes as one message. Fewer than 12
// leftover bytes are dropped.
void feed(Session& session, std::span<const std::uint8_t> input)
{
    std::vector<std::uint8_t> reply;
    while (input.size() >= 12) {
        std::uint32_t body = 0;
        std::size_t n = input.size();
        if (giopBodySize(input.first(12), body) && std::size_t(body) + 12 < n)
            n = std::size_t(body) + 12;
        std::vector<std::uint8_t> message(input.begin(), input.begin() + std::ptrdiff_t(n));
        // After::Close ends the feed, as a closed connection would, leaving the rest of the input
        // unsent.
        if (handleMessage(session, message, reply) == After::Close)
            return;
        input = input.subspan(n);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Scratch& s = scratch();
    std::span<const std::uint8_t> input(data, size);
    {
        // The scope destroys the unlogged session before the second one is created.
        Session fresh(*s.ctx, 1);
        feed(fresh, input);
    }
    Session session(*s.ctx, 2);
    std::vector<std::uint8_t> hello = session.init();
    // A 22-byte greeting holds the challenge in bytes 6 to 21; only then is the proof for "pw"
    // computed and sent, otherwise the input runs a second time without a login.
    if (hello.size() == 22) {
        Challenge ch;
        std::copy(hello.begin() + 6, hello.end(), ch.begin());
        auto proof = expectedProof(Proof::Sha1, ch, digestsFor("pw"));
        session.login("fuzz", proof);
    }
    feed(session, input);
    return 0;
}
