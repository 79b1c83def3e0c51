// Draws the program's skin pictures into the given folder.

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace {

// Renders every skin picture the program loads, plus its icon, with cairo for shapes and Pango for
// text. Opaque pictures are saved as 24-bit BMP and pictures with transparency as PNG. main names
// each file and its size, and hands a painter to draw, which makes an image surface, runs the
// painter on it and saves it in the matching format. The painters share the colour constants, the
// message-window layout constants and the helpers set, roundedRect and text, and many reuse pill,
// round, banner and card with other labels. Painters for BMP pictures cover their whole area
// first, since a new surface starts transparent black and BMP keeps no alpha.
struct Colour {
    double r, g, b;
};
// Each channel is an 8-bit value divided by 255, giving the 0 to 1 range that cairo's colour calls
// take.
constexpr Colour kNavy{0x1E / 255.0, 0x2A / 255.0, 0x44 / 255.0};
constexpr Colour kNavyLight{0x34 / 255.0, 0x46 / 255.0, 0x6E / 255.0};
constexpr Colour kOrange{0xF3 / 255.0, 0x9A / 255.0, 0x2B / 255.0};
constexpr Colour kOrangeDeep{0xD9 / 255.0, 0x6A / 255.0, 0x12 / 255.0};
constexpr Colour kCream{0xF7 / 255.0, 0xF4 / 255.0, 0xEE / 255.0};
constexpr Colour kFooter{0xEC / 255.0, 0xE6 / 255.0, 0xDA / 255.0};
constexpr Colour kHairline{0xD6 / 255.0, 0xCC / 255.0, 0xB8 / 255.0};

// The message window's layout, in pixels; the form places its controls to match. The help
// window is taller, with the same header and a footer band of the same height at its bottom.
constexpr int kWidth = 420, kHeight = 210, kHeader = 36, kFooterHeight = 52;
constexpr int kHelpHeight = 330;

// Sets a solid source colour. Alpha defaults to opaque, and callers pass lower values for shadows,
// the border and fading bars.
void set(cairo_t* cr, Colour c, double alpha = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

// Adds a closed rounded-rectangle sub-path without filling or stroking it, so callers choose fill,
// fill_preserve or stroke. The corners are drawn clockwise from the top right. new_sub_path stops
// a line being joined from any earlier current point.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// Draws Pango markup in the context's current source colour, except where the markup sets its own.
// Width is used only when centred, as the layout's wrap width, so uncentred text is unbounded.
// With a negative height, y is the text's top; otherwise the text is centred vertically in a band
// of that height starting at y. For example, a 20-pixel-high line in the 36-pixel header lands at
// y = (36 - 20) / 2 = 8.
void text(cairo_t* cr, const std::string& markup, const char* font, double x, double y, double width,
          bool centred, double height = -1) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* description = pango_font_description_from_string(font);
    pango_layout_set_font_description(layout, description);
    pango_layout_set_markup(layout, markup.c_str(), -1);
    if (centred) {
        pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
        pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    }
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    cairo_move_to(cr, x, height < 0 ? y : y + (height - h) / 2.0);
    pango_cairo_show_layout(cr, layout);
    pango_font_description_free(description);
    g_object_unref(layout);
}

// 24-bit bottom-up BMP, the format the skin folder holds.
bool writeBmp(cairo_surface_t* surface, const std::string& path) {
    // Flushing makes cairo's pending drawing visible in the raw pixel data read below.
    cairo_surface_flush(surface);
    int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // BMP rows are padded to a multiple of 4 bytes. For example, 22 pixels take 66 bytes, rounded
    // up to 68, so 2 zero bytes follow each row.
    int row = (w * 3 + 3) & ~3;
    // 54 is the 14-byte file header plus the 40-byte info header, which is also the offset where
    // the pixels begin.
    std::uint32_t imageSize = static_cast<std::uint32_t>(row * h), fileSize = 54 + imageSize;
    // BMP header fields are little-endian, so each value is written low byte first whatever the
    // host's byte order.
    auto put16 = [](std::string& s, std::uint16_t v) { s.push_back(char(v & 255)), s.push_back(char(v >> 8)); };
    auto put32 = [&](std::string& s, std::uint32_t v) { put16(s, v & 0xFFFF), put16(s, v >> 16); };
    std::string out = "BM";
    put32(out, fileSize);
    put32(out, 0);
    put32(out, 54);
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(w));
    // A positive height marks the rows as stored bottom-up, and the loop below matches that by
    // starting at the last surface row.
    put32(out, static_cast<std::uint32_t>(h));
    // The remaining fields are one plane, 24 bits per pixel, no compression, the image size, the
    // two resolution fields and zero palette counts.
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);
    put32(out, imageSize);
    put32(out, 2835);
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    // Each cairo pixel is a 32-bit word with blue in the low byte, then green, then red. The masks
    // read the channels from the word's value, so memory byte order does not matter, and writing
    // them in that order gives BMP's blue-green-red order and drops the top byte.
    for (int y = h - 1; y >= 0; --y) {
        // Stride can exceed w * 4, so each row is located by stride and not by width.
        const auto* pixel = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        for (int x = 0; x < w; ++x) {
            out.push_back(char(pixel[x] & 255));
            out.push_back(char((pixel[x] >> 8) & 255));
            out.push_back(char((pixel[x] >> 16) & 255));
        }
        out.append(static_cast<std::size_t>(row - w * 3), '\0');
    }
    // The stream's state after the write becomes the result, so a file that cannot be opened or
    // written returns false.
    std::ofstream file(path, std::ios::binary);
    file << out;
    return static_cast<bool>(file);
}

