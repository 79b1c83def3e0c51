/*
 * Implements GDI text calls with Pango and cairo. describeFont turns a LOGFONTA into a Pango
 * description held by the Font, choosing metric-compatible families and turning a cell or em
 * height into an absolute pixel size. ansiToUtf8 converts the program's code page 1252 bytes, so
 * text reaches Pango as UTF-8. makeLayout builds a layout in the DC's font, with underline and
 * strike-out, on the DC's cairo context when drawing or on a per-thread measuring context when
 * sizing. GetTextExtentPoint32A, TextOutA and DrawTextA all use it, then place the layout's extent
 * by the DC's alignment or DrawText's flags.
 */
#include "gdi/internal.h"
#include "win32/ascii_text.h"
#include "win32/codepage.h"

#include <pango/pangocairo.h>

#include <cstring>
#include <memory>
#include <vector>

namespace gdi::detail {
namespace {

// Windows faces and the metric-compatible faces that stand in for them.
struct FaceMapping {
    const char* windows;
    const char* families;
};
// Matched without regard to case against the whole face name; each families string is a comma list
// that Pango tries in order.
constexpr FaceMapping kFaces[] = {
    {"Arial", "Liberation Sans,DejaVu Sans"},
    {"MS Sans Serif", "Liberation Sans,DejaVu Sans"},
    {"Microsoft Sans Serif", "Liberation Sans,DejaVu Sans"},
    {"MS Shell Dlg", "Liberation Sans,DejaVu Sans"},
    {"MS Shell Dlg 2", "Liberation Sans,DejaVu Sans"},
    {"Tahoma", "Liberation Sans,DejaVu Sans"},
    {"Verdana", "DejaVu Sans,Liberation Sans"},
    {"Helvetica", "Liberation Sans,DejaVu Sans"},
    {"System", "Liberation Sans,DejaVu Sans"},
    {"Times New Roman", "Liberation Serif,DejaVu Serif"},
    {"MS Serif", "Liberation Serif,DejaVu Serif"},
    {"Courier New", "Liberation Mono,DejaVu Sans Mono"},
    {"Courier", "Liberation Mono,DejaVu Sans Mono"},
};

// A known Windows face gives its families, and an unknown non-empty face gives nullptr so the
// caller puts that face first. An empty face is chosen by the family bits in the high nibble of
// lfPitchAndFamily, e.g. 0x12 & 0xF0 = 0x10 = FF_ROMAN gives serif.
const char* familiesFor(const LOGFONTA& lf) {
    for (const FaceMapping& face : kFaces)
        if (win32::equalsNoCase(lf.lfFaceName, face.windows)) return face.families;
    if (lf.lfFaceName[0]) return nullptr;
    switch (lf.lfPitchAndFamily & 0xF0) {
        case FF_ROMAN: return "Liberation Serif,DejaVu Serif";
        case FF_MODERN: return "Liberation Mono,DejaVu Sans Mono";
        default: return "Liberation Sans,DejaVu Sans";
    }
}

PangoContext* measuringContext() {
    // One context per thread, created on first use and unreffed when the thread ends; measuring
    // needs no drawing surface.
    thread_local std::unique_ptr<PangoContext, void (*)(gpointer)> context(
        pango_font_map_create_context(pango_cairo_font_map_get_default()), g_object_unref);
    return context.get();
}

// The em size used when lfHeight is 0.
constexpr int kDefaultEmPixels = 12;

}  // namespace

Font::~Font() {
    if (description) pango_font_description_free(description);
}

void describeFont(Font* font) {
    const LOGFONTA& lf = font->logFont;
    PangoFontDescription* d = pango_font_description_new();
    const char* families = familiesFor(lf);
    // An unknown face is tried first, and the sans families follow when it is not installed.
    std::string face = families ? families : std::string(lf.lfFaceName) + ",Liberation Sans,DejaVu Sans";
    pango_font_description_set_family(d, face.c_str());
    // FW_DONTCARE means normal; other weights are clamped to 100..1000, the range PangoWeight
    // spans, so a weight of 50 becomes 100.
    int weight = lf.lfWeight == FW_DONTCARE ? FW_NORMAL : static_cast<int>(lf.lfWeight);
    pango_font_description_set_weight(d, static_cast<PangoWeight>(weight < 100 ? 100 : weight > 1000 ? 1000 : weight));
    pango_font_description_set_style(d, lf.lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    double em = kDefaultEmPixels;
    // A negative lfHeight is the em height in pixels, so -16 gives a 16 px em.
    if (lf.lfHeight < 0) {
        em = -static_cast<double>(lf.lfHeight);
    } else if (lf.lfHeight > 0) {
        // A cell height: scale the em so that ascent plus descent come to it.
        pango_font_description_set_absolute_size(d, 100.0 * PANGO_SCALE);
        PangoFontMetrics* m = pango_context_get_metrics(measuringContext(), d, nullptr);
        double cell = (pango_font_metrics_get_ascent(m) + pango_font_metrics_get_descent(m)) / double(PANGO_SCALE);
        pango_font_metrics_unref(m);
        // When the font reports no metrics, the cell height itself is used as the em.
        em = cell > 0 ? lf.lfHeight * 100.0 / cell : lf.lfHeight;
    }
    pango_font_description_set_absolute_size(d, em * PANGO_SCALE);
    // The Font owns the description from here; its destructor frees it.
    font->description = d;
}

// Each byte becomes one code point: bytes below 0x80 are kept, 0x80 to 0x9F go through k80 and the
// rest keep their value. A negative length means NUL-terminated and null text gives an empty
// string. For example 0xE9 is below 0x800 and becomes 0xC0 | 0x03 = 0xC3 then 0x80 | 0x29 = 0xA9.
std::string ansiToUtf8(const char* text, int length) {
    // Code page 1252's characters 0x80 to 0x9F; the rest of the page is Latin-1.
    static const char16_t k80[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                     0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    std::string out;
    if (!text) return out;
    if (length < 0) length = static_cast<int>(std::strlen(text));
    out.reserve(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i) {
        unsigned c = static_cast<unsigned char>(text[i]);
        // Every k80 entry is below 0x10000, so three bytes is the longest form needed.
        if (c >= 0x80 && c < 0xA0) c = k80[c - 0x80];
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace gdi::detail

using namespace gdi::detail;

namespace {

using Layout = std::unique_ptr<PangoLayout, void (*)(gpointer)>;

// Measuring and drawing layouts both get these options, so a measured extent uses the same metrics
// as the drawn text.
void setFontOptions(PangoContext* context) {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
}

// A layout of the text in the DC's font, on the given context or on a measuring one.
Layout makeLayout(const DeviceContext* dc, cairo_t* cr, const std::string& utf8) {
    PangoLayout* layout = cr ? pango_cairo_create_layout(cr) : pango_layout_new(measuringContext());
    setFontOptions(pango_layout_get_context(layout));
    // The layout already exists when its context's options change; context_changed makes it drop
    // what it computed with the old ones.
    pango_layout_context_changed(layout);
    pango_layout_set_font_description(layout, dc->font->description);
    const LOGFONTA& lf = dc->font->logFont;
    // Underline and strike-out are layout attributes, not part of the font description.
    if (lf.lfUnderline || lf.lfStrikeOut) {
        PangoAttrList* attrs = pango_attr_list_new();
        if (lf.lfUnderline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        if (lf.lfStrikeOut) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
        pango_layout_set_attributes(layout, attrs);
        pango_attr_list_unref(attrs);
    }
    pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
    return Layout(layout, g_object_unref);
}

struct Extent {
    int width;
    int height;
    int baseline;
};

// The logical extent in pixels, with the first line's baseline turned from Pango units to pixels
// by integer division.
Extent extentOf(PangoLayout* layout) {
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    return {logical.width, logical.height, pango_layout_get_baseline(layout) / PANGO_SCALE};
}

struct CairoDeleter {
    // The target is fetched before cairo_destroy, since cr cannot be used afterwards, and flushed
    // once drawing is done.
    void operator()(cairo_t* cr) const {
        cairo_surface_t* target = cairo_get_target(cr);
        cairo_destroy(cr);
        cairo_surface_flush(target);
    }
};

// Removes the '&' prefixes: "&&" stands for one '&', a single '&' underlines what follows.
std::string stripPrefixes(const std::string& text, std::vector<int>& underlined) {
    // Records, as byte offsets into the output, each character that follows a lone '&'; a '&' as
    // the last character is kept. For example "&File && Edit" gives "File & Edit" with offset 0
    // underlined.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != '&') underlined.push_back(static_cast<int>(out.size()));
        }
        out += text[i];
    }
    return out;
}

// The byte length of the UTF-8 sequence at at, so an underline covers a whole multi-byte
// character.
int utf8Length(const std::string& s, int at) {
    return static_cast<int>(win32::nextUtf8(std::string_view(s).substr(static_cast<std::size_t>(at))).length);
}

}  // namespace

// Returns the previous alignment, or GDI_ERROR for an unknown DC, which is left unchanged.
UINT SetTextAlign(HDC hdc, UINT align) {
    DeviceContext* dc = lookupDC(hdc);
    if (!dc) return GDI_ERROR;
    UINT previous = dc->textAlign;
    dc->textAlign = align;
    return previous;
}

UINT GetTextAlign(HDC hdc) {
    DeviceContext* dc = lookupDC(hdc);
    return dc ? dc->textAlign : GDI_ERROR;
}

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int length, SIZE* size) {
    DeviceContext* dc = lookupDC(hdc);
    if (!dc || !size || (!text && length != 0) || length < 0) return FALSE;
    // Measured on the per-thread context without drawing.
    Layout layout = makeLayout(dc, nullptr, ansiToUtf8(text, length));
    Extent e = extentOf(layout.get());
    // An empty string reports zero width but the font's line height as cy.
    size->cx = length == 0 ? 0 : e.width;
    size->cy = e.height;
    return TRUE;
}

BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int length) {
    DeviceContext* dc = lookupDC(hdc);
    if (!dc || (!text && length != 0)) return FALSE;
    std::unique_ptr<cairo_t, CairoDeleter> cr(dc->begin());
    // A null context from begin fails the call before anything is laid out.
    if (!cr) return FALSE;
    Layout layout = makeLayout(dc, cr.get(), ansiToUtf8(text, length));
    // Newlines do not start new lines, so TextOut always draws a single line.
    pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
    Extent e = extentOf(layout.get());
    const UINT align = dc->textAlign;
    // With TA_UPDATECP the given x and y are ignored and the DC's current position is used.
    if (align & TA_UPDATECP) {
        x = dc->position.x;
        y = dc->position.y;
    }
    int left = x;
    // TA_CENTER contains TA_RIGHT's bit, so this mask picks left, right or centre. With x = 100
    // and a 40 px width, right gives left = 60 and centre gives 80.
    switch (align & TA_CENTER) {
        case TA_RIGHT: left = x - e.width; break;
        case TA_CENTER: left = x - e.width / 2; break;
        default: break;
    }
    int top = y;
    // TA_BASELINE likewise contains TA_BOTTOM's bit; baseline puts y on the first line's baseline.
    switch (align & TA_BASELINE) {
        case TA_BOTTOM: top = y - e.height; break;
        case TA_BASELINE: top = y - e.baseline; break;
        default: break;
    }
    // OPAQUE fills the layout's logical box with the background colour before the text is drawn.
    if (dc->bkMode == OPAQUE) fillRect(cr.get(), left, top, left + e.width, top + e.height, dc->bkColor);
    setColor(cr.get(), dc->textColor);
    cairo_move_to(cr.get(), left, top);
    pango_cairo_show_layout(cr.get(), layout.get());
    // Only x advances: past the text when left-aligned, to its left edge when right-aligned, and
    // not at all when centred.
    if (align & TA_UPDATECP) {
        switch (align & TA_CENTER) {
            case TA_RIGHT: dc->position.x = left; break;
            case TA_CENTER: break;
            default: dc->position.x = left + e.width; break;
        }
    }
    return TRUE;
}

int DrawTextA(HDC hdc, LPCSTR text, int length, LPRECT rect, UINT format) {
    DeviceContext* dc = lookupDC(hdc);
    if (!dc || !rect || (!text && length != 0)) return 0;
    std::string utf8 = ansiToUtf8(text, length);
    std::vector<int> underlined;
    // Prefixes are stripped after conversion, so the underline offsets are byte offsets into the
    // UTF-8 that Pango gets.
    if (!(format & DT_NOPREFIX)) utf8 = stripPrefixes(utf8, underlined);
    const bool calculate = (format & DT_CALCRECT) != 0;
    // DT_CALCRECT only measures, so no cairo context is taken and the layout is made on the
    // measuring context.
    std::unique_ptr<cairo_t, CairoDeleter> cr(calculate ? nullptr : dc->begin());
    if (!calculate && !cr) return 0;
    Layout layout = makeLayout(dc, cr.get(), utf8);
    PangoLayout* l = layout.get();
    if (format & DT_SINGLELINE) pango_layout_set_single_paragraph_mode(l, TRUE);
    // The layout may already hold underline or strike-out from the font; a copy of that list gets
    // the mnemonic underlines added alongside.
    if (!underlined.empty()) {
        PangoAttrList* attrs = pango_layout_get_attributes(l);
        attrs = attrs ? pango_attr_list_copy(attrs) : pango_attr_list_new();
        for (int at : underlined) {
            PangoAttribute* u = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
            u->start_index = static_cast<guint>(at);
            u->end_index = static_cast<guint>(at + utf8Length(utf8, at));
            pango_attr_list_insert(attrs, u);
        }
        pango_layout_set_attributes(l, attrs);
        pango_attr_list_unref(attrs);
    }
    const int rectWidth = rect->right - rect->left;
    const UINT horizontal = format & (DT_CENTER | DT_RIGHT);
    pango_layout_set_alignment(l, horizontal == DT_CENTER  ? PANGO_ALIGN_CENTER
                                  : horizontal == DT_RIGHT ? PANGO_ALIGN_RIGHT
                                                           : PANGO_ALIGN_LEFT);
    const bool wrap = (format & DT_WORDBREAK) && !(format & DT_SINGLELINE);
    // Word wrapping needs a layout width; a negative rect width becomes 0.
    if (wrap) {
        pango_layout_set_width(l, (rectWidth > 0 ? rectWidth : 0) * PANGO_SCALE);
        pango_layout_set_wrap(l, PANGO_WRAP_WORD);
    }
    Extent e = extentOf(l);
    int left = rect->left;
    // Without wrapping the layout has no width for Pango to align within, so the offset is
    // computed here: in a rect from 0 to 200 a 50 px line centred starts at 75.
    if (!wrap) {
        if (horizontal == DT_CENTER) left = rect->left + (rectWidth - e.width) / 2;
        if (horizontal == DT_RIGHT) left = rect->right - e.width;
    }
    int top = rect->top;
    // Vertical placement applies only to single-line text; other text always starts at the rect's
    // top.
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER) top = rect->top + (rect->bottom - rect->top - e.height) / 2;
        if (format & DT_BOTTOM) top = rect->bottom - e.height;
    }
    // CALCRECT fits the rect to the text, except that a wrapped rect keeps its width and only its
    // bottom changes.
    if (calculate) {
        rect->right = rect->left + (wrap ? rectWidth : e.width);
        rect->bottom = rect->top + e.height;
        return e.height;
    }
    cairo_t* c = cr.get();
    if (!(format & DT_NOCLIP)) {
        cairo_rectangle(c, rect->left, rect->top, rectWidth, rect->bottom - rect->top);
        cairo_clip(c);
    }
    // When wrapping, alignment happens inside the layout, so the opaque box spans the whole rect
    // width.
    const int boxLeft = wrap ? rect->left : left;
    const int boxWidth = wrap ? rectWidth : e.width;
    if (dc->bkMode == OPAQUE) fillRect(c, boxLeft, top, boxLeft + boxWidth, top + e.height, dc->bkColor);
    setColor(c, dc->textColor);
    cairo_move_to(c, left, top);
    pango_cairo_show_layout(c, l);
    // For a vertically placed single line the result counts from the rect's top to the text's
    // bottom: a line placed 10 px down with a height of 16 returns 26.
    return (format & (DT_VCENTER | DT_BOTTOM)) && (format & DT_SINGLELINE) ? top - rect->top + e.height : e.height;
}
