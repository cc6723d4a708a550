// The generator's own random numbers: SplitMix64, fixed by its published constants, so a key gives
// the same sequence on every machine and library version (std:: distributions do not promise that).
#pragma once

#include <cstdint>
#include <vector>

namespace zorva::sampledb {

class Random {
public:
    explicit Random(std::uint64_t key) : state_(key) {}

    std::uint64_t Next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // 0 .. n-1 (n > 0); the modulo bias is far below anything the data could show.
    std::int64_t Below(std::int64_t n)
    {
        return static_cast<std::int64_t>(Next() % static_cast<std::uint64_t>(n));
    }
    std::int64_t Between(std::int64_t low, std::int64_t high) { return low + Below(high - low + 1); }
    bool Percent(int chance) { return Below(100) < chance; }
    template <typename T> const T& Pick(const std::vector<T>& items)
    {
        return items[static_cast<size_t>(Below(static_cast<std::int64_t>(items.size())))];
    }
    // An index chosen by weights.
    size_t Weighted(const std::vector<int>& weights)
    {
        int total = 0;
        for (int w : weights)
            total += w;
        std::int64_t r = Below(total);
        for (size_t i = 0; i < weights.size(); ++i) {
            if (r < weights[i]) return i;
            r -= weights[i];
        }
        return weights.size() - 1;
    }

private:
    std::uint64_t state_;
};

} // namespace zorva::sampledb