// Creates a w by h surface, runs paint on it, then saves it. With alpha this is an ARGB32 surface
// saved as PNG by cairo; without alpha it is an RGB24 surface saved by writeBmp. The context is
// destroyed before saving so that its drawing is finished, and the surface is freed whatever the
// save returns.
bool draw(const std::string& path, int w, int h, bool alpha, const std::function<void(cairo_t*)>& paint) {
    cairo_surface_t* surface = cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(surface);
    paint(cr);
    cairo_destroy(cr);
    bool ok = alpha ? cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS
                    : writeBmp(surface, path);
    cairo_surface_destroy(surface);
    return ok;
}

// Paints a window backdrop kWidth wide and height tall. The footer's top is derived from height,
// so the same code serves the 210-pixel message window (footer from y = 158) and the 330-pixel
// help window (footer from y = 278).
void background(cairo_t* cr, int height) {
    const int footerTop = height - kFooterHeight;
    set(cr, kCream);
    cairo_paint(cr);

    // Flat, so that the close button's own picture blends into it.
    set(cr, kNavy);
    cairo_rectangle(cr, 0, 0, kWidth, kHeader);
    cairo_fill(cr);
    set(cr, kNavyLight);
    // Adds a 2-pixel lighter strip along the header's top edge.
    cairo_rectangle(cr, 0, 0, kWidth, 2);
    cairo_fill(cr);

    // Level bars: the product's mark, fading towards the close button.
    for (int i = 0; i < 22; ++i) {
        // The level is a fixed pattern from sin and cos of the index, between 0.35 and 1. For
        // example, i = 0 gives 0.35 and a bar 4 + 0.35 * 20 = 11 pixels tall. Bars stand 10 pixels
        // apart from x = 150, so the last ends at 366, and their alpha falls from 0.5 to about
        // 0.17.
        double level = 0.35 + 0.65 * std::fabs(std::sin(i * 0.9) * std::cos(i * 0.37));
        double bar = 4 + level * 20;
        set(cr, kOrange, 0.15 + 0.35 * (1.0 - i / 22.0));
        // The bars stand on a baseline 6 pixels above the header's bottom and grow upwards from
        // it.
        cairo_rectangle(cr, 150 + i * 10, kHeader - 6 - bar, 6, bar);
        cairo_fill(cr);
    }
    set(cr, {1, 1, 1});
    // White is the source for the first part of the name, while the span sets a colour with the
    // same channels as kOrange. Passing kHeader as the height centres the name vertically in the
    // header.
    text(cr, "<b>Tavi</b><span foreground=\"#F39A2B\"><b>mo</b></span>", "DejaVu Sans 15", 16, 0, 0, false, kHeader);

    set(cr, kOrange);
    // A 3-pixel orange rule marks the header's lower edge and is painted over the body's cream.
    cairo_rectangle(cr, 0, kHeader, kWidth, 3);
    cairo_fill(cr);

    // A soft wave across the body's lower right, away from the sign and the text.
    cairo_set_line_width(cr, 1.5);
    for (int k = 0; k < 3; ++k) {
        // Each of the three lines gets its own horizontal gradient, clear at x = 180 and strongest
        // midway, and each later line is fainter. The pattern can be destroyed right after
        // cairo_set_source because the context holds its own reference.
        cairo_pattern_t* fade = cairo_pattern_create_linear(180, 0, kWidth, 0);
        cairo_pattern_add_color_stop_rgba(fade, 0, kHairline.r, kHairline.g, kHairline.b, 0);
        cairo_pattern_add_color_stop_rgba(fade, 0.5, kHairline.r, kHairline.g, kHairline.b, 0.8 - k * 0.2);
        cairo_pattern_add_color_stop_rgba(fade, 1, kHairline.r, kHairline.g, kHairline.b, 0.5 - k * 0.1);
        cairo_set_source(cr, fade);
        cairo_pattern_destroy(fade);
        // Line k sits 14 + 6k pixels above the footer and swings by 3 + k pixels. Its lowest
        // point, footerTop - 11 for k = 0, therefore stays clear of the footer band drawn next.
        cairo_move_to(cr, 180, footerTop - 14 - k * 6);
        for (int x = 180; x <= kWidth; x += 4)
            cairo_line_to(cr, x, footerTop - 14 - k * 6 + std::sin((x + k * 25) / 18.0) * (3 + k));
        cairo_stroke(cr);
    }

    set(cr, kFooter);
    // The footer is painted after the wave and before the border, so the border stays on top of
    // it.
    cairo_rectangle(cr, 0, footerTop, kWidth, kFooterHeight);
    cairo_fill(cr);
    set(cr, kHairline);
    cairo_rectangle(cr, 0, footerTop, kWidth, 1);
    cairo_fill(cr);
    set(cr, kNavy, 0.18);
    cairo_set_line_width(cr, 1);
    // Half-pixel offsets put the 1-pixel border on pixel centres, so it covers exactly the outer
    // ring of pixels instead of blurring across two.
    cairo_rectangle(cr, 0.5, 0.5, kWidth - 1, height - 1);
    cairo_stroke(cr);
}

