// BitChecksum — an FNV-1a sum over the raw bytes of values, for tests that pin
// a long run to the bit: any changed bit of any float changes the sum.
#pragma once

#include <cstdint>
#include <cstring>

struct BitChecksum {
    uint64_t value = 1469598103934665603ull;

    template <typename T>
    void add(T const& v)
    {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &v, sizeof(T));
        for (unsigned char b : bytes) {
            value = (value ^ b) * 1099511628211ull;
        }
    }

    // The two handles of a fluid collision record and its point.
    template <typename Record, typename Point>
    void addRecord(Record const& r, Point const& point)
    {
        add(r.first.fluid);
        add(r.first.index);
        add(r.second.fluid);
        add(r.second.index);
        add(point);
    }
};
