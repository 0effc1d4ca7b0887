// Decoding requests, running the file-server operations, encoding replies.
#include "fileserver/dispatcher.h"

#include "rpc/corba.h"
#include "rpc/except.h"
#include "rpc/giop_header.h"
#include "rpc/message.h"
#include "rpc/rfm_params.h"

#include <cstdlib>
#include <openssl/crypto.h>
#include <cstring>
#include <memory>
#include <string_view>

namespace brindle {

namespace {

// Reply status values of the GIOP Reply header: 0 is NO_EXCEPTION and 2 is SYSTEM_EXCEPTION; the
// operation's own result travels inside a normal reply.
constexpr std::uint32_t kReplyNoException = 0;
constexpr std::uint32_t kReplySystemException = 2;

// Lets unique_ptr free a Message through the library's own Message_delete instead of plain delete.
struct MessageDeleter {
    void operator()(Message* m) const { Message_delete(m); }
};
using MessagePtr = std::unique_ptr<Message, MessageDeleter>;

struct ExceptionDeleter {
    void operator()(Exception* e) const { Exception_delete(e); }
};

// The argument vector of one request, typed access by slot number.
class Args {
public:
    Args(const ParamDesc* params, int n) : params_(params), slots_(std::size_t(n), nullptr) { }
    // The secret slot is overwritten before CORBA_Object_delete releases it, so the login bytes do
    // not stay in freed memory.
    ~Args()
    {
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            if (int(i) == secret_)
                if (auto* p = static_cast<Principal*>(slots_[i]); p && p->data)
                    OPENSSL_cleanse(p->data, p->length);
            CORBA_Object_delete(slots_[i], params_[i].type);
        }
    }
    // The octet sequence in slot i is secret: wiped before it is freed.
    void secret(int i) { secret_ = i; }
    Args(const Args&) = delete;
    Args& operator=(const Args&) = delete;

    void** slot(int i) { return &slots_[std::size_t(i)]; }
    void* value(int i) const { return slots_[std::size_t(i)]; }

    // A slot that was never decoded (an out-only parameter) reads as 0, "" or an empty span
    // instead of being dereferenced.
    std::int32_t l(int i) const
    {
        return value(i) ? *static_cast<const std::int32_t*>(value(i)) : 0;
    }
    std::int16_t h(int i) const
    {
        return value(i) ? *static_cast<const std::int16_t*>(value(i)) : 0;
    }
    std::string_view str(int i) const { return value(i) ? static_cast<const char*>(value(i)) : ""; }
    std::span<const std::uint8_t> seq(int i) const
    {
        auto* p = static_cast<const Principal*>(value(i));
        return p && p->data ? std::span<const std::uint8_t>(p->data, p->length)
                            : std::span<const std::uint8_t>();
    }