// Paints a 22-pixel close button on the same flat navy as the header, so its square edges vanish
// there. On top go a lighter disc of radius 10 with a faint white ring and a round-capped white
// cross spanning 7 to 15 on both axes.
void closeButton(cairo_t* cr) {
    set(cr, kNavy);
    cairo_paint(cr);
    cairo_arc(cr, 11, 11, 10, 0, 2 * M_PI);
    set(cr, kNavyLight);
    // fill_preserve keeps the circle path, so the ring is stroked along the disc's own edge.
    cairo_fill_preserve(cr);
    set(cr, {1, 1, 1}, 0.35);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    set(cr, {1, 1, 1});
    cairo_set_line_width(cr, 2.2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, 7, 7);
    cairo_line_to(cr, 15, 15);
    cairo_move_to(cr, 15, 7);
    cairo_line_to(cr, 7, 15);
    cairo_stroke(cr);
}

// Paints a 100 by 32 OK button on the footer colour. A translucent navy copy of the shape, 2
// pixels lower, is the shadow, and the gradient runs down the face from y = 1 to 29. A 12-pixel
// band of 18% white over the top adds a gloss, and the label is centred across 100 pixels and
// within the 28-pixel face.
void okButton(cairo_t* cr) {
    set(cr, kFooter);
    cairo_paint(cr);
    roundedRect(cr, 1.5, 2.5, 97, 28, 8);
    set(cr, kNavy, 0.18);
    cairo_fill(cr);
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, 1, 0, 29);
    cairo_pattern_add_color_stop_rgb(fill, 0, kOrange.r, kOrange.g, kOrange.b);
    cairo_pattern_add_color_stop_rgb(fill, 1, kOrangeDeep.r, kOrangeDeep.g, kOrangeDeep.b);
    roundedRect(cr, 1.5, 0.5, 97, 28, 8);
    cairo_set_source(cr, fill);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(fill);
    set(cr, kOrangeDeep);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    roundedRect(cr, 3, 2, 94, 12, 6);
    set(cr, {1, 1, 1}, 0.18);
    cairo_fill(cr);
    set(cr, {1, 1, 1});
    text(cr, "<b>OK</b>", "DejaVu Sans 11", 0, 0.5, 100, true, 28);
}

// Paints a 48-pixel round sign for a PNG and leaves its corners transparent. It draws a faint
// black disc 1.5 pixels lower as a shadow, a radial gradient lit from an inner circle at (18, 16),
// a darker rim, and a white rounded bar with a dot below it.
void errorSign(cairo_t* cr) {
    cairo_arc(cr, 24, 25.5, 21, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.15);
    cairo_fill(cr);
    cairo_pattern_t* fill = cairo_pattern_create_radial(18, 16, 2, 24, 24, 22);
    cairo_pattern_add_color_stop_rgb(fill, 0, 0.98, 0.42, 0.30);
    cairo_pattern_add_color_stop_rgb(fill, 1, 0.78, 0.12, 0.10);
    cairo_arc(cr, 24, 24, 21, 0, 2 * M_PI);
    cairo_set_source(cr, fill);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(fill);
    cairo_set_source_rgb(cr, 0.62, 0.08, 0.06);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    roundedRect(cr, 21, 10, 6, 19, 3);
    cairo_fill(cr);
    cairo_arc(cr, 24, 35, 3.4, 0, 2 * M_PI);
    cairo_fill(cr);
}

// A rounded button with a label: the live look in the accent colour, the inactive one in grey.
void pill(cairo_t* cr, int w, int h, const std::string& label, bool on, Colour base = kOrange,
          Colour deep = kOrangeDeep, Colour back = kCream) {
    set(cr, back);
    cairo_paint(cr);
    // The off state swaps the given colours for fixed greys, so one label yields both the active
    // and the inactive picture.
    Colour top = on ? base : Colour{0.80, 0.80, 0.78}, bottom = on ? deep : Colour{0.66, 0.66, 0.64};
    // The corner radius scales with the height: h = 40 gives about 11.4 pixels and h = 26 about
    // 7.4. This first translucent navy shape, 2 pixels lower, is the shadow under the face drawn
    // next.
    roundedRect(cr, 1.5, 2.5, w - 3, h - 4, h / 3.5);
    set(cr, kNavy, 0.15);
    cairo_fill(cr);
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, 1, 0, h - 3);
    cairo_pattern_add_color_stop_rgb(fill, 0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(fill, 1, bottom.r, bottom.g, bottom.b);
    roundedRect(cr, 1.5, 0.5, w - 3, h - 4, h / 3.5);
    cairo_set_source(cr, fill);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(fill);
    set(cr, bottom);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    set(cr, on ? Colour{1, 1, 1} : Colour{0.95, 0.95, 0.94});
    // Buttons at least 36 pixels tall get a 12-point label and smaller ones 10 point. The label is
    // centred over w and within the face, which is h - 4 tall.
    text(cr, "<b>" + label + "</b>", h >= 36 ? "DejaVu Sans 12" : "DejaVu Sans 10", 0, 0.5, w, true, h - 4);
}

