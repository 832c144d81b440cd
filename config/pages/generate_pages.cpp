// Build-time generator of the page table: every file of the page build, one Brotli stream per
// distinct content, the script digests, and the sorted entries, written as C++ constant data.
//
//   generate_pages <page build folder> <output .cpp>
// The output is left untouched when it already holds this table.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <brotli/encode.h>

#include "config/pages/digest.hpp"

namespace fs = std::filesystem;
using veltrano::config::inline_scripts;
using veltrano::config::script_digest_text;

namespace {

struct PageFile {
    std::string key;  // "/" + path relative to the build folder
    std::size_t stream = 0;
};

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    std::ostringstream s;
    s << in.rdbuf();
    if (!in && !in.eof()) throw std::runtime_error("cannot read " + p.string());
    return std::move(s).str();
}

bool is_text(std::string_view key) {
    for (std::string_view ext : {".html", ".js", ".mjs", ".css", ".json", ".svg", ".txt"})
        if (key.ends_with(ext)) return true;
    return false;
}

std::string compress(const std::string& in, bool text) {
    std::size_t cap = BrotliEncoderMaxCompressedSize(in.size());
    if (cap == 0) cap = in.size() + 1024;
    std::string out(cap, '\0');
    std::size_t size = cap;
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC,
                               in.size(), reinterpret_cast<const std::uint8_t*>(in.data()), &size,
                               reinterpret_cast<std::uint8_t*>(out.data())))
        throw std::runtime_error("Brotli compression failed");
    out.resize(size);
    return out;
}

// Bytes as a C++ narrow string literal: printable characters as they are, the rest as
// three-digit octal escapes (which never swallow a following digit).
void write_literal(std::ostream& os, std::string_view bytes, std::size_t line = 100) {
    if (bytes.empty()) {
        os << "\"\"";
        return;
    }
    std::size_t column = 0;
    os << '"';
    for (unsigned char c : bytes) {
        if (column >= line) {
            os << "\"\n    \"";
            column = 0;
        }
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
            os << char(c);
            ++column;
        } else {
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            os << buf;
            column += 4;
        }
    }
    os << '"';
}

int run(const fs::path& root, const fs::path& output) {
    std::error_code ec;
    if (!fs::is_directory(root, ec) || !fs::is_regular_file(root / "index.html", ec)) {
        std::cerr << "The page build is missing: " << (root / "index.html").string()
                  << " not found. Run `make ui` first, then build again.\n";
        return 1;
    }

    std::vector<PageFile> files;
    std::vector<std::string> contents;             // distinct contents, one stream each
    std::map<std::string, std::size_t> by_content;  // content -> stream
    std::vector<std::pair<std::string, std::string>> scanned;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (!it->is_regular_file()) continue;
        std::string rel = fs::relative(it->path(), root).generic_string();
        scanned.emplace_back("/" + rel, read_file(it->path()));
    }
    std::sort(scanned.begin(), scanned.end());

    std::vector<std::string> digests;
    // Each HTML page's inline scripts (the router's bootstrap), which only that page carries.
    std::vector<std::pair<std::string, std::vector<std::string>>> page_digests;
    const auto digest_of = [](std::string_view s) {
        return script_digest_text({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
    };
    for (auto& [key, bytes] : scanned) {
        if (key.ends_with(".js")) digests.push_back(digest_of(bytes));
        if (key.ends_with(".html")) {
            std::vector<std::string> own;
            for (const std::string& script : inline_scripts(bytes)) own.push_back(digest_of(script));
            if (!own.empty()) page_digests.emplace_back(key, std::move(own));
        }
        auto [pos, fresh] = by_content.try_emplace(bytes, contents.size());
        if (fresh) contents.push_back(bytes);
        files.push_back({key, pos->second});
    }

    // Quality 11 is slow; spread the distinct files over a few threads (the build machine is shared).
    std::vector<std::string> streams(contents.size());
    std::vector<bool> text(contents.size());
    for (const PageFile& f : files) text[f.stream] = is_text(f.key);
    const unsigned workers = std::max(1u, std::min(3u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    std::vector<std::string> errors(workers);
    for (unsigned w = 0; w < workers; ++w)
        pool.emplace_back([&, w] {
            try {
                for (std::size_t i = w; i < contents.size(); i += workers) streams[i] = compress(contents[i], text[i]);
            } catch (const std::exception& e) {
                errors[w] = e.what();
            }
        });
    for (auto& t : pool) t.join();
    for (const auto& e : errors)
        if (!e.empty()) throw std::runtime_error(e);

    std::ostringstream os;
    os << "// Generated from the page build by generate_pages; do not edit.\n"
          "#include \"config/asset_table.hpp\"\n\n"
          "namespace veltrano::config {\nnamespace {\n\n";
    std::size_t packed = 0, plain = 0;
    for (std::size_t i = 0; i < streams.size(); ++i) {
        os << "const unsigned char stream" << i << "[] =\n    ";
        write_literal(os, streams[i]);
        os << ";\n";
        packed += streams[i].size();
    }
    os << "\nconstexpr AssetEntry entries[] = {\n";
    for (const PageFile& f : files) {
        os << "    {";
        write_literal(os, f.key, 1000);
        os << ", stream" << f.stream << ", " << streams[f.stream].size() << "},\n";
        plain += contents[f.stream].size();
    }
    os << "};\n\n";
    const auto write_digests = [&os](const std::string& array, const std::vector<std::string>& list) {
        os << "constexpr ScriptDigest " << array << "[] = {\n";
        for (const auto& d : list) os << "    {ScriptDigest::Kind::Script, \"" << d << "\"},\n";
        os << "};\n";
    };
    if (!digests.empty()) {
        write_digests("script_digests", digests);
        os << "\n";
    }
    // In path order, as the lookup needs (the scan is sorted).
    for (std::size_t i = 0; i < page_digests.size(); ++i) write_digests("page" + std::to_string(i) + "_digests", page_digests[i].second);
    if (!page_digests.empty()) {
        os << "\nconstexpr PageDigests page_digests[] = {\n";
        for (std::size_t i = 0; i < page_digests.size(); ++i) {
            os << "    {";
            write_literal(os, page_digests[i].first, 1000);
            os << ", page" << i << "_digests},\n";
        }
        os << "};\n\n";
    }
    os << "constinit const AssetTable table(entries, " << (digests.empty() ? "{}" : "script_digests")
       << (page_digests.empty() ? "" : ", page_digests") << ");\n\n"
       << "}  // namespace\n\nconst AssetTable& embedded_pages() { return table; }\n\n}  // namespace veltrano::config\n";

    // Left as it is when the table is the same, so that nothing is compiled or linked again.
    // Otherwise written beside and renamed, so that an interrupted build never leaves half a table.
    const std::string table = os.str();
    std::error_code same_error;
    if (fs::is_regular_file(output, same_error) && read_file(output) == table) {
        std::cout << "page table: unchanged (" << files.size() << " files)\n";
        return 0;
    }
    const fs::path temp = output.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << table;
        out.close();
        if (!out) throw std::runtime_error("cannot write " + temp.string());
    }
    fs::rename(temp, output);
    std::cout << "page table: " << files.size() << " files, " << streams.size() << " streams, " << digests.size()
              << " script digests, " << page_digests.size() << " pages with inline scripts, " << packed << " compressed bytes for " << plain << " bytes\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: generate_pages <page build folder> <output .cpp>\n";
        return 2;
    }
    try {
        return run(argv[1], argv[2]);
    } catch (const std::exception& e) {
        std::cerr << "generate_pages: " << e.what() << "\n";
        return 1;
    }
}
