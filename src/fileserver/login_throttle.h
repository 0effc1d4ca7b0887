// Failed logins per peer address: after a few failures from one address within
// a while, every further login from it waits first, longer with each failure,
// so that passwords cannot be tried at speed. A success from the address, or
// kWindow without a failure, forgets its failures. Thread-safe.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace brindle {

class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kFreeFailures = 5;
    static constexpr std::chrono::seconds kWindow {60};
    static constexpr std::chrono::milliseconds kFirstDelay {250};
    static constexpr std::chrono::milliseconds kMaxDelay {4000};

    // How long a login from this address waits before it is checked.
    std::chrono::milliseconds delay(
        const std::string& address, Clock::time_point now = Clock::now());
    void failed(const std::string& address, Clock::time_point now = Clock::now());
    void succeeded(const std::string& address);

private:
    struct Record {
        int failures = 0;
        Clock::time_point last;
    };
    // Forgets the addresses whose last failure is older than kWindow (when many).
    void prune(Clock::time_point now);

    std::mutex mutex_;
    std::map<std::string, Record> records_;
};

} // namespace brindle