// These are the symbols that round can draw. A value with no case in round's switch gets a plain
// disc.
enum class Glyph { Play, Stop, Rewind, Forward, Left, Right, Plus, Minus, Up, Down, Eject, Help };

// A round transport button with its symbol.
void round(cairo_t* cr, int size, Glyph glyph, bool on) {
    set(cr, kCream);
    cairo_paint(cr);
    // The disc's radius leaves 1.5 pixels to the edge, and its shadow is the same circle 1 pixel
    // lower.
    double c = size / 2.0, r = size / 2.0 - 1.5;
    cairo_arc(cr, c, c + 1, r, 0, 2 * M_PI);
    set(cr, kNavy, 0.15);
    cairo_fill(cr);
    cairo_pattern_t* fill = cairo_pattern_create_radial(c - r / 3, c - r / 3, 1, c, c, r);
    Colour a = on ? kNavyLight : Colour{0.82, 0.82, 0.80}, b = on ? kNavy : Colour{0.68, 0.68, 0.66};
    cairo_pattern_add_color_stop_rgb(fill, 0, a.r, a.g, a.b);
    cairo_pattern_add_color_stop_rgb(fill, 1, b.r, b.g, b.b);
    cairo_arc(cr, c, c, r, 0, 2 * M_PI);
    cairo_set_source(cr, fill);
    cairo_fill(cr);
    cairo_pattern_destroy(fill);
    set(cr, on ? kOrange : Colour{0.93, 0.93, 0.92});
    // Symbols are laid out in units of a tenth of the size. At 40 pixels, u = 4, so a triangle
    // reaches 8.8 pixels above and below the centre and is 12.8 pixels long.
    double u = size / 10.0;
    // Fills a triangle with its upright edge at x and its point 3.2u away, to the right for dir =
    // 1 and to the left for dir = -1.
    auto triangle = [&](double x, double dir) {
        cairo_move_to(cr, x, c - 2.2 * u);
        cairo_line_to(cr, x + dir * 3.2 * u, c);
        cairo_line_to(cr, x, c + 2.2 * u);
        cairo_close_path(cr);
        cairo_fill(cr);
    };
    // Plus and minus are stroked with this width and round caps; the other symbols are filled.
    cairo_set_line_width(cr, 1.6 * u);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    switch (glyph) {
    // Play starts 1.2u left of centre so that its length sits roughly centred, spanning 15.2 to 28
    // for size 40.
    case Glyph::Play: triangle(c - 1.2 * u, 1); break;
    case Glyph::Stop: cairo_rectangle(cr, c - 2 * u, c - 2 * u, 4 * u, 4 * u); cairo_fill(cr); break;
    // Two triangles 2.8u apart, each 3.2u long, overlap by 0.4u into one double arrow.
    case Glyph::Rewind: triangle(c, -1); triangle(c + 2.8 * u, -1); break;
    case Glyph::Forward: triangle(c - 2.8 * u, 1); triangle(c, 1); break;
    case Glyph::Left: triangle(c + 1.4 * u, -1); break;
    case Glyph::Right: triangle(c - 1.4 * u, 1); break;
    case Glyph::Plus:
        cairo_move_to(cr, c - 2.4 * u, c); cairo_line_to(cr, c + 2.4 * u, c);
        cairo_move_to(cr, c, c - 2.4 * u); cairo_line_to(cr, c, c + 2.4 * u); cairo_stroke(cr); break;
    case Glyph::Minus: cairo_move_to(cr, c - 2.4 * u, c); cairo_line_to(cr, c + 2.4 * u, c); cairo_stroke(cr); break;
    case Glyph::Up:
        cairo_move_to(cr, c - 2.6 * u, c + 1.4 * u); cairo_line_to(cr, c, c - 1.8 * u);
        cairo_line_to(cr, c + 2.6 * u, c + 1.4 * u); cairo_close_path(cr); cairo_fill(cr); break;
    case Glyph::Down:
        cairo_move_to(cr, c - 2.6 * u, c - 1.4 * u); cairo_line_to(cr, c, c + 1.8 * u);
        cairo_line_to(cr, c + 2.6 * u, c - 1.4 * u); cairo_close_path(cr); cairo_fill(cr); break;
    case Glyph::Eject:
        cairo_move_to(cr, c - 2.6 * u, c + 0.4 * u); cairo_line_to(cr, c, c - 2.6 * u);
        cairo_line_to(cr, c + 2.6 * u, c + 0.4 * u); cairo_close_path(cr); cairo_fill(cr);
        // The eject bar sits 1u below the triangle's base.
        cairo_rectangle(cr, c - 2.6 * u, c + 1.4 * u, 5.2 * u, 1.3 * u); cairo_fill(cr); break;
    // The question mark is centred in a size-by-size box at the origin.
    case Glyph::Help: text(cr, "<b>?</b>", "DejaVu Sans 13", 0, 0, size, true, size); break;
    }
}

