// The save's exchange of a claimed project file with its new content, with a rename made in the
// moment between its two steps (the exchange and the check of what it took out), which only a
// stand-in for the system call can reach.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/services/file_write.hpp"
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

// The claimed file P renamed to P-old and another project's file put under P after the save found
// it, so that the exchange takes that file out and has to give it back; `between` is done right
// after the exchange. Answers the save's error text; `written` is where it says it wrote.
std::string save_while_another_file_takes_the_name(const fs::path& real, const std::function<void()>& between,
                                                   std::string& written) {
    const fs::path p = real / "P.vtproj", old = real / "P-old.vtproj";
    std::ofstream(p) << "old";
    ProjectClaims claims;
    if (claims.claim(p.string(), *ProjectClaims::lock_path(p.string()), "main") != ProjectClaims::Answer::Held)
        return "not claimed";
    bool renamed = false;
    const auto allowed = [&](const std::string&) {
        if (!renamed) {
            fs::rename(p, old);
            std::ofstream(p) << "another";
            after_exchange = between;
        }
        renamed = true;
        return true;
    };
    const std::string err = claims.write(p.string(), ProjectClaims::lock_path(p.string()), "new", allowed, written);
    after_exchange = nullptr;
    return err;
}

// The contents of the folder's files, sorted, the claims' lock files left out; `hidden` counts
// those whose names start with a dot.
std::vector<std::string> contents_of(const fs::path& dir, int* hidden = nullptr) {
    std::vector<std::string> contents;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().extension() == ".lock") continue;
        contents.push_back(text(e.path()));
        if (hidden && e.path().filename().string().starts_with(".")) ++*hidden;
    }
    std::sort(contents.begin(), contents.end());
    return contents;
}

// The new content renamed, then a third file put in its place.
void third_file_in_its_place(const fs::path& real) {
    fs::rename(real / "P.vtproj", real / "X.vtproj");
    std::ofstream(real / "P.vtproj") << "third";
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
// removed (the other project's file is put back under its name where that is free, else the
// third file is kept beside it under a name of its own), and the save goes into the claimed file
// where it is.
TEST(SaveExchange, AnotherFileTakenOutIsNeverRemoved) {
    const fs::path base = fs::temp_directory_path() / ("veltrano-exchange-" + std::to_string(::getpid()));
    const fs::path real = base / "real";
    const fs::path p = real / "P.vtproj", old = real / "P-old.vtproj", away = real / "X.vtproj";
    struct Case {
        const char* what;
        std::function<void()> between;  // done right after the exchange
        const char* kept;               // where a third file that took the name is kept; none
    } cases[] = {
        {"the new content renamed", [&] { fs::rename(p, away); }, nullptr},
        {"the new content renamed, a third file in its place", [&] { third_file_in_its_place(real); }, "P (1).vtproj"},
        {"the same, with the first free name beside it taken",
         [&] {
             third_file_in_its_place(real);
             std::ofstream(real / "P (1).vtproj") << "taken";
         },
         "P (2).vtproj"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(base);
        fs::create_directories(real);
        std::string written;
        const std::string err = save_while_another_file_takes_the_name(real, c.between, written);
        int hidden = 0;
        const std::vector<std::string> contents = contents_of(real, &hidden);
        if (c.kept) {
            EXPECT_EQ(text(p), "another");
            std::vector<std::string> all{"another", "new", "new", "third"};
            if (fs::exists(real / "P (2).vtproj")) all.push_back("taken");
            std::sort(all.begin(), all.end());
            EXPECT_EQ(contents, all);
            EXPECT_EQ(text(real / c.kept), "third");
        } else {
            EXPECT_EQ(text(p), "another") << "the other project's file is put back";
            EXPECT_EQ(contents, (std::vector<std::string>{"another", "new", "new"}));
        }
        EXPECT_EQ(hidden, 0) << "no file is left under a temporary name";
        EXPECT_EQ(err, "");
        EXPECT_EQ(written, old.string());
        EXPECT_EQ(text(old), "new");
    }
    fs::remove_all(base);
}

// The same save, with a third file in the name's place, made by a program that has ended since:
// a later save of that name from another program, which clears away what ended saves left
// behind, still finds the third file.
TEST(SaveExchange, AFileTakenOutOutlivesTheCleanUpOfALaterSave) {
    const fs::path base = fs::temp_directory_path() / ("veltrano-exchange-later-" + std::to_string(::getpid()));
    const fs::path real = base / "real";
    fs::remove_all(base);
    fs::create_directories(real);
    const pid_t first = ::fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        std::string written;
        const std::string err = save_while_another_file_takes_the_name(real, [&] { third_file_in_its_place(real); }, written);
        ::_exit(err.empty() && written == (real / "P-old.vtproj").string() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the first save failed";

    ASSERT_EQ(veltrano::platform::services::write_atomically((real / "P.vtproj").string(), "later"), "");
    EXPECT_EQ(contents_of(real), (std::vector<std::string>{"later", "new", "new", "third"}));
    fs::remove_all(base);
}
