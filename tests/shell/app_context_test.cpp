/*
 * Checks how version texts are read and what a newly created application context holds. One table
 * gives each version text with its expected result, and each row runs as its own test. The context
 * tests build their own contexts and compare them with fixed values, so a change to the product's
 * settings must be made here too.
 */
#include <gtest/gtest.h>

#include "config/app_context.hpp"

namespace veltrano::config {
namespace {

// An expected value of nullopt means the whole text must be refused. The name becomes part of the
// test's name, so it must be unique and hold only letters, digits and underscores.
struct SemverCase {
    const char* name;
    const char* text;
    std::optional<SemVer> expected;
};

class SemverReading : public testing::TestWithParam<SemverCase> {};

TEST_P(SemverReading, ReadsOrRefuses) {
    const auto& c = GetParam();
    EXPECT_EQ(parse_semver(c.text), c.expected) << c.text;
}

// 18446744073709551615 is 2^64 - 1, the largest major number that fits; one more is refused
// instead of wrapping to 0. A leading zero is refused in a numeric pre-release identifier
// (1.0.0-01) but kept in build data (1.0.0+001). In 1.0.0-x-y-z.-- only the first hyphen
// separates; the later ones belong to the pre-release.
INSTANTIATE_TEST_SUITE_P(
    Table, SemverReading,
    testing::Values(
        SemverCase{"zero", "0.0.0", SemVer{0, 0, 0, "", ""}},
        SemverCase{"plain", "1.22.333", SemVer{1, 22, 333, "", ""}},
        SemverCase{"pre", "1.0.0-alpha.1", SemVer{1, 0, 0, "alpha.1", ""}},
        SemverCase{"pre_hyphens", "1.0.0-x-y-z.--", SemVer{1, 0, 0, "x-y-z.--", ""}},
        SemverCase{"build", "1.0.0+20130313144700", SemVer{1, 0, 0, "", "20130313144700"}},
        SemverCase{"pre_and_build", "1.0.0-beta+exp.sha.5114f85", SemVer{1, 0, 0, "beta", "exp.sha.5114f85"}},
        SemverCase{"build_leading_zero", "1.0.0+001", SemVer{1, 0, 0, "", "001"}},
        SemverCase{"max_u64", "18446744073709551615.0.0", SemVer{18446744073709551615ull, 0, 0, "", ""}},
        SemverCase{"overflow", "18446744073709551616.0.0", std::nullopt},
        SemverCase{"empty", "", std::nullopt},
        SemverCase{"two_parts", "1.0", std::nullopt},
        SemverCase{"four_parts", "1.0.0.0", std::nullopt},
        SemverCase{"leading_zero", "01.0.0", std::nullopt},
        SemverCase{"leading_v", "v1.0.0", std::nullopt},
        SemverCase{"sign", "+1.0.0", std::nullopt},
        SemverCase{"blank", "1.0.0 ", std::nullopt},
        SemverCase{"empty_part", "1..0", std::nullopt},
        SemverCase{"empty_pre", "1.0.0-", std::nullopt},
        SemverCase{"empty_build", "1.0.0+", std::nullopt},
        SemverCase{"empty_pre_ident", "1.0.0-a..b", std::nullopt},
        SemverCase{"pre_numeric_leading_zero", "1.0.0-01", std::nullopt},
        SemverCase{"bad_char", "1.0.0-a_b", std::nullopt},
        SemverCase{"two_plus", "1.0.0+a+b", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AppContext, HoldsTheCompiledInProduct) {
    const AppContext ctx = create_app_context();
    EXPECT_EQ(ctx.config.product_name, "Veltrano");
    EXPECT_EQ(ctx.config.version, "0.0.0");
    EXPECT_EQ(ctx.config.identifier, "com.veltrano");
    EXPECT_FALSE(ctx.config.global_platform_object);
    // Scripts from the program's own pages only; each page's digests are added as it is served.
    EXPECT_EQ(ctx.config.security.csp, "script-src 'self'");
    EXPECT_EQ(ctx.config.external_programs, (std::vector<std::string>{"binaries/Qlion6", "binaries/QuellionLight"}));

    // Ends the test on a wrong count, since windows[0] would read past the end of an empty list.
    ASSERT_EQ(ctx.config.windows.size(), 1u);
    const WindowDefinition& w = ctx.config.windows[0];
    EXPECT_EQ(w.label, "main");
    EXPECT_EQ(w.page, "index.html");
    EXPECT_EQ(w.title, "Veltrano");
    EXPECT_EQ(w.width, 1200.0);
    EXPECT_EQ(w.height, 800.0);
    EXPECT_FALSE(w.decorations);
    EXPECT_TRUE(w.transparent && w.shadow && w.resizable && w.visible && w.focused);
    EXPECT_FALSE(w.centered || w.maximized || w.fullscreen || w.zoom_hotkeys || w.incognito || w.https_scheme);

    EXPECT_EQ(ctx.productInfo.name, "Veltrano");
    // The outer parentheses keep the commas between the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(ctx.productInfo.version, (SemVer{0, 0, 0, "", ""}));
    EXPECT_EQ(ctx.productInfo.description, "A non-destructive testing simulator");
    EXPECT_EQ(ctx.productInfo.package_name, "veltrano");
    EXPECT_NE(ctx.permissions, nullptr);
    // The version text and the parsed version always agree.
    EXPECT_EQ(parse_semver(ctx.config.version), ctx.productInfo.version);
}

TEST(AppContext, RefersToTheIconPixelsWithoutCopying) {
    const AppContext a = create_app_context();
    const AppContext b = create_app_context();
    // The skip ends the whole test, so the comparison of the pages is left out as well.
    if (!a.defaultWindowIcon.rgba) GTEST_SKIP() << "built without the icon data";
    EXPECT_EQ(a.defaultWindowIcon.width, 256u);
    EXPECT_EQ(a.defaultWindowIcon.height, 256u);
    // Both contexts are still alive, so equal addresses mean one shared block of pixels; separate
    // copies would differ.
    EXPECT_EQ(a.defaultWindowIcon.rgba, b.defaultWindowIcon.rgba);
    EXPECT_EQ(a.pages, b.pages);
}

}  // namespace
}  // namespace veltrano::config