// A band with a heading, as the step titles and the side pictures use.
void banner(cairo_t* cr, int w, int h, const std::string& small, const std::string& big) {
    // cairo_paint fills the whole surface with a gradient that runs across the width. Both
    // headings are placed from the left with no width, so long headings are not wrapped.
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, w, 0);
    cairo_pattern_add_color_stop_rgb(fill, 0, kNavy.r, kNavy.g, kNavy.b);
    cairo_pattern_add_color_stop_rgb(fill, 1, kNavyLight.r, kNavyLight.g, kNavyLight.b);
    cairo_set_source(cr, fill);
    cairo_paint(cr);
    cairo_pattern_destroy(fill);
    set(cr, kOrange);
    // A 4-pixel orange strip runs along the bottom edge, as on the logo.
    cairo_rectangle(cr, 0, h - 4, w, 4);
    cairo_fill(cr);
    set(cr, kOrange);
    text(cr, "<b>" + small + "</b>", "DejaVu Sans 10", 20, 10, 0, false);
    set(cr, {1, 1, 1});
    text(cr, "<b>" + big + "</b>", "DejaVu Sans 16", 20, 28, 0, false);
}

// A cream card with lines of text, for the side pictures and the hints.
void card(cairo_t* cr, int w, int h, const std::string& markup, const char* font, bool centred = false) {
    set(cr, kCream);
    cairo_paint(cr);
    // Draws a white rounded panel inset 1.5 pixels with a hairline edge. The markup is inset 12
    // pixels unless it is centred across the full width, and it is centred vertically in h either
    // way.
    roundedRect(cr, 1.5, 1.5, w - 3, h - 3, 8);
    set(cr, {1, 1, 1});
    cairo_fill_preserve(cr);
    set(cr, kHairline);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    set(cr, kNavy);
    text(cr, markup, font, centred ? 0 : 12, 0, w, centred, h);
}

// A picture of an audio CD.
void disc(cairo_t* cr, int w, int h) {
    set(cr, kCream);
    cairo_paint(cr);
    // The disc spans the smaller side less 8 pixels and sits 2 pixels below centre, so at 170 by
    // 140, r = 62 around (85, 72). The hub is 0.28 r wide and the hole 0.1 r.
    double cx = w / 2.0, cy = h / 2.0 + 2, r = std::min(w, h) / 2.0 - 8;
    // A diagonal gradient with several stops across the disc's bounding square gives the surface
    // its sheen.
    cairo_pattern_t* shine = cairo_pattern_create_linear(cx - r, cy - r, cx + r, cy + r);
    cairo_pattern_add_color_stop_rgb(shine, 0, 0.86, 0.90, 0.96);
    cairo_pattern_add_color_stop_rgb(shine, 0.45, 0.98, 0.90, 0.78);
    cairo_pattern_add_color_stop_rgb(shine, 0.7, 0.78, 0.86, 0.96);
    cairo_pattern_add_color_stop_rgb(shine, 1, 0.92, 0.84, 0.96);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_set_source(cr, shine);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(shine);
    set(cr, kNavy, 0.5);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    cairo_arc(cr, cx, cy, r * 0.28, 0, 2 * M_PI);
    set(cr, kCream);
    cairo_fill_preserve(cr);
    set(cr, kNavy, 0.5);
    cairo_stroke(cr);
    cairo_arc(cr, cx, cy, r * 0.1, 0, 2 * M_PI);
    set(cr, kNavy);
    cairo_fill(cr);
}

// A picture of audio files: two sheets with a waveform.
void files(cairo_t* cr, int w, int h) {
    set(cr, kCream);
    cairo_paint(cr);
    // k = 1 is the back sheet, 26 pixels right and 10 lower, and it is drawn first so that the
    // front sheet, k = 0, covers it. The sheets have fixed positions, so w and h are not used.
    for (int k = 1; k >= 0; --k) {
        double x = 40 + k * 26, y = 12 + k * 10, fw = 96, fh = 110;
        roundedRect(cr, x, y, fw, fh, 6);
        set(cr, {1, 1, 1});
        cairo_fill_preserve(cr);
        set(cr, kNavy, 0.6);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        set(cr, k ? kNavyLight : kOrange);
        // The 14 bars are added as one path and filled once. Each is 3 pixels wide, the bars are
        // spaced 5.5 pixels apart, and each is centred on the sheet's middle line.
        for (int i = 0; i < 14; ++i) {
            double level = 0.3 + 0.7 * std::fabs(std::sin(i * 1.3 + k));
            cairo_rectangle(cr, x + 10 + i * 5.5, y + fh / 2 - level * 24, 3, level * 48);
        }
        cairo_fill(cr);
    }
    (void)w;
    (void)h;
}

// Paints the logo: the name in 22 point, centred vertically over the full height, then a row of 14
// fading bars from x = 134, then an orange strip along the bottom. The bars reuse the header's
// level formula with 4-pixel spacing.
void logo(cairo_t* cr, int w, int h) {
    set(cr, kNavy);
    cairo_paint(cr);
    for (int i = 0; i < 14; ++i) {
        double level = 0.35 + 0.65 * std::fabs(std::sin(i * 0.9) * std::cos(i * 0.37));
        set(cr, kOrange, 0.25 + 0.4 * (1.0 - i / 14.0));
        // The bars stand on a baseline 10 pixels above the bottom and rise by up to 34 pixels.
        cairo_rectangle(cr, 134 + i * 4, h - 10 - level * 34, 3, level * 34);
        cairo_fill(cr);
    }
    set(cr, {1, 1, 1});
    text(cr, "<b>Tavi</b><span foreground=\"#F39A2B\"><b>mo</b></span>", "DejaVu Sans 22", 16, 0, 0, false, h);
    set(cr, kOrange);
    cairo_rectangle(cr, 0, h - 4, w, 4);
    cairo_fill(cr);
}

