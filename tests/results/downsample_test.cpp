// Largest-Triangle-Three-Buckets on small traces whose kept samples are known.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "src/results/downsample.hpp"

namespace veltrano::results {
namespace {

std::vector<float> ramp(std::size_t n) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<float>(i);
    return v;
}

std::vector<float> with(std::vector<float> v, std::size_t at, float value) {
    v[at] = value;
    return v;
}

struct LttbCase {
    const char* name;
    std::vector<float> trace;
    std::uint64_t threshold;
    std::vector<float> kept;
};

TEST(Downsample, LargestTriangleThreeBuckets) {
    const std::vector<LttbCase> cases = {
        // On a straight line every area is 0, so each bucket keeps its first candidate: 0, 1, 5, 9.
        {"collinear samples keep the first candidates", ramp(10), 4, {0, 1, 5, 9}},
        {"the largest triangles win", {0, 0, 5, 0, 0, 0, 0, -7, 0, 0}, 4, {0, 5, -7, 0}},
        {"a NaN never wins", {0, NAN, 0, 9, 0, 0, 0, 0, 0, 0}, 4, {0, 9, 0, 0}},
        {"threshold 2 keeps the ends", ramp(10), 2, {0, 9}},
        {"threshold 1 keeps the first", ramp(10), 1, {0}},
        {"threshold 0 keeps everything", ramp(3), 0, {0, 1, 2}},
        {"threshold n keeps everything", ramp(3), 3, {0, 1, 2}},
        {"threshold above n keeps everything", ramp(3), 30, {0, 1, 2}},
        {"empty trace", {}, 4, {}},
    };
    for (const LttbCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> got = downsample_trace(c.trace, c.threshold);
        ASSERT_EQ(got.size(), c.kept.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], c.kept[i]) << i;
    }
}

TEST(Downsample, BucketsOfATwoThousandSampleTrace) {
    // every = 1998 / 98: bucket 0 takes the candidates 1 to 20, bucket 1 those from 21.
    const auto in_first = downsample_trace(with(std::vector<float>(2000, 0.0f), 20, 50.0f), 100);
    ASSERT_EQ(in_first.size(), 100u);
    EXPECT_EQ(in_first[1], 50.0f);
    const auto in_second = downsample_trace(with(std::vector<float>(2000, 0.0f), 21, 50.0f), 100);
    EXPECT_EQ(in_second[1], 0.0f);
    EXPECT_EQ(in_second[2], 50.0f);
    const auto ends = downsample_trace(with(with(ramp(2000), 0, -1.0f), 1999, -2.0f), 100);
    EXPECT_EQ(ends.front(), -1.0f);
    EXPECT_EQ(ends.back(), -2.0f);
}

TEST(Downsample, KeptSampleCounts) {
    EXPECT_EQ(kept_samples(2000, 1), 2000u);
    EXPECT_EQ(kept_samples(2000, 20), 100u);
    EXPECT_EQ(kept_samples(2000, 3000), 2000u);
    EXPECT_EQ(kept_samples(30, 20), 1u);
    EXPECT_EQ(kept_samples(1, 5), 1u);
    EXPECT_EQ(kept_samples(0, 5), 0u);
}

// The pages place each kept sample by the bucket it came from, as ui/results/kept-buckets.json
// lists them; a lone spike at sample k must land in the kept sample of the bucket holding k.
TEST(Downsample, BucketsThePagesPlaceKeptSamplesBy) {
    std::ifstream file(KEPT_BUCKETS_FILE);
    ASSERT_TRUE(file) << KEPT_BUCKETS_FILE;
    const nlohmann::json table = nlohmann::json::parse(file);
    ASSERT_FALSE(table.at("cases").empty());
    for (const auto& c : table.at("cases")) {
        const std::size_t n = c.at("samples");
        const std::uint64_t kept = kept_samples(n, c.at("factor"));
        SCOPED_TRACE("n = " + std::to_string(n) + ", kept " + std::to_string(kept));
        ASSERT_EQ(kept, c.at("kept").get<std::uint64_t>());
        // where each sample's spike lands: kept sample 0, then bucket b's at b + 1, the last at
        // kept - 1; a sample in no bucket (all between the ends, with two kept) nowhere
        std::vector<std::size_t> owner(n, kept);
        owner[0] = 0;
        const auto& buckets = c.at("buckets");
        ASSERT_EQ(buckets.size() + 2, kept);
        for (std::size_t b = 0; b < buckets.size(); ++b)
            for (std::size_t k = buckets[b].at(0); k <= buckets[b].at(1).get<std::size_t>(); ++k) owner.at(k) = b + 1;
        owner[n - 1] = kept - 1;
        for (std::size_t k = 0; k < n; ++k) {
            std::vector<float> trace(n, 0.0f);
            trace[k] = 1.0f;
            const std::vector<float> got = downsample_trace(trace, kept);
            ASSERT_EQ(got.size(), kept);
            for (std::size_t i = 0; i < kept; ++i) ASSERT_EQ(got[i], i == owner[k] ? 1.0f : 0.0f) << "sample " << k << ", kept " << i;
        }
    }
}

}  // namespace
}  // namespace veltrano::results
