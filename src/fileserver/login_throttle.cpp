// Delays for logins from addresses with recent failures.
#include "fileserver/login_throttle.h"

#include <algorithm>

namespace brindle {

// A stale record is erased here as well. The wait doubles from the fifth failure: 5 failures wait
// 250 ms, 6 wait 500, 9 reach the 4000 ms cap. The shift stops at 8, so it cannot overflow.
std::chrono::milliseconds LoginThrottle::delay(const std::string& address, Clock::time_point now)
{
    std::lock_guard g(mutex_);
    auto it = records_.find(address);
    if (it == records_.end())
        return {};
    if (now - it->second.last > kWindow) {
        records_.erase(it);
        return {};
    }
    const int over = it->second.failures - kFreeFailures;
    if (over < 0)
        return {};
    return std::min<std::chrono::milliseconds>(kFirstDelay * (1ll << std::min(over, 8)), kMaxDelay);
}

// A failure after more than kWindow of quiet starts the count again from 1.
void LoginThrottle::failed(const std::string& address, Clock::time_point now)
{
    std::lock_guard g(mutex_);
    prune(now);
    Record& r = records_[address];
    if (now - r.last > kWindow)
        r.failures = 0;
    ++r.failures;
    r.last = now;
}

void LoginThrottle::succeeded(const std::string& address)
{
    std::lock_guard g(mutex_);
    records_.erase(address);
}

// Scans only once 4096 addresses are held, so a small table is never walked.
void LoginThrottle::prune(Clock::time_point now)
{
    if (records_.size() < 4096)
        return;
    std::erase_if(records_, [&](const auto& e) { return now - e.second.last > kWindow; });
}

} // namespace brindle
