// Build-time decoder of the product icon: picks the 256 by 256 picture of an .ico file and
// writes its pixels as C++ constant data (RGBA, not premultiplied, rows from the top).
// gdk-pixbuf decodes the picture; we choose the entry ourselves, because its ICO loader takes
// the largest picture it can read and passes over PNG-compressed ones.
//
//   generate_icon <icon.ico> <output .cpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace {

constexpr int side = 256;

std::uint32_t le(const std::string& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
}

// The bytes of the 256 by 256 entry, as a file gdk-pixbuf reads: the PNG itself, or the
// bitmap wrapped as a one-picture .ico.
std::pair<std::string, const char*> icon_picture(const std::string& ico) {
    if (ico.size() < 6 || le(ico, 0, 2) != 0 || le(ico, 2, 2) != 1) throw std::runtime_error("not an .ico file");
    const std::uint32_t count = le(ico, 4, 2);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t dir = 6 + 16 * static_cast<std::size_t>(i);
        if (dir + 16 > ico.size()) break;
        const unsigned w = static_cast<unsigned char>(ico[dir]), h = static_cast<unsigned char>(ico[dir + 1]);
        if ((w == 0 ? 256 : w) != side || (h == 0 ? 256 : h) != side) continue;
        const std::uint32_t size = le(ico, dir + 8, 4), offset = le(ico, dir + 12, 4);
        if (offset > ico.size() || size > ico.size() - offset) throw std::runtime_error("damaged .ico directory");
        std::string data = ico.substr(offset, size);
        if (data.starts_with("\x89PNG\r\n\x1a\n")) return {data, "png"};
        std::string single = ico.substr(0, 6) + ico.substr(dir, 16);
        single[4] = 1, single[5] = 0;
        for (int k = 0; k < 4; ++k) single[6 + 12 + k] = char((22u >> (8 * k)) & 0xff);  // offset after 1 entry
        return {single + data, "ico"};
    }
    throw std::runtime_error("no 256 by 256 picture in the .ico file");
}

GdkPixbuf* decode(const std::string& bytes, const char* type, std::string& why) {
    GError* error = nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, &error);
    GdkPixbuf* result = nullptr;
    if (loader != nullptr &&
        gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), &error) &&
        gdk_pixbuf_loader_close(loader, &error)) {
        result = gdk_pixbuf_loader_get_pixbuf(loader);
        if (result) g_object_ref(result);
    } else if (loader != nullptr) {
        gdk_pixbuf_loader_close(loader, nullptr);
    }
    if (error) {
        why = error->message;
        g_error_free(error);
    }
    if (loader) g_object_unref(loader);
    return result;
}

int run(const char* input, const std::filesystem::path& output) {
    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::cerr << "generate_icon: cannot read " << input << "\n";
        return 1;
    }
    std::ostringstream file;
    file << in.rdbuf();
    const auto [picture, type] = icon_picture(file.str());
    std::string why = "unknown error";
    GdkPixbuf* loaded = decode(picture, type, why);
    if (loaded == nullptr) {
        std::cerr << "generate_icon: cannot decode the picture in " << input << ": " << why << "\n";
        return 1;
    }
    // Every picture gets an alpha channel; 8 bits per sample is all gdk-pixbuf hands out.
    GdkPixbuf* pixbuf = gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
    g_object_unref(loaded);
    if (pixbuf == nullptr || gdk_pixbuf_get_width(pixbuf) != side || gdk_pixbuf_get_height(pixbuf) != side ||
        gdk_pixbuf_get_n_channels(pixbuf) != 4 || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) {
        std::cerr << "generate_icon: " << input << " must hold a " << side << " by " << side << " picture (got "
                  << (pixbuf ? gdk_pixbuf_get_width(pixbuf) : 0) << " by " << (pixbuf ? gdk_pixbuf_get_height(pixbuf) : 0)
                  << ")\n";
        if (pixbuf) g_object_unref(pixbuf);
        return 1;
    }

    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    std::ostringstream os;
    os << "// Generated from the product icon by generate_icon; do not edit.\n"
          "#include \"config/icon.hpp\"\n\nnamespace veltrano::config {\nnamespace {\n\n"
          "alignas(4) const unsigned char pixels[] =\n    \"";
    int column = 0;
    for (int y = 0; y < side; ++y) {
        const guchar* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        for (int i = 0; i < side * 4; ++i) {
            if (column >= 100) {
                os << "\"\n    \"";
                column = 0;
            }
            const unsigned c = row[i];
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
    }
    os << "\";\nstatic_assert(sizeof pixels == " << side * side * 4 << " + 1);\n\n"
       << "constinit const WindowIcon icon{" << side << ", " << side << ", pixels};\n\n"
       << "}  // namespace\n\nconst WindowIcon& window_icon() { return icon; }\n\n}  // namespace veltrano::config\n";
    g_object_unref(pixbuf);

    const std::filesystem::path temp = output.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << os.str();
        out.close();
        if (!out) {
            std::cerr << "generate_icon: cannot write " << temp.string() << "\n";
            return 1;
        }
    }
    std::filesystem::rename(temp, output);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: generate_icon <icon.ico> <output .cpp>\n";
        return 2;
    }
    try {
        return run(argv[1], argv[2]);
    } catch (const std::exception& e) {
        std::cerr << "generate_icon: " << e.what() << "\n";
        return 1;
    }
}