// The program's icon: the logo's level bars on a navy tile, drawn on a 48-unit grid at any size.
void icon(cairo_t* cr, int size) {
    // Scaling first lets every coordinate below stay on the 48-unit grid. For example, a 16-pixel
    // icon scales by 1/3, so the 44-unit tile is about 14.7 pixels. Nothing is painted outside the
    // tile, so the PNG's corners stay transparent.
    cairo_scale(cr, size / 48.0, size / 48.0);
    roundedRect(cr, 2, 2, 44, 44, 9);
    set(cr, kNavy);
    cairo_fill(cr);
    // These are fixed bar heights as fractions of 24 units, all standing on y = 36. Odd-numbered
    // bars use the deeper orange.
    const double levels[] = {0.45, 0.8, 1.0, 0.65, 0.9, 0.5};
    for (int i = 0; i < 6; ++i) {
        set(cr, i % 2 ? kOrangeDeep : kOrange);
        cairo_rectangle(cr, 9 + i * 5.3, 36 - levels[i] * 24, 3.8, levels[i] * 24);
        cairo_fill(cr);
    }
    set(cr, kOrange);
    // The base line runs 2 units below the bars' foot.
    cairo_rectangle(cr, 8, 38, 32, 2.5);
    cairo_fill(cr);
}

// Paints a 12-pixel bullet: an orange dot of radius 5 on cream.
void bullet(cairo_t* cr) {
    set(cr, kCream);
    cairo_paint(cr);
    cairo_arc(cr, 6, 6, 5, 0, 2 * M_PI);
    set(cr, kOrange);
    cairo_fill(cr);
}

// The step tree: the three steps of the road, one under the other.
void tree(cairo_t* cr, int w, int h) {
    set(cr, kCream);
    cairo_paint(cr);
    const char* steps[] = {"Your phone", "Your audio", "Edit and order"};
    set(cr, kHairline);
    cairo_set_line_width(cr, 2);
    cairo_move_to(cr, 20, 22);
    cairo_line_to(cr, 20, h - 22);
    cairo_stroke(cr);
    for (int i = 0; i < 3; ++i) {
        // The circles are spread evenly from y = 20 to h - 20, so at h = 118 they sit at 20, 59
        // and 98, on a line drawn from 22 to h - 22.
        double y = 20 + i * ((h - 40) / 2.0);
        cairo_arc(cr, 20, y, 12, 0, 2 * M_PI);
        set(cr, kNavy);
        cairo_fill(cr);
        set(cr, {1, 1, 1});
        // The number is centred in a 24-pixel box from x = 8, which spans the circle's 12-pixel
        // radius around x = 20.
        text(cr, "<b>" + std::to_string(i + 1) + "</b>", "DejaVu Sans 10", 8, y - 12, 24, true, 24);
        set(cr, kNavy);
        // Step names start 40 pixels in and are centred on their circle by the 24-pixel band
        // starting at y - 12.
        text(cr, steps[i], "DejaVu Sans 10", 40, y - 12, 0, false, 24);
    }
    (void)w;
}

// Dim digits on a near-black panel show a time display with nothing loaded.
void timeDisplayOff(cairo_t* cr, int w, int h) {
    set(cr, {0.1, 0.1, 0.12});
    cairo_paint(cr);
    set(cr, {0.35, 0.33, 0.20});
    text(cr, "<b>00:00.000</b>", "DejaVu Sans Mono 17", 0, 0, w, true, h);
}

// Paints a help page: card's frame with empty markup, an orange title at (14, 12), and the body
// from y = 44. The body is wrapped at word boundaries to w - 28, leaving a 14-pixel margin on each
// side.
void helpPage(cairo_t* cr, int w, int h, const std::string& title, const std::string& body) {
    card(cr, w, h, "", "DejaVu Sans 10");
    set(cr, kOrange);
    text(cr, "<b>" + title + "</b>", "DejaVu Sans 13", 14, 12, 0, false);
    set(cr, kNavy);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* description = pango_font_description_from_string("DejaVu Sans 10");
    pango_layout_set_font_description(layout, description);
    pango_layout_set_width(layout, (w - 28) * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    // The body is set as plain text and not as markup, so characters such as < or & print as they
    // are.
    pango_layout_set_text(layout, body.c_str(), -1);
    cairo_move_to(cr, 14, 44);
    pango_cairo_show_layout(cr, layout);
    pango_font_description_free(description);
    g_object_unref(layout);
}

// Draws a 90-pixel banner across the top and a two-line description below it. The h - 90 rectangle
// covers the gradient that banner's cairo_paint spread over the whole surface.
void aboutSplash(cairo_t* cr, int w, int h) {
    banner(cr, w, 90, "Ringtone maker", "Tavimo");
    cairo_rectangle(cr, 0, 90, w, h - 90);
    set(cr, kCream);
    cairo_fill(cr);
    set(cr, kNavy);
    text(cr, "Turn any sound or music into a ringtone\nfor your mobile phone in three easy steps.", "DejaVu Sans 10",
         20, 110, 0, false);
}

}  // namespace

