// A stand-in engine for the process-control tests. It takes no arguments (engines get none) and
// reads what to do from the file "child.cmd" in its working folder, one instruction a line:
//   out N | err N   N numbered lines on stdout / stderr
//   bytes N         N bytes on stdout in one go (more than a pipe holds)
//   partial         a last stdout line without a newline
//   sleep S         sleep S seconds
//   exit C          end with exit code C
//   fds             "fd N" on stdout for every descriptor open in the child
//   linger S        leave a process behind that keeps the child's stdout and writes "linger N"
//                   on it every half second for S seconds; "grandchild <pid>" says which it is
//   pipe N          makes the stdout pipe hold N bytes (any program may; the default is 64 KiB)
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char**) {
    if (argc > 1) return 64;
    std::istringstream in;
    {
        // Read whole and closed at once, so that "fds" sees only what the child was given.
        std::ifstream file("child.cmd");
        if (!file) return 65;
        std::ostringstream text;
        text << file.rdbuf();
        in.str(text.str());
    }
    std::string op;
    long n = 0;
    while (in >> op) {
        if (op == "fds") {
            DIR* dir = ::opendir("/proc/self/fd");
            if (!dir) return 66;
            while (const dirent* e = ::readdir(dir)) {
                if (e->d_name[0] == '.' || std::atoi(e->d_name) == ::dirfd(dir)) continue;
                std::printf("fd %s\n", e->d_name);
            }
            ::closedir(dir);
            continue;
        }
        if (op == "partial") {
            std::fputs("no newline", stdout);
            continue;
        }
        in >> n;
        if (op == "out" || op == "err") {
            FILE* f = op == "out" ? stdout : stderr;
            for (long i = 0; i < n; ++i) std::fprintf(f, "%s %ld\n", op.c_str(), i);
        } else if (op == "bytes") {
            std::string s(static_cast<std::size_t>(n), 'x');
            for (std::size_t i = 99; i < s.size(); i += 100) s[i] = '\n';
            std::fwrite(s.data(), 1, s.size(), stdout);
        } else if (op == "linger") {
            std::fflush(nullptr);
            const pid_t pid = ::fork();
            if (pid < 0) return 67;
            if (pid == 0) {
                for (long i = 0; i < 2 * n; ++i) {
                    std::printf("linger %ld\n", i);
                    std::fflush(stdout);
                    ::usleep(500000);
                }
                ::_exit(0);
            }
            std::printf("grandchild %d\n", static_cast<int>(pid));
        } else if (op == "pipe") {
            if (::fcntl(1, F_SETPIPE_SZ, static_cast<int>(n)) < 0) return 68;
        } else if (op == "sleep") {
            std::fflush(nullptr);
            ::sleep(static_cast<unsigned>(n));
        } else if (op == "exit") {
            std::fflush(nullptr);
            return static_cast<int>(n);
        }
    }
    return 0;
}
