// One datagram read as an SNTP answer.

#include <cstdint>

#include "fuzz_input.h"
#include "nettime/sntp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint32_t seconds = 0;
    if (ReadSntpReply(data, size, seconds)) {
        const std::int64_t unix = NtpSecondsToUnix(seconds);
        // Era 0 and era 1 together cover 1968 to 2104.
        if (unix < -2208988800LL + 2147483648LL || unix >= 4294967296LL + 2147483648LL - 2208988800LL)
            __builtin_trap();
    }
    return 0;
}
