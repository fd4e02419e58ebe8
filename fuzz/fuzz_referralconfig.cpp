// The referral store's configuration reader: any bytes must give either a
// refusal or a JSON object that reads back to the same text.
#include "services/ReferralStore.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size)
{
    std::string const text(reinterpret_cast<char const*>(data), size);
    std::string canonical;
    if (!ReferralConfig::parse(text, canonical)) {
        if (!canonical.empty()) {
            std::abort();
        }
        return 0;
    }
    // The canonical form is plain ASCII and itself a valid configuration.
    for (char c : canonical) {
        if (static_cast<unsigned char>(c) >= 0x80 || static_cast<unsigned char>(c) < 0x20) {
            std::abort();
        }
    }
    std::string again;
    if (!ReferralConfig::parse(canonical, again) || again != canonical) {
        std::abort();
    }
    return 0;
}
