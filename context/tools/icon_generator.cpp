// Build-time tool: draws the product icon with cairo and writes the bundle icon files and a
// C++ source with the 32x32 picture as straight-alpha RGBA pixels.
//   icon_generator <icon folder> <output.cpp>
// The picture: a light lavender rounded square (transparent corners) holding a cube with a
// dark blue top, a blue left face and a green right face, and a small dark round badge with a
// plus sign at the lower right.
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

struct Colour {
    double r, g, b;
};
constexpr Colour LAVENDER{0.906, 0.882, 0.976};    // #E7E1F9
constexpr Colour CUBE_TOP{0.118, 0.176, 0.431};    // #1E2D6E dark blue
constexpr Colour CUBE_LEFT{0.216, 0.420, 0.898};   // #376BE5 blue
constexpr Colour CUBE_RIGHT{0.157, 0.722, 0.478};  // #28B87A green
constexpr Colour BADGE{0.110, 0.110, 0.200};       // #1C1C33 near-black navy
constexpr Colour PLUS{1.0, 1.0, 1.0};

void set(cairo_t* cr, Colour c) {
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
}

void rounded_square(cairo_t* cr, double size, double radius) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, size - radius, radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, size - radius, size - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, radius, size - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, radius, radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void polygon(cairo_t* cr, std::initializer_list<std::pair<double, double>> points) {
    bool first = true;
    for (auto [x, y] : points) {
        if (first)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
        first = false;
    }
    cairo_close_path(cr);
}

// Draws the icon on a unit square scaled to `size` pixels.
Surface draw(int size) {
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size));
    Context cr(cairo_create(surface.get()));
    cairo_t* c = cr.get();
    cairo_scale(c, size, size);

    rounded_square(c, 1.0, 0.22);
    set(c, LAVENDER);
    cairo_fill(c);

    // An isometric cube, a little up and left of the centre to leave room for the badge.
    const double cx = 0.46, cy = 0.47, r = 0.30, w = r * std::sqrt(3.0) / 2;
    polygon(c, {{cx, cy - r}, {cx + w, cy - r / 2}, {cx, cy}, {cx - w, cy - r / 2}});
    set(c, CUBE_TOP);
    cairo_fill(c);
    polygon(c, {{cx - w, cy - r / 2}, {cx, cy}, {cx, cy + r}, {cx - w, cy + r / 2}});
    set(c, CUBE_LEFT);
    cairo_fill(c);
    polygon(c, {{cx, cy}, {cx + w, cy - r / 2}, {cx + w, cy + r / 2}, {cx, cy + r}});
    set(c, CUBE_RIGHT);
    cairo_fill(c);

    // The badge, ringed in the background colour so that it stands apart from the cube.
    const double bx = 0.75, by = 0.75, br = 0.17;
    cairo_arc(c, bx, by, br + 0.04, 0, 2 * M_PI);
    set(c, LAVENDER);
    cairo_fill(c);
    cairo_arc(c, bx, by, br, 0, 2 * M_PI);
    set(c, BADGE);
    cairo_fill(c);
    const double arm = br * 0.58;
    cairo_set_line_width(c, br * 0.34);
    cairo_set_line_cap(c, CAIRO_LINE_CAP_BUTT);
    cairo_move_to(c, bx - arm, by);
    cairo_line_to(c, bx + arm, by);
    cairo_move_to(c, bx, by - arm);
    cairo_line_to(c, bx, by + arm);
    set(c, PLUS);
    cairo_stroke(c);

    cairo_surface_flush(surface.get());
    return surface;
}

cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

bool png_bytes(cairo_surface_t* surface, std::string& out) {
    return cairo_surface_write_to_png_stream(surface, append_bytes, &out) == CAIRO_STATUS_SUCCESS;
}

bool write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    return static_cast<bool>(out);
}

void put_le(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// An ICO file whose images are PNG streams, one per size.
bool ico_bytes(const std::vector<int>& sizes, std::string& out) {
    std::vector<std::string> images;
    for (int size : sizes) {
        std::string png;
        if (!png_bytes(draw(size).get(), png)) return false;
        images.push_back(std::move(png));
    }
    put_le(out, 0, 2);
    put_le(out, 1, 2);  // icon
    put_le(out, static_cast<std::uint32_t>(images.size()), 2);
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const std::uint32_t dimension = sizes[i] >= 256 ? 0 : static_cast<std::uint32_t>(sizes[i]);
        put_le(out, dimension, 1);
        put_le(out, dimension, 1);
        put_le(out, 0, 1);   // no palette
        put_le(out, 0, 1);   // reserved
        put_le(out, 1, 2);   // colour planes
        put_le(out, 32, 2);  // bits per pixel
        put_le(out, static_cast<std::uint32_t>(images[i].size()), 4);
        put_le(out, offset, 4);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const std::string& image : images) out += image;
    return true;
}

// cairo keeps premultiplied ARGB in native-endian 32-bit words; the window icon is straight
// RGBA bytes.
std::vector<std::uint8_t> straight_rgba(cairo_surface_t* surface) {
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(4 * width * height));
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t argb = row[x];
            const std::uint32_t a = argb >> 24;
            for (int shift : {16, 8, 0}) {
                const std::uint32_t premultiplied = (argb >> shift) & 0xff;
                const std::uint32_t straight =
                    a == 0 ? 0 : std::min<std::uint32_t>(255, (premultiplied * 255 + a / 2) / a);
                out.push_back(static_cast<std::uint8_t>(straight));
            }
            out.push_back(static_cast<std::uint8_t>(a));
        }
    }
    return out;
}

std::string pixels_source(const std::vector<std::uint8_t>& pixels) {
    std::ostringstream cpp;
    cpp << "// Generated by icon_generator; do not edit.\n"
           "#include \"ovrin/context/window_icon.h\"\n\n"
           "namespace ovrin::context {\n\n"
           "const std::uint8_t DEFAULT_WINDOW_ICON_PIXELS[4 * 32 * 32] = {";
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        cpp << (i % 16 == 0 ? "\n   " : "") << ' ' << unsigned(pixels[i]) << ',';
    }
    cpp << "\n};\n\n}  // namespace ovrin::context\n";
    return cpp.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: icon_generator <icon folder> <output.cpp>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "icon_generator: %s: %s\n", argv[1], error.message().c_str());
        return 1;
    }

    const struct {
        const char* name;
        int size;
    } pngs[] = {
        {"32x32.png", 32}, {"128x128.png", 128}, {"128x128@2x.png", 256}, {"icon.png", 512}};
    for (const auto& png : pngs) {
        std::string bytes;
        if (!png_bytes(draw(png.size).get(), bytes) || !write_file(folder / png.name, bytes)) {
            std::fprintf(stderr, "icon_generator: cannot write %s\n", png.name);
            return 1;
        }
    }
    std::string ico;
    if (!ico_bytes({16, 24, 32, 48, 64, 128, 256}, ico) || !write_file(folder / "icon.ico", ico)) {
        std::fprintf(stderr, "icon_generator: cannot write icon.ico\n");
        return 1;
    }

    if (!write_file(argv[2], pixels_source(straight_rgba(draw(32).get())))) {
        std::fprintf(stderr, "icon_generator: cannot write %s\n", argv[2]);
        return 1;
    }
    cairo_debug_reset_static_data();  // every surface is gone: keeps leak checkers quiet
    return 0;
}
