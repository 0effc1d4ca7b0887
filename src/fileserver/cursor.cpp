// Key-ordered positioning and reading of an indexed file.
#include "fileserver/cursor.h"

namespace brindle {

namespace {

// The smallest value greater than every value that starts with prefix; empty
// when there is none (the prefix is all 0xFF bytes).
std::string successor(std::string_view prefix)
{
    std::string s(prefix);
    while (!s.empty() && static_cast<unsigned char>(s.back()) == 0xFF)
        s.pop_back();
    if (!s.empty())
        s.back() = char(static_cast<unsigned char>(s.back()) + 1);
    return s;
}

} // namespace

Status Cursor::peek(StorageFile& file, Direction dir, FoundRecord& out)
{
    const bool fwd = dir == Direction::Next;
    switch (state_) {
    case State::Lost:
        return kNoRecord;
    case State::Unpositioned:
        return file.find(keyNo_, fwd ? Seek::First : Seek::Last, {}, 0, out);
    case State::BeforeFirst:
        return fwd ? file.find(keyNo_, Seek::First, {}, 0, out) : kEndOfFile;
    case State::AfterLast:
        return fwd ? kEndOfFile : file.find(keyNo_, Seek::Last, {}, 0, out);
    case State::At:
        break;
    }
    if (pending_) {
        // The record the start found, or, when it has gone meanwhile, the
        // nearest one in the reading direction.
        Status s = file.find(keyNo_, fwd ? Seek::After : Seek::Before, key_, fwd ? seq_ - 1 : seq_ + 1, out);
        return s == kNoRecord ? kEndOfFile : s;
    }
    Status s = file.find(keyNo_, fwd ? Seek::After : Seek::Before, key_, seq_, out);
    return s == kNoRecord ? kEndOfFile : s;
}

void Cursor::accept(const FoundRecord& rec)
{
    state_ = State::At;
    pending_ = false;
    key_ = rec.key;
    seq_ = rec.seq;
}

void Cursor::hitEnd(Direction dir)
{
    if (state_ == State::Lost)
        return;
    state_ = dir == Direction::Next ? State::AfterLast : State::BeforeFirst;
    pending_ = false;
}

Status Cursor::start(StorageFile& file, std::size_t keyNo, std::string_view value, bool atMost, FoundRecord& out)
{
    if (keyNo >= file.layout().keys.size())
        return kBadArgument;
    keyNo_ = keyNo;
    Status s;
    const bool partial = value.size() < file.layout().keys[keyNo].length();
    if (!atMost)
        s = file.find(keyNo, Seek::AtLeast, value, 0, out);
    else if (!partial)
        s = file.find(keyNo, Seek::AtMost, value, 0, out);
    else if (std::string next = successor(value); next.empty())
        s = file.find(keyNo, Seek::Last, {}, 0, out);
    else
        s = file.find(keyNo, Seek::Below, next, 0, out);
    if (s != kOk) {
        state_ = State::Lost;
        pending_ = false;
        return s;
    }
    state_ = State::At;
    pending_ = true;
    key_ = out.key;
    seq_ = out.seq;
    return kOk;
}

Status Cursor::read(StorageFile& file, std::size_t keyNo, std::string_view value, FoundRecord& out)
{
    if (keyNo >= file.layout().keys.size())
        return kBadArgument;
    Status s = file.find(keyNo, Seek::Equal, value, 0, out);
    if (s == kOk) {
        keyNo_ = keyNo;
        accept(out);
    }
    return s;
}

} // namespace brindle
