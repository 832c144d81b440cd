// The save's exchange of a claimed project file with its new content, with a rename made in the
// moment between its two steps (the exchange and the check of what it took out), which only a
// stand-in for the system call can reach.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/services/project_claim.hpp"

namespace fs = std::filesystem;
using veltrano::platform::services::ProjectClaims;

namespace {

// Done once, right after the next exchange of two names.
std::function<void()> after_exchange;

std::string text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Stands in for the C library's call in this test program, and passes every call on to it.
extern "C" int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, unsigned int flags) noexcept {
    using Real = int (*)(int, const char*, int, const char*, unsigned int);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "renameat2"));
    const int done = real(olddirfd, oldpath, newdirfd, newpath, flags);
    if (done == 0 && (flags & RENAME_EXCHANGE) && after_exchange) std::exchange(after_exchange, nullptr)();
    return done;
}

// Another project's file has taken the claimed file's name (the claimed one renamed) after the
// save found it, so the exchange takes that file out and gives it back; a rename of the new
// content in between leaves its name free, or a third file takes it. No file taken out is ever
// removed (the other project's file is put back under its name where that is free), and the save
// goes into the claimed file where it is.
TEST(SaveExchange, AnotherFileTakenOutIsNeverRemoved) {
    const fs::path base = fs::temp_directory_path() / ("veltrano-exchange-" + std::to_string(::getpid()));
    const fs::path real = base / "real";
    const fs::path p = real / "P.vtproj", old = real / "P-old.vtproj", away = real / "X.vtproj";
    struct Case {
        const char* what;
        std::function<void()> between;  // done right after the exchange
        bool third;                     // a third file took the name
    } cases[] = {
        {"the new content renamed", [&] { fs::rename(p, away); }, false},
        {"the new content renamed, a third file in its place",
         [&] {
             fs::rename(p, away);
             std::ofstream(p) << "third";
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(base);
        fs::create_directories(real);
        std::ofstream(p) << "old";
        ProjectClaims claims;
        ASSERT_EQ(claims.claim(p.string(), *ProjectClaims::lock_path(p.string()), "main"), ProjectClaims::Answer::Held);
        bool renamed = false;
        const auto allowed = [&](const std::string&) {
            if (!renamed) {
                fs::rename(p, old);
                std::ofstream(p) << "another";
                after_exchange = c.between;
            }
            renamed = true;
            return true;
        };
        std::string written;
        const std::string err = claims.write(p.string(), ProjectClaims::lock_path(p.string()), "new", allowed, written);
        after_exchange = nullptr;
        std::vector<std::string> contents;
        for (const auto& e : fs::directory_iterator(real))
            if (e.path().extension() != ".lock") contents.push_back(text(e.path()));
        std::sort(contents.begin(), contents.end());
        if (c.third) {
            EXPECT_EQ(text(p), "another");
            EXPECT_EQ(contents, (std::vector<std::string>{"another", "new", "new", "third"}));
        } else {
            EXPECT_EQ(text(p), "another") << "the other project's file is put back";
            EXPECT_EQ(contents, (std::vector<std::string>{"another", "new", "new"}));
        }
        EXPECT_EQ(err, "");
        EXPECT_EQ(written, old.string());
        EXPECT_EQ(text(old), "new");
    }
    fs::remove_all(base);
}