    void setLong(int i, std::int32_t v) { set(i, &v, sizeof v); }
    void setShort(int i, std::int16_t v) { set(i, &v, sizeof v); }
    void setString(int i, const char* s) { replace(i, ::strdup(s)); }
    // Builds a Principal (an octet sequence) of the vector's length and copies the bytes in; an
    // empty vector gives a sequence of length 0.
    void setSeq(int i, const std::vector<std::uint8_t>& bytes)
    {
        auto* p =
            static_cast<Principal*>(CORBA_Object_new(&TCD_Principal, std::int32_t(bytes.size())));
        if (p && !bytes.empty())
            std::memcpy(p->data, bytes.data(), bytes.size());
        replace(i, p);
    }
    void setReply(const Reply& r)
    {
        setLong(0, r.result);
        setShort(1, r.status);
        setLong(2, r.secondary);
    }

private:
    // A scalar goes into its own heap block so that, like decoded values, it can be released by
    // replace() or the destructor.
    void set(int i, const void* v, std::size_t n)
    {
        void* p = std::malloc(n);
        if (p)
            std::memcpy(p, v, n);
        replace(i, p);
    }
    // Frees the slot's previous value first, so an inout argument (such as K_read's buffer)
    // replaced by its output leaks nothing.
    void replace(int i, void* v)
    {
        CORBA_Object_delete(slots_[std::size_t(i)], params_[i].type);
        slots_[std::size_t(i)] = v;
    }
    const ParamDesc* params_;
    std::vector<void*> slots_;
    int secret_ = -1;
};

// Overwrites a login request's bytes, and the copy decoded from, on leaving.
struct WipeOnExit {
    std::span<std::uint8_t> bytes;
    Message* message;
    bool active = false;
    ~WipeOnExit()
    {
        if (!active)
            return;
        OPENSSL_cleanse(bytes.data(), bytes.size());
        OPENSSL_cleanse(message->start, bytes.size());
    }
};

using Handler = Reply (*)(Session&, Args&);

// Each handler maps slots onto one Session call. For the handlers that produce data, the Session
// fills a local vector and setSeq stores it in the out slot after the call.
Reply opMake(Session& s, Args& a)
{
    return s.make(a.str(3), a.str(4), a.str(5));
}
Reply opOpen(Session& s, Args& a)
{
    return s.open(a.str(3), a.h(4), a.h(5), a.str(6));
}
Reply opClose(Session& s, Args& a)
{
    return s.close(a.l(3));
}
Reply opWrite(Session& s, Args& a)
{
    return s.write(a.l(3), a.seq(4), a.l(5));
}
Reply opRewrite(Session& s, Args& a)
{
    return s.rewrite(a.l(3), a.seq(4), a.l(5));
}
Reply opDelete(Session& s, Args& a)
{
    return s.erase(a.l(3), a.seq(4));
}
Reply opNext(Session& s, Args& a)
{
    std::vector<std::uint8_t> out;
    Reply r = s.next(a.l(3), a.l(5), a.h(6), out);
    a.setSeq(4, out);
    return r;
}
Reply opPrevious(Session& s, Args& a)
{
    std::vector<std::uint8_t> out;
    Reply r = s.previous(a.l(3), a.l(5), a.h(6), out);
    a.setSeq(4, out);
    return r;
}
// Slot 4 is inout: its decoded bytes are read here before setSeq replaces them with the record.
Reply opRead(Session& s, Args& a)
{
    std::vector<std::uint8_t> out;
    // The buffer carries the key in and the record out; its length is the capacity.
    const auto buffer = a.seq(4);
    Reply r = s.read(a.l(3), buffer, std::int32_t(buffer.size()), a.l(5), a.h(6), out);
    a.setSeq(4, out);
    return r;
}
Reply opStart(Session& s, Args& a)
{
    return s.start(a.l(3), a.seq(4), a.l(5), a.l(6), a.h(7));
}
Reply opUnlock(Session& s, Args& a)
{
    return s.unlock(a.l(3));
}
Reply opSync(Session& s, Args&)
{
    return s.sync();
}
Reply opRemove(Session& s, Args& a)
{
    return s.remove(a.str(3));
}
Reply opRename(Session& s, Args& a)
{
    return s.rename(a.str(3), a.str(4));
}
Reply opInfo(Session& s, Args& a)
{
    std::vector<std::uint8_t> out;
    Reply r = s.info(a.l(3), a.l(4), a.l(6), out);
    a.setSeq(5, out);
    return r;
}
Reply opBegin(Session& s, Args&)
{
    return s.begin();
}
Reply opCommit(Session& s, Args&)
{
    return s.commit();
}
Reply opRollback(Session& s, Args&)
{
    return s.rollback();
}
Reply opRecover(Session& s, Args& a)
{
    return s.recover(a.l(3));
}
Reply opFetch(Session& s, Args& a)
{
    std::vector<std::uint8_t> out;
    Reply r = s.fetch(a.l(3), a.l(4), a.h(5), a.l(6), a.l(7), a.l(8), out);
    a.setSeq(9, out);
    return r;
}
Reply opLogin(Session& s, Args& a)
{
    return s.login(a.str(3), a.seq(4));
}

struct Operation {
    const char* name;
    const ParamDesc* params;
    Handler handler; // null for the four with their own reply shape
};

// Looked up by exact name. The four null handlers (D_init, E_exit, V_version) and X_fetch get
// special handling in handleMessage.
const Operation kOperations[] = {
    {"A_make", A_make_params, opMake}, {"B_open", B_open_params, opOpen},
    {"C_close", C_close_params, opClose}, {"D_init", D_init_params, nullptr},
    {"E_exit", E_exit_params, nullptr}, {"F_write", F_write_params, opWrite},
    {"G_rewrite", G_rewrite_params, opRewrite}, {"H_delete", H_delete_params, opDelete},
    {"I_next", I_next_params, opNext}, {"J_previous", J_previous_params, opPrevious},
    {"K_read", K_read_params, opRead}, {"L_start", L_start_params, opStart},
    {"M_unlock", M_unlock_params, opUnlock}, {"N_sync", N_sync_params, opSync},
    {"O_remove", O_remove_params, opRemove}, {"P_rename", P_rename_params, opRename},
    {"Q_info", Q_info_params, opInfo}, {"R_begin", R_begin_params, opBegin},
    {"S_commit", S_commit_params, opCommit}, {"T_rollback", T_rollback_params, opRollback},
    {"U_recover", U_recover_params, opRecover}, {"V_version", V_version_params, nullptr},
    {"W_login", W_login_params, opLogin},
    {"X_fetch", X_fetch_params, opFetch}, // ours: only while batched reads are on
};

// Linear search; with about two dozen entries this costs less than building a map.
const Operation* findOperation(std::string_view name)
{
    for (const auto& op : kOperations)
        if (name == op.name)
            return &op;
    return nullptr;
}

// Writes a GIOP 1.0 Reply: header, an empty service-context list, the request id, then the reply
// status. Returns null if any put fails.
MessagePtr replyHeader(std::uint32_t requestId, std::uint32_t status)
{
    MessagePtr m(Message_new());
    if (!m || GiopHeader(m.get(), GIOP_Reply) < 0 || !Message_putLong(m.get(), 0) ||
        !Message_putLong(m.get(), requestId) || !Message_putLong(m.get(), status))
        return nullptr;
    return m;
}

// GiopSetSize fills the header's size field from the bytes written. On failure `out` stays empty,
// so the caller sends nothing.
void finish(Message* m, std::vector<std::uint8_t>& out)
{
    out.clear();
    if (!m || !GiopSetSize(m))
        return;
    out.assign(m->start, m->start + Message_offset(m));
}

// Body of a system exception: the repository id, minor code 0 and completion status 1
// (COMPLETED_NO), since the operation did not run.
void systemException(std::uint32_t requestId, const char* id, std::vector<std::uint8_t>& out)
{
    MessagePtr m = replyHeader(requestId, kReplySystemException);
    if (m && Message_putString(m.get(), id) && Message_putLong(m.get(), 0) &&
        Message_putLong(m.get(), 1))
        finish(m.get(), out);
    else
        out.clear();
}

// For example, status 22 with secondary 5 gives "F_write failed with status 22 (5)"; a secondary
// of 0 is left out.
std::string describe(std::string_view op, const Reply& r)
{
    return std::string(op) + " failed with status " + std::to_string(r.status) +
        (r.secondary ? " (" + std::to_string(r.secondary) + ")" : "");
}

} // namespace