// Fontconfig and Pango keep their caches until the process ends.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer calls this function for its default suppressions. Each line is one pattern
    // that ignores leaks reported inside the named library.
    return "leak:libfontconfig.so\nleak:libpangoft2-1.0.so\nleak:libpango-1.0.so\nleak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n";
}

// Exits with 2 when a folder argument is missing, 0 when every picture drawn was written, and 1
// otherwise.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_artwork IMAGES-FOLDER ICONS-FOLDER [ICON-SIZE...]\n");
        return 2;
    }
    std::string folder = argv[1];
    bool ok = true;
    // draw runs before ok is tested, so one failed picture does not stop the later ones; ok only
    // records that something failed.
    auto bmp = [&](const std::string& name, int w, int h, const std::function<void(cairo_t*)>& paint) {
        ok = draw(folder + "/" + name, w, h, false, paint) && ok;
    };
    // Draws the default orange pill, or the grey one when on is false.
    auto pills = [&](const std::string& name, int w, int h, const std::string& label, bool on) {
        bmp(name, w, h, [=](cairo_t* cr) { pill(cr, w, h, label, on); });
    };
    // An empty off name means the symbol has no inactive picture.
    auto rounds = [&](const std::string& on, const std::string& off, int size, Glyph glyph) {
        bmp(on, size, size, [=](cairo_t* cr) { round(cr, size, glyph, true); });
        if (!off.empty()) bmp(off, size, size, [=](cairo_t* cr) { round(cr, size, glyph, false); });
    };

    // The message and help backdrops share background and differ only in height. These five are
    // joined with &&, so this group stops at the first picture that fails.
    ok = draw(folder + "/popup_background2.bmp", kWidth, kHeight, false, [](cairo_t* cr) { background(cr, kHeight); }) &&
         draw(folder + "/help_background.bmp", kWidth, kHelpHeight, false,
              [](cairo_t* cr) { background(cr, kHelpHeight); }) &&
         draw(folder + "/button_close.bmp", 22, 22, false, closeButton) &&
         draw(folder + "/ok_button.bmp", 100, 32, false, okButton) &&
         draw(folder + "/message_error.png", 48, 48, true, errorSign);
    // The icon in each size asked for, as ICONS-FOLDER/<size>/tavimo.png.
    for (int i = 3; i < argc; ++i) {
        // atoi gives 0 for text that is not a number. Such an argument, or a negative one, draws
        // nothing and sets ok to false.
        const int size = std::atoi(argv[i]);
        ok = size > 0 &&
             draw(std::string(argv[2]) + "/" + argv[i] + "/tavimo.png", size, size, true,
                  [size](cairo_t* cr) { icon(cr, size); }) &&
             ok;
    }

    bmp("general_logo.bmp", 190, 64, [](cairo_t* cr) { logo(cr, 190, 64); });
    bmp("general_bullet.bmp", 12, 12, bullet);
    pills("click_for_support.bmp", 150, 26, "Click for support", true);
    pills("Step_1_button_click_to_continue.bmp", 210, 44, "Continue  \u203a", true);
    rounds("help_02.bmp", "", 32, Glyph::Help);
    // Passing kNavyLight and kNavy gives the navy pill look, which the back buttons and Cancel
    // also use.
    bmp("currency.bmp", 176, 28, [](cairo_t* cr) { pill(cr, 176, 28, "Currency converter", true, kNavyLight, kNavy); });
    pills("send_test_button_step_2.bmp", 210, 40, "Send a test ringtone", true);
    // Draws four back buttons, back_to_1 to back_to_4, each labelled with its own step number.
    for (int step = 1; step <= 4; ++step)
        bmp("back_to_" + std::to_string(step) + ".bmp", 140, 32, [step](cairo_t* cr) {
            pill(cr, 140, 32, "\u2039  Back to step " + std::to_string(step), true, kNavyLight, kNavy);
        });
    bmp("Step_3_audio_disc.bmp", 170, 140, [](cairo_t* cr) { disc(cr, 170, 140); });
    pills("select_audio_cd_button_step_3.bmp", 200, 40, "Audio CD", true);
    bmp("Step_3_audio_files.bmp", 200, 140, [](cairo_t* cr) { files(cr, 200, 140); });
    pills("select_audio_file_button_step_3.bmp", 200, 40, "Audio file", true);
    bmp("file_formats_step_3.bmp", 430, 40, [](cairo_t* cr) {
        card(cr, 430, 40, "Audio files of type <b>wav, mp3, wma, cda</b> or <b>avi</b>",
             "DejaVu Sans 9", true);
    });
    rounds("left.bmp", "left_OFF.bmp", 40, Glyph::Left);
    rounds("right.bmp", "right_OFF.bmp", 40, Glyph::Right);
    rounds("stop_active.bmp", "stop_deactive.bmp", 40, Glyph::Stop);
    pills("select_this_track_button_step_3-1.bmp", 200, 40, "Use this track", true);
    pills("select_this_track_button_step_3-1_OFF.bmp", 200, 40, "Use this track", false);
    rounds("eject_button_on.bmp", "", 40, Glyph::Eject);
    rounds("play_on.bmp", "play_off.bmp", 40, Glyph::Play);
    rounds("stop_on.bmp", "stop_off.bmp", 40, Glyph::Stop);
    rounds("rewind_on.bmp", "rewind_off.bmp", 40, Glyph::Rewind);
    rounds("fast_forward_on.bmp", "fast_forward_off.bmp", 40, Glyph::Forward);
    rounds("fine_tune_minus_on.bmp", "fine_tune_minus_off.bmp", 32, Glyph::Minus);
    rounds("fine_tune_plus_on.bmp", "fine_tune_plus_off.bmp", 32, Glyph::Plus);
    rounds("down_on.bmp", "down_off.bmp", 30, Glyph::Down);
    rounds("up_on.bmp", "up_off.bmp", 30, Glyph::Up);
    pills("make_ringtone_button_on_step_4.bmp", 210, 40, "Make my ringtone", true);
    pills("make_ringtone_button_off_step_4.bmp", 210, 40, "Make my ringtone", false);
    // A cream strip with one line of 8-point text, centred vertically in 18 pixels.
    bmp("slider_bar_text.bmp", 290, 18, [](cairo_t* cr) {
        set(cr, kCream);
        cairo_paint(cr);
        set(cr, kNavy);
        text(cr, "Drag the slider to choose where your ringtone starts", "DejaVu Sans 8", 0, 0, 0, false, 18);
    });
    bmp("slider_hint.bmp", 165, 18, [](cairo_t* cr) {
        set(cr, kCream);
        cairo_paint(cr);
        set(cr, kOrangeDeep);
        text(cr, "<b>\u2191 start of the clip</b>", "DejaVu Sans 8", 4, 0, 0, false, 18);
    });
    bmp("fine_tune.bmp", 118, 44, [](cairo_t* cr) { card(cr, 118, 44, "<b>Fine tune</b>\nthe start", "DejaVu Sans 9"); });
    pills("name_ringtone_ok_button.bmp", 140, 40, "OK", true);
    bmp("name_ringtone_cancel_button.bmp", 140, 40,
        [](cairo_t* cr) { pill(cr, 140, 40, "Cancel", true, kNavyLight, kNavy); });
    // A white rounded panel with a 3-pixel orange edge; no text is drawn into it.
    bmp("Name_Ringtone_pop_up_background2.bmp", 345, 220, [](cairo_t* cr) {
        set(cr, kCream);
        cairo_paint(cr);
        roundedRect(cr, 1.5, 1.5, 342, 217, 10);
        set(cr, {1, 1, 1});
        cairo_fill_preserve(cr);
        set(cr, kOrange);
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
    });
    bmp("time_display_off.bmp", 150, 40, [](cairo_t* cr) { timeDisplayOff(cr, 150, 40); });

    bmp("tree.bmp", 180, 118, [](cairo_t* cr) { tree(cr, 180, 118); });
    bmp("title_1.bmp", 490, 64, [](cairo_t* cr) { banner(cr, 490, 64, "STEP 1 OF 3", "Your mobile phone"); });
    bmp("title_2.bmp", 490, 64, [](cairo_t* cr) { banner(cr, 490, 64, "STEP 2 OF 3", "Your audio"); });
    bmp("title_3.bmp", 490, 64, [](cairo_t* cr) { banner(cr, 490, 64, "STEP 3 OF 3", "Edit and order"); });
    bmp("title_bar_step_31.bmp", 490, 64, [](cairo_t* cr) { banner(cr, 490, 64, "STEP 2 OF 3", "Your audio CD"); });
    bmp("step2_left_text.bmp", 180, 86, [](cairo_t* cr) {
        card(cr, 180, 86, "Take a song from a\n<b>CD</b> or any <b>sound\nfile</b> on your computer", "DejaVu Sans 9");
    });
    bmp("step3_left_text.bmp", 180, 86, [](cairo_t* cr) {
        card(cr, 180, 86, "Play, slide and\n<b>fine tune</b> until your\nringtone sounds right", "DejaVu Sans 9");
    });

    pills("button_continue.bmp", 110, 32, "Continue", true);
    // Holds each help page's file, title and body; the loop below draws every page at 380 by 230.
    const struct {
        const char* file;
        const char* title;
        const char* body;
    } pages[] = {
        {"help_step1.bmp", "Your mobile phone",
         "Choose your country, then your mobile phone network, and type your mobile number with digits only. "
         "Your ringtone is sent to this number."},
        {"help_step2_r2.bmp", "A test ringtone", "A free test ringtone shows whether your phone can receive ringtones."},
        {"help_step3_r4.bmp", "Your audio",
         "Choose an audio file on your computer, or a track of an audio CD in your drive. Clips of twelve seconds "
         "or less are repeated to make a longer ringtone."},
        {"help_step4_r3.bmp", "Edit and order",
         "Play the selection, drag the slider to choose the start, fine tune the start and the length (7 to 28 "
         "seconds), then make your ringtone and give it a name."},
        {"help_step5_r2.bmp", "Delivery", "Once paid, your ringtone is sent to your phone as a message."},
    };
    for (const auto& page : pages)
        bmp(page.file, 380, 230, [page](cairo_t* cr) { helpPage(cr, 380, 230, page.title, page.body); });
    bmp("About Splash.bmp", 420, 260, [](cairo_t* cr) { aboutSplash(cr, 420, 260); });
    // The splash's OK button reuses the message window's OK picture.
    bmp("About Splash OK button.bmp", 100, 32, okButton);
    return ok ? 0 : 1;
}
