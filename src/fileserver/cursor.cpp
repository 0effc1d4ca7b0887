// Key-ordered positioning and reading of an indexed file.
#include "fileserver/cursor.h"

#include <algorithm>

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

Status Cursor::peek(StorageFile& file, Direction dir, const FoundRecord*& rec)
{
    const bool fwd = dir == Direction::Next;
    const bool same = aheadDir_ == dir && aheadVersion_ == file.version();
    if (aheadAt_ < aheadEnd_ && same) {
        rec = &ahead_[aheadAt_];
        return kOk;
    }
    // Records that were all used, in this direction and with nothing written
    // since: a long read in progress, which the next fetch serves in larger steps.
    const bool goesOn = same && aheadEnd_ > 0 && aheadAt_ == aheadEnd_;
    const std::size_t size = goesOn ? std::min(aheadSize_ * 2, kReadAheadMost) : kReadAhead;
    dropAhead();
    aheadSize_ = size;
    Seek seek = fwd ? Seek::After : Seek::Before;
    std::string_view key = key_;
    std::int64_t seq = seq_;
    switch (state_) {
    case State::Lost: return kNoRecord;
    case State::Unpositioned: seek = fwd ? Seek::First : Seek::Last; break;
    case State::BeforeFirst:
        if (!fwd)
            return kEndOfFile;
        seek = Seek::First;
        break;
    case State::AfterLast:
        if (fwd)
            return kEndOfFile;
        seek = Seek::Last;
        break;
    case State::At:
        // After a start: the record it found, or, when that has gone
        // meanwhile, the nearest one in the reading direction.
        if (pending_)
            seq = fwd ? seq_ - 1 : seq_ + 1;
        break;
    }
    // The version is taken first: a change that races with the fetch then
    // shows as a newer version at the next peek.
    const std::uint64_t version = file.version();
    const std::size_t bytes = size == kReadAhead ? kReadAheadBytes : kReadAheadMostBytes;
    Status s = file.findMany(keyNo_, seek, key, seq, ahead_, aheadEnd_, size, bytes);
    if (s != kOk) {
        dropAhead();
        return s == kNoRecord ? kEndOfFile : s;
    }
    aheadDir_ = dir;
    aheadVersion_ = version;
    rec = &ahead_.front();
    return kOk;
}

std::span<const std::uint8_t> Cursor::accept()
{
    if (aheadAt_ >= aheadEnd_)
        return {};
    const FoundRecord& rec = ahead_[aheadAt_++];
    state_ = State::At;
    pending_ = false;
    key_.assign(rec.key);
    seq_ = rec.seq;
    return rec.data;
}

void Cursor::markInto(Mark& m) const
{
    m.state = int(state_);
    m.keyNo = keyNo_;
    m.pending = pending_;
    m.key.assign(key_);
    m.seq = seq_;
}

void Cursor::hitEnd(Direction dir)
{
    dropAhead();
    if (state_ == State::Lost)
        return;
    state_ = dir == Direction::Next ? State::AfterLast : State::BeforeFirst;
    pending_ = false;
}

Status Cursor::start(
    StorageFile& file, std::size_t keyNo, std::string_view value, bool atMost, FoundRecord& out)
{
    if (keyNo >= file.layout().keys.size())
        return kBadArgument;
    keyNo_ = keyNo;
    dropAhead();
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

Status Cursor::find(StorageFile& file, std::size_t keyNo, std::string_view value, FoundRecord& out)
{
    if (keyNo >= file.layout().keys.size())
        return kBadArgument;
    return file.find(keyNo, Seek::Equal, value, 0, out);
}

void Cursor::restore(const Mark& m)
{
    dropAhead();
    state_ = State(m.state);
    keyNo_ = m.keyNo;
    pending_ = m.pending;
    key_ = m.key;
    seq_ = m.seq;
}

void Cursor::moveTo(std::size_t keyNo, const FoundRecord& rec)
{
    dropAhead();
    keyNo_ = keyNo;
    state_ = State::At;
    pending_ = false;
    key_ = rec.key;
    seq_ = rec.seq;
}

} // namespace brindle