// A MessageError is a bare header with no body; it tells the peer the stream is unusable before
// the connection closes.
std::vector<std::uint8_t> messageError()
{
    MessagePtr m(Message_new());
    std::vector<std::uint8_t> out;
    if (m && GiopHeader(m.get(), GIOP_MessageError) >= 0)
        finish(m.get(), out);
    return out;
}

// Accepts only "GIOP" version 1.0. Byte 6 is the byte order (nonzero means little-endian), and
// bytes 8 to 11 hold the body size. For example, bytes 10 00 00 00 give 16 when little-endian and
// 268435456 when big-endian.
bool giopBodySize(std::span<const std::uint8_t> header, std::uint32_t& size)
{
    if (header.size() < std::size_t(kGiopHeaderSize) ||
        std::memcmp(header.data(), "GIOP", 4) != 0 || header[4] != 1 || header[5] != 0)
        return false;
    const std::uint8_t* p = header.data() + 8;
    size = header[6] ? std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
            std::uint32_t(p[3]) << 24
                     : std::uint32_t(p[3]) | std::uint32_t(p[2]) << 8 | std::uint32_t(p[1]) << 16 |
            std::uint32_t(p[0]) << 24;
    return true;
}

After handleMessage(
    Session& session, std::span<std::uint8_t> bytes, std::vector<std::uint8_t>& reply)
{
    reply.clear();
    std::uint32_t body = 0;
    // The size check in giopBodySize runs first, so the subtraction cannot wrap. The declared body
    // must match the bytes received exactly.
    if (!giopBodySize(bytes, body) || bytes.size() - std::size_t(kGiopHeaderSize) != body ||
        bytes.size() > std::size_t(kMessageMaxCapacity)) {
        reply = messageError();
        return After::Close;
    }
    MessagePtr m(Message_new());
    if (!m)
        return After::Close;
    // The Message decodes in the sender's byte order, taken from header byte 6.
    unsigned char* buf = Message_getBuffer(m.get(), std::int32_t(bytes.size()), bytes[6] ? 1 : 0);
    if (!buf)
        return After::Close;
    std::memcpy(buf, bytes.data(), bytes.size());
    // Declared before any early return, so the login bytes are wiped on every exit path once
    // `active` is set.
    WipeOnExit wipe {bytes, m.get()};
    GiopHeaderInfo info {};
    if (!GiopCheckHeader(&info, m.get())) {
        reply = messageError();
        return After::Close;
    }
    const std::int32_t end = std::int32_t(bytes.size());
    switch (info.type) {
    case GIOP_Request: break;
    // A cancel needs no answer: requests run one at a time, so nothing is left to cancel.
    case GIOP_CancelRequest: return After::Continue;
    case GIOP_CloseConnection: return After::Close;
    case GIOP_LocateRequest: {
        std::uint32_t id = 0;
        if (!Message_getLong(m.get(), &id))
            return After::Close;
        MessagePtr r(Message_new());
        // Every object key is served here: OBJECT_HERE.
        if (r && GiopHeader(r.get(), GIOP_LocateReply) >= 0 && Message_putLong(r.get(), id) &&
            Message_putLong(r.get(), 1))
            finish(r.get(), reply);
        return After::Continue;
    }
    default: reply = messageError(); return After::Close;
    }

    // GIOP 1.0 request header: service contexts, id, response flag, key, operation, principal.
    std::uint32_t contexts = 0, requestId = 0;
    unsigned char respond = 0;
    // Each service context takes at least 8 bytes (its id and its data length), so a larger count
    // cannot fit in the message; this rejects it before the loop.
    bool ok = Message_getLong(m.get(), &contexts) != 0 && contexts <= std::uint32_t(end) / 8;
    // The contexts, the object key and the principal are stepped over unread:
    // every key is served alike.
    for (std::uint32_t i = 0; ok && i < contexts; ++i)
        ok = Message_getLong(m.get(), nullptr) && Message_getPrincipal(m.get(), nullptr, 0);
    char* operation = nullptr;
    ok = ok && Message_getLong(m.get(), &requestId) && Message_getByte(m.get(), &respond) &&
        Message_getPrincipal(m.get(), nullptr, 0) && Message_getString(m.get(), &operation) &&
        Message_getPrincipal(m.get(), nullptr, 0) && Message_offset(m.get()) <= end;
    // The operation name is copied before `operation` is freed; a null from a failed read becomes
    // "".
    std::string opName = operation ? operation : "";
    std::free(operation);
    // Only the name is known at this point, so the wipe is switched on as soon as the request is
    // recognized as a login.
    wipe.active = opName == "W_login";
    // A response flag other than 1 is treated as oneway: errors are logged but no reply is built.
    const bool expectReply = respond == 1;
    if (!ok) {
        if (expectReply)
            systemException(requestId, "IDL:omg.org/CORBA/MARSHAL:1.0", reply);
        session.log("request header runs past the message");
        return After::Continue;
    }
    if (session.logOperations()) {
        // Truncated to 32 characters, with non-printable bytes shown as '?', so a client-supplied
        // name cannot garble the log.
        std::string shown = opName.substr(0, 32);
        for (char& c : shown)
            if (c < ' ' || c > '~')
                c = '?';
        session.log("operation " + shown);
    }
    const Operation* op = findOperation(opName);
    // While batched reads are off, X_fetch is answered with BAD_OPERATION, as if it did not exist.
    if (op && op->handler == opFetch && !session.batchEnabled())
        op = nullptr;
    if (!op) {
        if (expectReply)
            systemException(requestId, "IDL:omg.org/CORBA/BAD_OPERATION:1.0", reply);
        return After::Continue;
    }
    const int n = ParamDesc_count(op->params);
    Args args(op->params, n);
    if (wipe.active)
        args.secret(4);
    std::unique_ptr<Exception, ExceptionDeleter> ex(Exception_new());
    // Only in and inout parameters are on the wire, decoded in table order; out slots stay null
    // until the operation sets them.
    for (int i = 0; ok && i < n; ++i)
        if (op->params[i].direction == PARAM_IN || op->params[i].direction == PARAM_INOUT)
            ok = Message_decode(m.get(), ex.get(), op->params[i].type, args.slot(i), 1) != 0;
    // The decoder may read past `end`, so the offset is checked again after decoding.
    if (!ok || Message_offset(m.get()) > end) {
        if (expectReply)
            systemException(requestId, "IDL:omg.org/CORBA/MARSHAL:1.0", reply);
        session.log(opName + ": arguments run past the message");
        return After::Continue;
    }

    After after = After::Continue;
    // These operations fill slot 0 themselves. E_exit still replies, then has the connection
    // closed.
    if (op->handler == nullptr) {
        if (opName == "D_init") {
            args.setSeq(0, session.init());
        } else if (opName == "E_exit") {
            args.setLong(0, session.exit());
            after = After::Close;
        } else {
            args.setString(0, session.version());
        }
    } else if (!session.allowed(opName)) {
        args.setReply(Reply {0, kNotLoggedIn, 0});
        session.log(opName + " refused before login");
    } else {
        Reply r = op->handler(session, args);
        args.setReply(r);
        // End of file, no record and a refused login are expected outcomes, so they are not logged
        // as failures.
        if (r.status != kOk && r.status != kEndOfFile && r.status != kNoRecord &&
            r.status != kLoginRefused)
            session.log(describe(opName, r));
    }
    // Oneway requests return the close-or-continue decision without a reply.
    if (!expectReply)
        return after;
    MessagePtr out = replyHeader(requestId, kReplyNoException);
    // Only out and inout slots are encoded. If encoding stops partway, finish still sends what was
    // written.
    for (int i = 0; out && i < n; ++i)
        if (op->params[i].direction == PARAM_OUT || op->params[i].direction == PARAM_INOUT)
            if (!Message_encode(out.get(), ex.get(), op->params[i].type, args.value(i)))
                break;
    finish(out.get(), reply);
    return after;
}

} // namespace brindle
