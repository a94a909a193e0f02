#pragma once
// Squeezes the address space of this test process, to make a thread's stack or a large
// picture impossible to map.
#include <cstdint>
#include <fstream>
#include <string>
#include <sys/resource.h>

namespace sivra::test {
// Lets the process map only `headroom` more bytes of address space until destroyed.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(std::uint64_t headroom) {
        getrlimit(RLIMIT_AS, &saved_);
        std::ifstream in("/proc/self/status");
        std::uint64_t size_kb = 0;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("VmSize:", 0) == 0) size_kb = std::stoull(line.substr(7));
        rlimit tight = saved_;
        tight.rlim_cur = size_kb * 1024 + headroom;
        setrlimit(RLIMIT_AS, &tight);
    }
    ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &saved_); }

private:
    rlimit saved_{};
};

} // namespace sivra::test
