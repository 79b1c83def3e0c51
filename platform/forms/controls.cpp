/*
 * Builds a forms runtime on GTK: each form owns a top-level window whose vertical box holds an
 * optional menu bar above a fixed container, where controls sit at twip positions converted to
 * pixels. Components add themselves to their form's list on construction and leave it on
 * destruction; controls place their widget in the parent's fixed container and route GTK signals
 * to event handlers through fire. Module lists record loaded forms and the order forms were shown,
 * which picks a modal form's owner. Show pumps events for a modal form until it hides or unloads;
 * unload runs the query and unload handlers, then hides, notifies components and may delete the
 * form from an idle callback.
 */
#include "windows/windows.h"

#include "forms/controls.h"
#include "forms/internal.h"
#include "forms/shown_text.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace forms {

namespace internal {

namespace {
// Function-local statics exist on first use, whatever order static objects are initialised in.
std::vector<Form*>& loaded() {
    static std::vector<Form*> forms;
    return forms;
}
// The most recently shown form is last; formShown moves a form that is shown again to the end.
std::vector<Form*>& shownOrder() {
    static std::vector<Form*> forms;
    return forms;
}
}  // namespace

void ensureGtk() {
    // GTK is initialised once, by the first form or browser view, with no command-line arguments.
    static bool done = false;
    if (!done) {
        done = true;
        gtk_init(nullptr, nullptr);
    }
}

// A copy is returned, so callers can load or unload forms while they walk it.
std::vector<Form*> loadedForms() { return loaded(); }

void formLoaded(Form* form) { loaded().push_back(form); }

// std::remove drops every occurrence from both lists, so an unloaded form is never chosen as an
// owner.
void formUnloaded(Form* form) {
    auto& l = loaded();
    l.erase(std::remove(l.begin(), l.end(), form), l.end());
    auto& s = shownOrder();
    s.erase(std::remove(s.begin(), s.end(), form), s.end());
}

void formShown(Form* form) {
    auto& s = shownOrder();
    // Removing before appending keeps each form in the list once: with order A, B, showing A again
    // gives B, A.
    s.erase(std::remove(s.begin(), s.end(), form), s.end());
    s.push_back(form);
}

void flushDisplay() {
    // Flushing hands pending requests to the display server now rather than on the next loop pass;
    // with no display it does nothing.
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
}

// Searches newest first, preferring a visible modal form over any visible form, and gives null
// when none is visible. With shown order A (modal, visible) then B (visible), A is returned
// although B is newer.
GtkWindow* activeWindow() {
    auto& s = shownOrder();
    for (auto it = s.rbegin(); it != s.rend(); ++it)
        if ((*it)->Modal() && (*it)->Visible()) return GTK_WINDOW((*it)->window());
    for (auto it = s.rbegin(); it != s.rend(); ++it)
        if ((*it)->Visible()) return GTK_WINDOW((*it)->window());
    return nullptr;
}

// A plain colour keeps red in the low byte, green in the next and blue in the third: 0x00FF8000
// gives red 0, green 128/255 and blue 1.0. With the high bit set, the low byte picks a fixed
// replacement instead; alpha is always opaque.
void colorToRgba(long color, GdkRGBA* out) {
    unsigned long c = static_cast<unsigned long>(color);
    if (c & 0x80000000UL) {
        // Example: 0x8000000F leaves 0x0F, which matches no case and becomes 0xF0F0F0.
        switch (c & 0xFF) {
        case 0x05: c = 0xFFFFFF; break;  // window background
        case 0x08: case 0x12: case 0x07: c = 0x000000; break;  // texts
        default: c = 0xF0F0F0; break;  // button face and the rest
        }
    }
    out->red = static_cast<double>(c & 0xFF) / 255.0;
    out->green = static_cast<double>((c >> 8) & 0xFF) / 255.0;
    out->blue = static_cast<double>((c >> 16) & 0xFF) / 255.0;
    out->alpha = 1.0;
}

}  // namespace internal

namespace {

// GTK numbers the left, middle and right buttons 1, 2 and 3; any other button reports 0.
int mouseButton(guint button) {
    switch (button) {
    case 1: return vbLeftButton;
    case 2: return vbMiddleButton;
    case 3: return vbRightButton;
    default: return 0;
    }
}

// Only Shift, Control and Mod1 are read; every other modifier is ignored.
int shiftState(guint state) {
    int shift = 0;
    if (state & GDK_SHIFT_MASK) shift |= vbShiftMask;
    if (state & GDK_CONTROL_MASK) shift |= vbCtrlMask;
    if (state & GDK_MOD1_MASK) shift |= vbAltMask;
    return shift;
}

// Turns an ampersand marker into GTK's underscore mnemonic: "&File_A&&B" becomes "_File__A&B",
// since a lone & marks the next letter, && is a literal ampersand and a literal underscore is
// doubled. A trailing lone & leaves a trailing underscore.
std::string mnemonic(const std::string& caption) {
    std::string out;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        char c = caption[i];
        if (c == '&') {
            if (i + 1 < caption.size() && caption[i + 1] == '&') {
                out += '&';
                ++i;
            } else {
                out += '_';
            }
        } else if (c == '_') {
            out += "__";
        } else {
            out += c;
        }
    }
    return out;
}

// Fills the whole w by h area from the origin with the converted colour.
void fillColor(cairo_t* cr, long color, double w, double h) {
    GdkRGBA rgba;
    internal::colorToRgba(color, &rgba);
    gdk_cairo_set_source_rgba(cr, &rgba);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
}

// Strips spaces, tabs, carriage returns and line feeds from both ends: "  Name:\n" gives "Name:",
// and text of only such characters gives an empty string.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The Enter keys and space press a focused picture button, as they press a push button.
bool activationKey(guint keyval) {
    switch (keyval) {
    case GDK_KEY_Return: case GDK_KEY_KP_Enter: case GDK_KEY_ISO_Enter:
    case GDK_KEY_space: case GDK_KEY_KP_Space:
        return true;
    default:
        return false;
    }
}

// Dashed in black over white, so that it shows on any picture.
void paintFocusRing(cairo_t* cr, double w, double h) {
    // Below 4 pixels the rectangle inset by 1.5 on each side would vanish or turn inside out.
    if (w < 4 || h < 4) return;
    // A one-element dash array gives equal on and off lengths of 2.
    static const double dash[] = {2.0};
    cairo_save(cr);
    cairo_set_line_width(cr, 1.0);
    // Offsets of .5 put the 1-pixel line on pixel centres, so it covers whole pixels instead of
    // blurring over two.
    cairo_rectangle(cr, 1.5, 1.5, w - 3, h - 3);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_stroke_preserve(cr);
    // The dash is set after the solid white stroke, so the black dashes fall over a white line and
    // alternate with it.
    cairo_set_dash(cr, dash, 1, 0);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// An empty picture draws nothing. Drawing is clipped to w by h. Unstretched, the image sits at
// natural size from the top-left corner; stretched, its pixel size is scaled to the area, so a 100
// by 50 image in a 200 by 200 area is scaled by 2 across and 4 down.
void paintPicture(cairo_t* cr, const Picture& picture, double w, double h, bool stretch) {
    if (!picture) return;
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_clip(cr);
    // The size check keeps a zero-sized image from giving a division by zero.
    if (stretch && picture.widthPixels() > 0 && picture.heightPixels() > 0)
        cairo_scale(cr, w / picture.widthPixels(), h / picture.heightPixels());
    gdk_cairo_set_source_pixbuf(cr, picture.pixbuf(), 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
}

}  // namespace

// Picture

int Picture::widthPixels() const { return pixbuf_ ? gdk_pixbuf_get_width(pixbuf_.get()) : 0; }
// An empty picture reports a width and height of zero.
int Picture::heightPixels() const { return pixbuf_ ? gdk_pixbuf_get_height(pixbuf_.get()) : 0; }

// Takes over the caller's reference: copies of the Picture share the pixbuf, and the deleter drops
// the reference once, when the last copy goes. A null pixbuf gives an empty Picture.
Picture Picture::adopt(GdkPixbuf* pixbuf) {
    Picture p;
    if (pixbuf) p.pixbuf_ = std::shared_ptr<GdkPixbuf>(pixbuf, [](GdkPixbuf* b) { g_object_unref(b); });
    return p;
}

Picture LoadPicture(const std::string& path) {
    // An empty path gives an empty picture without raising.
    if (path.empty()) return {};
    std::string file = nativePath(path);
    struct stat st {};
    // Checking first tells a missing file or a directory, which raise errFileNotFound, apart from
    // a file that cannot be decoded, which raises errInvalidPicture.
    if (stat(file.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) raise(errFileNotFound);
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(file.c_str(), &error);
    if (!pixbuf) {
        // The GError is freed before raising; only the runtime error code is reported.
        if (error) g_error_free(error);
        raise(errInvalidPicture);
    }
    return Picture::adopt(pixbuf);
}

// Component

Component::Component(Form& form, std::string name, int index) : form_(form), name_(std::move(name)), index_(index) {
    // Registration lets the form reach every component; the destructor removes it again, so the
    // list holds no destroyed component.
    form_.addComponent(this);
}

Component::~Component() { form_.removeComponent(this); }

// Control

Control::Control(Container& parent, std::string name, int index, GtkWidget* widget)
    : Component(parent.form(), std::move(name), index), parent_(parent), widget_(widget) {
    // Sinking the floating reference keeps the widget alive after destroy takes it from its
    // container, until the destructor's unref.
    g_object_ref_sink(widget_);
    // Every control starts at the container's origin; Move gives it its place.
    gtk_fixed_put(GTK_FIXED(parent.fixed()), widget_, 0, 0);
    gtk_widget_show(widget_);
}

// Every form pointer and label link to this control is cleared before the widget goes, so no later
// cursor change, key or access pass reaches a destroyed control.
Control::~Control() {
    Form& form = ParentForm();
    if (form.pointerControl_ == this) form.pointerControl_ = nullptr;
    if (form.defaultControl_ == this) form.defaultControl_ = nullptr;
    if (form.cancelControl_ == this) form.cancelControl_ = nullptr;
    for (Component* c : form.components_)
        if (auto* label = dynamic_cast<Label*>(c); label && label->labelFor() == this) label->labelFor(nullptr);
    // Handlers whose data is this control are cut first, so signals raised while the widget is
    // destroyed cannot call into a half-destroyed object.
    g_signal_handlers_disconnect_matched(widget_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
    gtk_widget_destroy(widget_);
    g_object_unref(widget_);
}

// Left and top are always taken; a negative width or height keeps the current size. Positions and
// sizes are kept in twips and converted to pixels for GTK, then resized lets the control react.
void Control::Move(long left, long top, long width, long height) {
    left_ = left;
    top_ = top;
    if (width >= 0) width_ = width;
    if (height >= 0) height_ = height;
    gtk_fixed_move(GTK_FIXED(parent_.fixed()), widget_, toPixels(left_), toPixels(top_));
    gtk_widget_set_size_request(widget_, toPixels(width_), toPixels(height_));
    resized();
}

void Control::Visible(bool visible) {
    visible_ = visible;
    gtk_widget_set_visible(widget_, visible);
}

void Control::Enabled(bool enabled) {
    enabled_ = enabled;
    gtk_widget_set_sensitive(widget_, enabled);
}

void Control::ToolTipText(const std::string& text) {
    toolTip_ = text;
    // An empty text removes the tooltip. The tooltip is also the last source of the accessible
    // name, so the name is applied again.
    gtk_widget_set_tooltip_text(widget_, text.empty() ? nullptr : internal::shownText(text).c_str());
    applyName();
}

void Control::AccessibleName(const std::string& name) {
    accessibleName_ = name;
    applyName();
}

void Control::fallbackName(const std::string& name) {
    fallbackName_ = name;
    applyName();
}

// The name is chosen in order: the explicit accessible name, then the fallback from a bound label,
// then the tooltip. If all are empty, any name set earlier stays. An editable combo also names its
// inner entry, the widget that takes the focus.
void Control::applyName() {
    const std::string& name = !accessibleName_.empty() ? accessibleName_ : !fallbackName_.empty() ? fallbackName_ : toolTip_;
    if (name.empty()) return;
    const std::string shown = internal::shownText(name);
    atk_object_set_name(gtk_widget_get_accessible(widget_), shown.c_str());
    if (GTK_IS_COMBO_BOX(widget_) && gtk_combo_box_get_has_entry(GTK_COMBO_BOX(widget_)))
        atk_object_set_name(gtk_widget_get_accessible(gtk_bin_get_child(GTK_BIN(widget_))), shown.c_str());
}

// The form holds one default and one cancel control, so making a control the default takes the
// role from the previous holder.
bool Control::Default() const { return ParentForm().defaultControl_ == this; }

// Clearing resets the form only when this control holds the role; clearing it on another control
// leaves the current default.
void Control::Default(bool isDefault) {
    if (isDefault) ParentForm().defaultControl_ = this;
    else if (Default()) ParentForm().defaultControl_ = nullptr;
}

bool Control::Cancel() const { return ParentForm().cancelControl_ == this; }

void Control::Cancel(bool isCancel) {
    if (isCancel) ParentForm().cancelControl_ = this;
    else if (Cancel()) ParentForm().cancelControl_ = nullptr;
}

// A predicate from the control array decides first; otherwise a control takes input when it has a
// Click or MouseDown handler.
bool Control::handlesInput() const {
    if (arrayHandlesInput) return arrayHandlesInput();
    return Click || MouseDown;
}

void Control::MousePointer(int pointer) {
    mousePointer_ = pointer;
    cursorChanged();
}

void Control::cursorChanged() {
    // The cursor is applied again only while the pointer is over this control; otherwise the next
    // enter event picks up the new pointer.
    if (ParentForm().pointerControl_ == this) ParentForm().pointerOver(this);
}

void Control::SetFocus() {
    // Like the classic runtime: focus cannot go to a hidden or disabled control.
    for (GtkWidget* w = widget_; w && w != ParentForm().fixed(); w = gtk_widget_get_parent(w))
        if (!gtk_widget_get_visible(w) || !gtk_widget_get_sensitive(w)) raise(errInvalidProcedureCall);
    if (!ParentForm().Visible()) raise(errInvalidProcedureCall);
    GtkWidget* target = widget_;
    // An editable combo is focused through its inner entry.
    if (GTK_IS_COMBO_BOX(widget_) && gtk_combo_box_get_has_entry(GTK_COMBO_BOX(widget_)))
        target = gtk_bin_get_child(GTK_BIN(widget_));
    // Widgets that take no focus by default, such as the event box of a picture button, are made
    // focusable first.
    gtk_widget_set_can_focus(target, TRUE);
    // From code the caret stays where the GotFocus handler puts it.
    if (GTK_IS_ENTRY(target)) gtk_entry_grab_focus_without_selecting(GTK_ENTRY(target));
    else gtk_widget_grab_focus(target);
}

void Control::deliverMouseDown(int button, int shift, float x, float y) {
    // A press on a disabled or hidden control is ignored; pressed_ is set only for the left
    // button, so only it can make a click.
    if (!enabled_ || !visible_) return;
    pressed_ = button == vbLeftButton;
    fire([&] {
        if (MouseDown) MouseDown(button, shift, x, y);
    });
}

// A click needs a left press on this control and a left release inside it: press, drag off and
// release outside gives MouseUp but no Click. Every release clears pressed_.
void Control::deliverMouseUp(int button, int shift, float x, float y, bool inside) {
    if (!enabled_) return;
    bool click = pressed_ && button == vbLeftButton && inside;
    pressed_ = false;
    fire([&] {
        if (MouseUp) MouseUp(button, shift, x, y);
    });
    // Click follows MouseUp, as it does for a real button.
    if (click) fire(Click);
}

void Control::listenToMouse(GtkWidget* w) {
    // An event box receives button and crossing events only when it asks for them.
    gtk_widget_add_events(w, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_ENTER_NOTIFY_MASK |
                                 GDK_LEAVE_NOTIFY_MASK);
    g_signal_connect(w, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, Control* self) -> gboolean {
                         // The double- and triple-press events are swallowed; the single press
                         // before each was already delivered. Returning TRUE keeps the press from
                         // reaching the parent.
                         if (e->type != GDK_BUTTON_PRESS) return TRUE;
                         self->deliverMouseDown(mouseButton(e->button), shiftState(e->state),
                                                static_cast<float>(e->x * kTwipsPerPixel),
                                                static_cast<float>(e->y * kTwipsPerPixel));
                         return TRUE;
                     }),
                     this);
    g_signal_connect(w, "button-release-event",
                     G_CALLBACK(+[](GtkWidget* widget, GdkEventButton* e, Control* self) -> gboolean {
                         GtkAllocation a;
                         gtk_widget_get_allocation(widget, &a);
                         // Coordinates are relative to the widget, so the release is inside when
                         // it falls within the allocation's width and height.
                         bool inside = e->x >= 0 && e->y >= 0 && e->x < a.width && e->y < a.height;
                         self->deliverMouseUp(mouseButton(e->button), shiftState(e->state),
                                              static_cast<float>(e->x * kTwipsPerPixel),
                                              static_cast<float>(e->y * kTwipsPerPixel), inside);
                         return TRUE;
                     }),
                     this);
    g_signal_connect(w, "enter-notify-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, Control* self) -> gboolean {
                         self->ParentForm().pointerOver(self);
                         // Returning FALSE lets other handlers see the crossing; leaving clears
                         // the control so the form's own cursor comes back.
                         return FALSE;
                     }),
                     this);
    g_signal_connect(w, "leave-notify-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, Control* self) -> gboolean {
                         self->ParentForm().pointerOver(nullptr);
                         return FALSE;
                     }),
                     this);
}

// Form

namespace {
// Every message goes to the default procedure; the native window serves only as a handle.
LRESULT formWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}
}  // namespace

// alive_ is shared with modal loops and unload, so they can see that the form was deleted while a
// handler ran. The window keeps a fixed size, and the box stacks an optional menu bar above the
// fixed container packed at its end.
Form::Form(std::string name) : name_(std::move(name)), alive_(std::make_shared<bool>(true)) {
    internal::ensureGtk();
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_object_ref_sink(window_);
    gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
    box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    fixed_ = gtk_fixed_new();
    gtk_box_pack_end(GTK_BOX(box_), fixed_, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window_), box_);
    gtk_widget_show(fixed_);
    gtk_widget_show(box_);
    // The fixed container takes the form's client size in pixels, and the window grows around it.
    gtk_widget_set_size_request(fixed_, toPixels(width_), toPixels(height_));
    caption_ = name_;
    gtk_window_set_title(GTK_WINDOW(window_), internal::shownText(caption_).c_str());
    g_signal_connect(fixed_, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, Form* self) -> gboolean {
                         self->drawBackground(cr);
                         return FALSE;
                     }),
                     this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, Form* self) -> gboolean {
                         // Closing goes through unload as from the control menu; returning TRUE
                         // keeps GTK from destroying the window itself, so a handler can still
                         // cancel.
                         self->unload(vbFormControlMenu);
                         return TRUE;
                     }),
                     this);
    // The cursor can be applied only once the GdkWindow exists, so it is applied again on realize.
    g_signal_connect(window_, "realize", G_CALLBACK(+[](GtkWidget*, Form* self) { self->refreshCursor(); }), this);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, Form* self) -> gboolean {
                         return self->answerKey(e->keyval) ? TRUE : FALSE;
                     }),
                     this);
    // A picture button draws its ring only once the keyboard is in use.
    g_signal_connect(window_, "notify::focus-visible", G_CALLBACK(+[](GObject* window, GParamSpec*, Form*) {
                         if (GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window))) gtk_widget_queue_draw(focus);
                     }),
                     this);
}

// Escape clicks the cancel control; Enter the default one, unless the focus is on a control that
// takes Enter itself (a picture button presses itself, a text box has its KeyPress).
bool Form::answerKey(unsigned keyval) {
    // Returns true when a click was given, which stops GTK's own handling of the key.
    Control* target = nullptr;
    if (keyval == GDK_KEY_Escape) {
        target = cancelControl_;
    } else if (keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter || keyval == GDK_KEY_ISO_Enter) {
        // A focused picture button (the only event box that takes the focus) or text box takes
        // Enter itself.
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window_));
        // Enter on the default control itself still clicks it.
        if (focus && (!defaultControl_ || focus != defaultControl_->widget_) &&
            (GTK_IS_EVENT_BOX(focus) || GTK_IS_ENTRY(focus)))
            return false;
        target = defaultControl_;
    }
    // The target must be visible and enabled by its own flags and actually shown, since
    // gtk_widget_is_visible also checks every ancestor.
    if (!target || !target->Visible() || !target->Enabled() || !gtk_widget_is_visible(target->widget_)) return false;
    fire(target->Click);
    return true;
}

// Every control takes its role and name; a list or text box is also named by the label placed
// before it in its container: on its left on the same row, or just above it.
void Form::prepareAccess() {
    // The first pass sets every control's role and name; the second binds a label to each text box
    // and combo box.
    for (Component* c : components_)
        if (auto* control = dynamic_cast<Control*>(c)) control->prepareAccess();
    for (Component* c : components_) {
        auto* box = dynamic_cast<Control*>(c);
        if (!box || (!dynamic_cast<TextBox*>(box) && !dynamic_cast<ComboBox*>(box))) continue;
        // A slack of 4 pixels lets a label overlap the box's edge a little and still count as
        // before it.
        const long slack = toTwips(4);
        Label* best = nullptr;
        long bestGap = 0, bestSkew = 0;
        for (Component* other : components_) {
            auto* label = dynamic_cast<Label*>(other);
            // A candidate shares the box's container, has a caption that is not blank and is bound
            // to no other box, so a label goes to the first box in component order that picks it.
            if (!label || &label->Parent() != &box->Parent() || trimmed(label->Caption()).empty()) continue;
            if (label->labelFor() && label->labelFor() != box) continue;
            // Rows meet when the vertical spans overlap; columns meet when the horizontal spans
            // overlap.
            const bool rowsMeet = label->Top() < box->Top() + box->Height() && box->Top() < label->Top() + label->Height();
            const bool columnsMeet = label->Left() < box->Left() + box->Width() && box->Left() < label->Left() + label->Width();
            long gap = -1;
            // The left-of case is tried first; an overlap within the slack counts as a gap of 0.
            if (rowsMeet && label->Left() + label->Width() <= box->Left() + slack)
                gap = std::max(0L, box->Left() - label->Left() - label->Width());
            else if (columnsMeet && label->Top() + label->Height() <= box->Top() + slack)
                gap = std::max(0L, box->Top() - label->Top() - label->Height());
            // A label may stand up to 160 pixels to the left or 48 pixels above; anything farther
            // is skipped.
            if (gap < 0 || gap > toTwips(rowsMeet ? 160 : 48)) continue;
            // Of two as near, the one aligned with the box.
            const long skew = rowsMeet ? std::labs(label->Top() - box->Top()) : std::labs(label->Left() - box->Left());
            // The smallest gap wins; ties go to the smaller skew, and on a full tie the label met
            // first is kept.
            if (!best || gap < bestGap || (gap == bestGap && skew < bestSkew)) {
                best = label;
                bestGap = gap;
                bestSkew = skew;
            }
        }
        if (best) best->labelFor(box);
    }
}

Form::~Form() {
    *alive_ = false;
    if (loaded_) internal::formUnloaded(this);
    if (hwnd_) DestroyWindow(hwnd_);
    // Handlers are cut before destroy, so signals raised during it cannot reach this form.
    g_signal_handlers_disconnect_matched(window_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
    g_signal_handlers_disconnect_matched(fixed_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
    gtk_widget_destroy(window_);
    g_object_unref(window_);
}

void Form::Load() {
    // The flag is set before Form_Load, so Show or Load from inside the handler does not run it
    // again.
    if (loaded_) return;
    loaded_ = true;
    internal::formLoaded(this);
    fire([this] { Form_Load(); });
}

void Form::Show(int modal) {
    Load();
    // Form_Load may have unloaded the form, and then nothing is shown.
    if (!loaded_) return;
    if (!visible_) {
        // The form is centred only when startUpPosition_ is 2 and Move has not placed it.
        if (startUpPosition_ == 2 && !positioned_) gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
        if (modal) {
            // The owner is looked up before this form is recorded as shown, so it is usually the
            // window that was active until now.
            GtkWindow* owner = internal::activeWindow();
            if (owner && owner != GTK_WINDOW(window_)) gtk_window_set_transient_for(GTK_WINDOW(window_), owner);
        }
        visible_ = true;
        internal::formShown(this);
        // Access is prepared on every showing, after the program has made its controls and set
        // their handlers.
        prepareAccess();
        gtk_widget_show(window_);
        // As a dialog box does, the form opens with the focus on its default control.
        if (defaultControl_ && defaultControl_->Visible() && defaultControl_->Enabled() &&
            gtk_widget_get_can_focus(defaultControl_->widget_))
            gtk_widget_grab_focus(defaultControl_->widget_);
        if (hwnd_) ShowWindow(hwnd_, SW_SHOW);
        fire([this] { Form_Activate(); });
    }
    // An already visible form can still enter the modal wait. The loop runs until the form hides,
    // unloads or is deleted; modalDepth_ counts nested modal Show calls, and the modal flag is
    // lifted only when the last one returns.
    if (!modal || !loaded_ || !visible_) return;
    auto alive = alive_;
    ++modalDepth_;
    gtk_window_set_modal(GTK_WINDOW(window_), TRUE);
    while (*alive && loaded_ && visible_) windows::pumpOnce(true);
    // The form was deleted while the loop ran, so no member may be touched.
    if (!*alive) return;
    --modalDepth_;
    if (modalDepth_ == 0) gtk_window_set_modal(GTK_WINDOW(window_), FALSE);
}

// The window leaves the screen now: the program may go on into a call that blocks (a download)
// without coming back to the loop, and the request must not wait in the toolkit's buffer.
void Form::Hide() {
    if (!visible_) return;
    // The flag lets a second Hide return at once.
    visible_ = false;
    gtk_widget_hide(window_);
    if (hwnd_) ShowWindow(hwnd_, SW_HIDE);
    internal::flushDisplay();
}

// The query handler can cancel with a nonzero value, and so can Form_Unload; unloading_ keeps a
// second unload from starting while Form_Unload runs. Only after both agree is the form hidden,
// each component told, the form marked unloaded and the native window destroyed.
void Form::unload(int mode) {
    if (!loaded_ || unloading_) return;
    int cancel = 0;
    auto alive = alive_;
    fire([&] { Form_QueryUnload(cancel, mode); });
    // The query may have answered by unloading the form itself.
    if (!*alive || cancel || !loaded_) return;
    unloading_ = true;
    fire([&] { Form_Unload(cancel); });
    if (!*alive) return;
    unloading_ = false;
    if (cancel) return;
    Hide();
    // The list is copied because a component may leave it while it is told.
    for (Component* c : std::vector<Component*>(components_)) c->formUnloading();
    loaded_ = false;
    internal::formUnloaded(this);
    if (hwnd_) {
        DestroyWindow(hwnd_);
        hwnd_ = nullptr;
    }
    if (release_) {
        // The callback is moved out and cleared before it runs, so a re-entrant unload cannot call
        // it twice.
        auto release = std::move(release_);
        release_ = nullptr;
        release();
        // The instance may be unloading itself from one of its own handlers; it goes once they end.
        GSource* idle = g_idle_source_new();
        // The callback returns G_SOURCE_REMOVE, so the form is deleted once, on the next idle
        // pass.
        g_source_set_callback(idle, +[](gpointer form) -> gboolean {
            delete static_cast<Form*>(form);
            return G_SOURCE_REMOVE;
        }, this, nullptr);
        g_source_attach(idle, windows::threadContext());
        // The attached context now holds the source, so this reference can go.
        g_source_unref(idle);
    }
}

// The native window gets the caption as given; GTK gets it through shownText.
void Form::Caption(const std::string& caption) {
    caption_ = caption;
    gtk_window_set_title(GTK_WINDOW(window_), internal::shownText(caption).c_str());
    if (hwnd_) SetWindowTextA(hwnd_, caption.c_str());
}

void Form::Picture(const forms::Picture& picture) {
    picture_ = picture;
    gtk_widget_queue_draw(fixed_);
}

void Form::BackColor(long color) {
    backColor_ = color;
    gtk_widget_queue_draw(fixed_);
}

// The background colour is filled first, then the picture is drawn unstretched from the top-left
// corner.
void Form::drawBackground(void* context) {
    auto* cr = static_cast<cairo_t*>(context);
    GtkAllocation a;
    gtk_widget_get_allocation(fixed_, &a);
    fillColor(cr, backColor_, a.width, a.height);
    paintPicture(cr, picture_, a.width, a.height, false);
}

void Form::MousePointer(int pointer) {
    mousePointer_ = pointer;
    refreshCursor();
}

void Form::pointerOver(Control* control) {
    pointerControl_ = control;
    refreshCursor();
}

void Form::refreshCursor() {
    // A form's own pointer other than the default covers its controls too (an hourglass must
    // show wherever the user points).
    if (mousePointer_ != vbDefault || !pointerControl_) applyCursor(mousePointer_, mouseIcon_);
    else applyCursor(pointerControl_->mousePointer_, pointerControl_->mouseIcon_);
}

// Arrow and hourglass map to named cursors; custom uses the icon with its hotspot at 0,0, or a
// pointing hand without one. Any other value, default included, sets a null cursor, which takes
// the parent window's. Before realize there is no GdkWindow and nothing happens.
void Form::applyCursor(int pointer, const forms::Picture& icon) {
    GdkWindow* w = gtk_widget_get_window(window_);
    if (!w) return;
    GdkDisplay* display = gdk_window_get_display(w);
    GdkCursor* cursor = nullptr;
    switch (pointer) {
    case vbArrow: cursor = gdk_cursor_new_from_name(display, "default"); break;
    case vbHourglass: cursor = gdk_cursor_new_from_name(display, "wait"); break;
    case vbCustom:
        cursor = icon ? gdk_cursor_new_from_pixbuf(display, icon.pixbuf(), 0, 0)
                      : gdk_cursor_new_from_name(display, "pointer");
        break;
    default: break;
    }
    gdk_window_set_cursor(w, cursor);
    // The window keeps its own reference to the cursor, so this one is dropped.
    if (cursor) g_object_unref(cursor);
}

void Form::Move(long left, long top, long width, long height) {
    left_ = left;
    top_ = top;
    if (width >= 0) width_ = width;
    if (height >= 0) height_ = height;
    // positioned_ stops a later Show from centring the form.
    positioned_ = true;
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_NONE);
    gtk_window_move(GTK_WINDOW(window_), toPixels(left_), toPixels(top_));
    // Only the fixed container is sized; the window follows its request.
    gtk_widget_set_size_request(fixed_, toPixels(width_), toPixels(height_));
}

// Creates a hidden popup native window on first call; the static initialiser registers its class
// only once. Show and Hide keep it in step with the form afterwards.
HWND Form::hWnd() {
    if (!hwnd_) {
        static ATOM atom = [] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = formWindowProc;
            wc.lpszClassName = "FormsRuntimeForm";
            return RegisterClassA(&wc);
        }();
        (void)atom;
        hwnd_ = CreateWindowExA(0, "FormsRuntimeForm", caption_.c_str(), WS_POPUP, toPixels(left_), toPixels(top_),
                                toPixels(width_), toPixels(height_), nullptr, nullptr, nullptr, nullptr);
        // The window layer shows a child window only while its parent is shown.
        if (visible_) ShowWindow(hwnd_, SW_SHOW);
    }
    return hwnd_;
}

void Form::addComponent(Component* component) { components_.push_back(component); }

void Form::removeComponent(Component* component) {
    components_.erase(std::remove(components_.begin(), components_.end(), component), components_.end());
}

GtkWidget* Form::menuBar() {
    // The bar is made on the first menu and packed at the start of the box, above the fixed
    // container.
    if (!menuBar_) {
        menuBar_ = gtk_menu_bar_new();
        gtk_box_pack_start(GTK_BOX(box_), menuBar_, FALSE, FALSE, 0);
        gtk_widget_show(menuBar_);
    }
    return menuBar_;
}

// Image and PictureBox

Image::Image(Container& parent, std::string name, int index)
    : Control(parent, std::move(name), index, gtk_event_box_new()) {
    // Without its own window the box draws onto its parent, so the form's background shows around
    // the picture.
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(widget()), FALSE);
    g_signal_connect(widget(), "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, Image* self) -> gboolean {
                         self->draw(cr);
                         return FALSE;
                     }),
                     this);
    listenToMouse(widget());
    g_signal_connect(widget(), "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, Image* self) -> gboolean {
                         return self->key(e->keyval, true) ? TRUE : FALSE;
                     }),
                     this);
    g_signal_connect(widget(), "key-release-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, Image* self) -> gboolean {
                         return self->key(e->keyval, false) ? TRUE : FALSE;
                     }),
                     this);
    // A key held as the focus leaves lets go outside, as a mouse button released elsewhere.
    g_signal_connect(widget(), "focus-out-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, Image* self) -> gboolean {
                         // A key held when focus leaves counts as released outside, so no Click
                         // follows.
                         if (self->heldKey_) {
                             self->heldKey_ = 0;
                             self->deliverMouseUp(vbLeftButton, 0, self->Width() / 2.0f, self->Height() / 2.0f, false);
                         }
                         return FALSE;
                     }),
                     this);
}

void Image::prepareAccess() {
    // The image acts as a push button, and takes the focus, only when it handles input; otherwise
    // it gets the image role only when it has a name or tooltip.
    button_ = handlesInput();
    gtk_widget_set_can_focus(widget(), button_);
    AtkObject* accessible = gtk_widget_get_accessible(widget());
    if (button_) atk_object_set_role(accessible, ATK_ROLE_PUSH_BUTTON);
    else if (!AccessibleName().empty() || !ToolTipText().empty()) atk_object_set_role(accessible, ATK_ROLE_IMAGE);
    applyName();
}

bool Image::key(unsigned keyval, bool press) {
    // Returns true when the key is used. Example: space down gives MouseDown; Enter down while
    // space is held is swallowed; Enter up returns true as a key is held; space up gives MouseUp
    // inside, then Click.
    if (!button_ || !activationKey(keyval)) return false;
    const float x = Width() / 2.0f, y = Height() / 2.0f;
    if (press) {
        // The key's own repeat presses once.
        if (heldKey_) return true;
        heldKey_ = keyval;
        deliverMouseDown(vbLeftButton, 0, x, y);
    } else {
        if (heldKey_ != keyval) return heldKey_ != 0;
        heldKey_ = 0;
        deliverMouseUp(vbLeftButton, 0, x, y, true);
    }
    return true;
}

void Image::Picture(const forms::Picture& picture) {
    picture_ = picture;
    // An unstretched image takes the picture's size in twips; a stretched one keeps its size and
    // scales the picture.
    if (!stretch_ && picture_)
        Move(Left(), Top(), toTwips(picture_.widthPixels()), toTwips(picture_.heightPixels()));
    gtk_widget_queue_draw(widget());
}

void Image::Stretch(bool stretch) {
    stretch_ = stretch;
    gtk_widget_queue_draw(widget());
}

void Image::draw(void* context) {
    GtkAllocation a;
    gtk_widget_get_allocation(widget(), &a);
    paintPicture(static_cast<cairo_t*>(context), picture_, a.width, a.height, stretch_);
    // The ring is drawn only when focus is shown, that is once the keyboard is in use.
    if (gtk_widget_has_visible_focus(widget())) paintFocusRing(static_cast<cairo_t*>(context), a.width, a.height);
}

PictureBox::PictureBox(Container& parent, std::string name, int index)
    : Control(parent, std::move(name), index, gtk_event_box_new()) {
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(widget()), FALSE);
    g_signal_connect(widget(), "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, PictureBox* self) -> gboolean {
                         self->draw(cr);
                         return FALSE;
                     }),
                     this);
    listenToMouse(widget());
}

void PictureBox::Picture(const forms::Picture& picture) {
    picture_ = picture;
    // With AutoSize the box takes the picture's size in twips.
    if (autoSize_ && picture_)
        Move(Left(), Top(), toTwips(picture_.widthPixels()), toTwips(picture_.heightPixels()));
    gtk_widget_queue_draw(widget());
}

void PictureBox::AutoSize(bool autoSize) {
    autoSize_ = autoSize;
    // Applying the current picture again resizes the box at once when AutoSize is turned on.
    Picture(picture_);
}

void PictureBox::draw(void* context) {
    GtkAllocation a;
    gtk_widget_get_allocation(widget(), &a);
    // A picture box never stretches its picture.
    paintPicture(static_cast<cairo_t*>(context), picture_, a.width, a.height, false);
}

// Label

Label::Label(Container& parent, std::string name, int index)
    : Control(parent, std::move(name), index, gtk_event_box_new()), label_(gtk_label_new("")) {
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(widget()), FALSE);
    // Text wraps at words, or inside a word too long for a line, and starts at the top of the
    // label.
    gtk_label_set_line_wrap(GTK_LABEL(label_), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(label_), PANGO_WRAP_WORD_CHAR);
    gtk_widget_set_valign(label_, GTK_ALIGN_START);
    gtk_container_add(GTK_CONTAINER(widget()), label_);
    gtk_widget_show(label_);
    listenToMouse(widget());
    // Styling once in the constructor applies the default alignment, colour and font.
    restyle();
}

void Label::Caption(const std::string& caption) {
    caption_ = caption;
    gtk_label_set_text(GTK_LABEL(label_), internal::shownText(caption).c_str());
    // A bound box's fallback name follows the caption, trimmed.
    if (labelFor_) labelFor_->fallbackName(trimmed(caption_));
}

// The mnemonic widget gives the label-for and labelled-by relations that screen readers follow.
void Label::labelFor(Control* control) {
    labelFor_ = control;
    GtkWidget* target = control ? control->widget() : nullptr;
    // An editable combo's inner entry takes the relation, since it is the widget that takes the
    // focus.
    if (target && GTK_IS_COMBO_BOX(target) && gtk_combo_box_get_has_entry(GTK_COMBO_BOX(target)))
        target = gtk_bin_get_child(GTK_BIN(target));
    gtk_label_set_mnemonic_widget(GTK_LABEL(label_), target);
    if (control) control->fallbackName(trimmed(caption_));
}

void Label::Alignment(int alignment) {
    alignment_ = alignment;
    restyle();
}

void Label::ForeColor(long color) {
    foreColor_ = color;
    restyle();
}

void Label::FontSize(double points) {
    fontSize_ = points;
    restyle();
}

void Label::FontBold(bool bold) {
    fontBold_ = bold;
    restyle();
}

void Label::restyle() {
    // xalign places the text block in the label's width; justify aligns wrapped lines against each
    // other.
    float x = alignment_ == vbRightJustify ? 1.0f : alignment_ == vbCenter ? 0.5f : 0.0f;
    gtk_label_set_xalign(GTK_LABEL(label_), x);
    gtk_label_set_justify(GTK_LABEL(label_), alignment_ == vbRightJustify ? GTK_JUSTIFY_RIGHT
                                             : alignment_ == vbCenter     ? GTK_JUSTIFY_CENTER
                                                                          : GTK_JUSTIFY_LEFT);
    GdkRGBA rgba;
    internal::colorToRgba(foreColor_, &rgba);
    PangoAttrList* attrs = pango_attr_list_new();
    // The 0–1 colour parts are scaled to Pango's 16-bit range.
    pango_attr_list_insert(attrs, pango_attr_foreground_new(static_cast<guint16>(rgba.red * 65535),
                                                            static_cast<guint16>(rgba.green * 65535),
                                                            static_cast<guint16>(rgba.blue * 65535)));
    // The size in points is scaled by PANGO_SCALE into Pango units.
    pango_attr_list_insert(attrs, pango_attr_size_new(static_cast<int>(fontSize_ * PANGO_SCALE)));
    pango_attr_list_insert(attrs, pango_attr_weight_new(fontBold_ ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL));
    gtk_label_set_attributes(GTK_LABEL(label_), attrs);
    pango_attr_list_unref(attrs);
    // A label of a given width wraps within it: its text's natural width would otherwise widen the
    // label, and the form around it, past that width.
    const int width = toPixels(Width());
    // Example: a width of 200 pixels with 8-pixel characters allows 25 characters; -1 leaves the
    // width unlimited when the label has no width.
    int chars = -1;
    if (width > 0) {
        PangoContext* context = gtk_widget_get_pango_context(label_);
        PangoFontMetrics* metrics = pango_context_get_metrics(context, pango_context_get_font_description(context), nullptr);
        // The larger of the character and digit widths, at least 1 pixel, keeps the division from
        // dividing by zero.
        const int charWidth = std::max(1, PANGO_PIXELS(std::max(pango_font_metrics_get_approximate_char_width(metrics),
                                                                pango_font_metrics_get_approximate_digit_width(metrics))));
        pango_font_metrics_unref(metrics);
        chars = std::max(1, width / charWidth);
    }
    gtk_label_set_max_width_chars(GTK_LABEL(label_), chars);
    // The width request fixes the label's width; -1 keeps its natural height.
    gtk_widget_set_size_request(label_, width > 0 ? width : -1, -1);
}

// Frame

Frame::Frame(Container& parent, std::string name, int index)
    : Control(parent, std::move(name), index, gtk_event_box_new()) {
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(widget()), FALSE);
    // The inner fixed container is where the frame's own controls are placed.
    fixed_ = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(widget()), fixed_);
    gtk_widget_show(fixed_);
    g_signal_connect(widget(), "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, Frame* self) -> gboolean {
                         self->draw(cr);
                         return FALSE;
                     }),
                     this);
    listenToMouse(widget());
    // The frame accepts URI lists and plain text; GTK_DEST_DEFAULT_ALL leaves highlighting and the
    // data request to GTK.
    static const GtkTargetEntry targets[] = {
        {const_cast<gchar*>("text/uri-list"), 0, 0},
        {const_cast<gchar*>("text/plain"), 0, 1},
        {const_cast<gchar*>("STRING"), 0, 2},
    };
    gtk_drag_dest_set(widget(), GTK_DEST_DEFAULT_ALL, targets, 3,
                      static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
    g_signal_connect(widget(), "drag-data-received",
                     G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData* data, guint,
                                    guint, Frame* self) {
                         // The bytes are passed on as text, so a URI list arrives as its lines;
                         // the drop point is converted from pixels to twips.
                         const guchar* bytes = gtk_selection_data_get_data(data);
                         int length = gtk_selection_data_get_length(data);
                         std::string text = bytes && length > 0
                                                ? std::string(reinterpret_cast<const char*>(bytes), length)
                                                : std::string();
                         self->deliverDrop(text, static_cast<float>(toTwips(x)), static_cast<float>(toTwips(y)));
                     }),
                     this);
}

void Frame::deliverDrop(const std::string& data, float x, float y) {
    // A disabled frame ignores drops.
    if (!Enabled()) return;
    fire([&] {
        if (DragDrop) DragDrop(data, x, y);
    });
}

void Frame::Caption(const std::string& caption) {
    caption_ = caption;
    gtk_widget_queue_draw(widget());
}

void Frame::BorderStyle(int style) {
    borderStyle_ = style;
    gtk_widget_queue_draw(widget());
}

void Frame::BackColor(long color) {
    backColor_ = color;
    gtk_widget_queue_draw(widget());
}

void Frame::draw(void* context) {
    auto* cr = static_cast<cairo_t*>(context);
    GtkAllocation a;
    gtk_widget_get_allocation(widget(), &a);
    if (backColor_ != -1) fillColor(cr, backColor_, a.width, a.height);
    if (borderStyle_ == 0) return;
    double top = 0.5;
    PangoLayout* layout = nullptr;
    if (!caption_.empty()) {
        layout = gtk_widget_create_pango_layout(widget(), internal::shownText(caption_).c_str());
        int tw = 0, th = 0;
        pango_layout_get_pixel_size(layout, &tw, &th);
        top = th / 2 + 0.5;
    }
    cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, 0.5, top, a.width - 1.0, a.height - top - 0.5);
    cairo_stroke(cr);
    if (layout) {
        int tw = 0, th = 0;
        pango_layout_get_pixel_size(layout, &tw, &th);
        GdkRGBA face;
        internal::colorToRgba(backColor_ == -1 ? 0x8000000FL : backColor_, &face);
        gdk_cairo_set_source_rgba(cr, &face);
        cairo_rectangle(cr, 6, 0, tw + 4, th);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_move_to(cr, 8, 0);
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
    }
}

// TextBox

namespace {

void appendUtf8(std::string& out, gunichar c) {
    // Eight bytes hold any character g_unichar_to_utf8 writes.
    char buffer[8];
    int n = g_unichar_to_utf8(c, buffer);
    out.append(buffer, static_cast<std::size_t>(n));
}

// Unchanged text is left to the default handler. Otherwise the filtered text is inserted with this
// handler blocked, so it is not filtered twice, and the original emission is stopped; position
// moves past the new text, so the caret follows it.
void onInsertText(GtkEditable* editable, const gchar* text, gint length, gint* position, TextBox* self) {
    std::string original = length < 0 ? std::string(text) : std::string(text, static_cast<std::size_t>(length));
    std::string filtered = self->filterInsertion(original);
    if (filtered == original) return;
    g_signal_handlers_block_by_func(editable, reinterpret_cast<gpointer>(onInsertText), self);
    if (!filtered.empty()) gtk_editable_insert_text(editable, filtered.c_str(), static_cast<gint>(filtered.size()), position);
    g_signal_handlers_unblock_by_func(editable, reinterpret_cast<gpointer>(onInsertText), self);
    g_signal_stop_emission_by_name(editable, "insert-text");
}

}  // namespace

TextBox::TextBox(Container& parent, std::string name, int index)
    : Control(parent, std::move(name), index, gtk_entry_new()) {
    GtkWidget* entry = widget();
    // The box takes the width it is given, however narrow, rather than room for its default text.
    gtk_entry_set_width_chars(GTK_ENTRY(entry), 1);
    g_signal_connect(entry, "insert-text", G_CALLBACK(onInsertText), this);
    // Only Backspace, Enter and Escape reach KeyPress here; other characters come through
    // insert-text. TRUE swallows the key when the handler set its code to 0.
    g_signal_connect(entry, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, TextBox* self) -> gboolean {
                         int code = 0;
                         switch (e->keyval) {
                         case GDK_KEY_BackSpace: code = vbKeyBack; break;
                         case GDK_KEY_Return: case GDK_KEY_KP_Enter: code = vbKeyReturn; break;
                         case GDK_KEY_Escape: code = vbKeyEscape; break;
                         default: return FALSE;
                         }
                         return self->deliverControlKey(code) ? TRUE : FALSE;
                     }),
                     this);
    // Change fires on every edit, including text set from code.
    g_signal_connect(entry, "changed", G_CALLBACK(+[](GtkEditable*, TextBox* self) { fire(self->Change); }), this);
    g_signal_connect(entry, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, TextBox* self) -> gboolean {
                         fire(self->GotFocus);
                         return FALSE;
                     }),
                     this);
    g_signal_connect(entry, "focus-out-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, TextBox* self) -> gboolean {
                         fire(self->LostFocus);
                         return FALSE;
                     }),
                     this);
    g_signal_connect(entry, "enter-notify-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, TextBox* self) -> gboolean {
                         self->ParentForm().pointerOver(self);
                         return FALSE;
                     }),
                     this);
}

std::string TextBox::filterInsertion(const std::string& text) {
    // Text set from code, or with no KeyPress handler, passes unchanged. Otherwise each character
    // goes to KeyPress as its code point; a code the handler changes is inserted in its place, and
    // 0 or a negative code drops it. Bytes that are not valid UTF-8 go one at a time as values
    // 0–255.
    if (settingText_ || !KeyPress) return text;
    std::string out;
    const char* p = text.c_str();
    const char* end = p + text.size();
    while (p < end) {
        gunichar c = g_utf8_get_char_validated(p, end - p);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            c = static_cast<unsigned char>(*p);
            ++p;
        } else {
            p = g_utf8_next_char(p);
        }
        int keyAscii = static_cast<int>(c);
        fire([&] { KeyPress(keyAscii); });
        if (keyAscii > 0) appendUtf8(out, static_cast<gunichar>(keyAscii));
    }
    return out;
}

bool TextBox::deliverControlKey(int keyAscii) {
    if (!Enabled() || !KeyPress) return false;
    int code = keyAscii;
    fire([&] { KeyPress(code); });
    // A handler cancels the key by setting the code to 0.
    return code == 0;
}

std::string TextBox::Text() const { return internal::entryText(GTK_ENTRY(widget())); }

void TextBox::Text(const std::string& text) {
    // settingText_ keeps the KeyPress filter away from text set from code.
    settingText_ = true;
    internal::setEntryText(GTK_ENTRY(widget()), text);
    settingText_ = false;
}

void TextBox::prepareAccess() { applyName(); }

void TextBox::MaxLength(int length) {
    maxLength_ = length;
    gtk_entry_set_max_length(GTK_ENTRY(widget()), length);
}

int TextBox::SelStart() const {
    gint start = 0, end = 0;
    // Positions count characters; without a selection the caret position is returned.
    if (gtk_editable_get_selection_bounds(GTK_EDITABLE(widget()), &start, &end)) return std::min(start, end);
    return gtk_editable_get_position(GTK_EDITABLE(widget()));
}

void TextBox::SelStart(int start) {
    int length = static_cast<int>(g_utf8_strlen(gtk_entry_get_text(GTK_ENTRY(widget())), -1));
    // The start is clamped to 0 through the character count, and any selection collapses to it.
    start = std::clamp(start, 0, length);
    gtk_editable_select_region(GTK_EDITABLE(widget()), start, start);
    gtk_editable_set_position(GTK_EDITABLE(widget()), start);
}

int TextBox::SelLength() const {
    gint start = 0, end = 0;
    if (gtk_editable_get_selection_bounds(GTK_EDITABLE(widget()), &start, &end)) return std::abs(end - start);
    return 0;
}

void TextBox::SelLength(int length) {
    int start = SelStart();
    int total = static_cast<int>(g_utf8_strlen(gtk_entry_get_text(GTK_ENTRY(widget())), -1));
    // The end is clamped between the start and the text's end: in "hello" with the start at 3, a
    // length of 10 selects up to 5, and a negative length selects nothing.
    int end = std::clamp(start + length, start, total);
    gtk_editable_select_region(GTK_EDITABLE(widget()), start, end);
}

void TextBox::SelText(const std::string& text) {
    // The selection is replaced at the caret without passing KeyPress, and the caret ends after
    // the new text.
    settingText_ = true;
    gtk_editable_delete_selection(GTK_EDITABLE(widget()));
    gint position = gtk_editable_get_position(GTK_EDITABLE(widget()));
    const std::string shown = internal::shownText(text);
    gtk_editable_insert_text(GTK_EDITABLE(widget()), shown.c_str(), static_cast<gint>(shown.size()), &position);
    gtk_editable_set_position(GTK_EDITABLE(widget()), position);
    settingText_ = false;
}

void TextBox::Locked(bool locked) {
    locked_ = locked;
    gtk_editable_set_editable(GTK_EDITABLE(widget()), !locked);
}

void TextBox::Alignment(int alignment) {
    alignment_ = alignment;
    gtk_entry_set_alignment(GTK_ENTRY(widget()), alignment == vbRightJustify ? 1.0f
                                                 : alignment == vbCenter     ? 0.5f
                                                                             : 0.0f);
}

// ComboBox

ComboBox::ComboBox(Container& parent, std::string name, int index, int style)
    : Control(parent, std::move(name), index,
              style == vbComboDropdown ? gtk_combo_box_text_new_with_entry() : gtk_combo_box_text_new()),
      style_(style) {
    // filling_ silences the signal while code edits the list. A chosen item fires Click; an active
    // index of -1, as after typing in the entry, fires Change.
    g_signal_connect(widget(), "changed", G_CALLBACK(+[](GtkComboBox* box, ComboBox* self) {
                         if (self->filling_) return;
                         if (gtk_combo_box_get_active(box) >= 0) fire(self->Click);
                         else fire(self->Change);
                     }),
                     this);
    GtkWidget* focusWidget = widget();
    // In the editable style the inner entry takes the focus, so its focus events are the ones
    // watched.
    if (style == vbComboDropdown) {
        focusWidget = gtk_bin_get_child(GTK_BIN(widget()));
        gtk_widget_show(focusWidget);
    }
    g_signal_connect(focusWidget, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, ComboBox* self) -> gboolean {
                         fire(self->GotFocus);
                         return FALSE;
                     }),
                     this);
    g_signal_connect(focusWidget, "focus-out-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, ComboBox* self) -> gboolean {
                         fire(self->LostFocus);
                         return FALSE;
                     }),
                     this);
}

void ComboBox::prepareAccess() { applyName(); }

void ComboBox::Clear() {
    filling_ = true;
    gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(widget()));
    // Clearing also empties the entry of an editable combo without firing events.
    if (style_ == vbComboDropdown) internal::setEntryText(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(widget()))), "");
    filling_ = false;
    items_.clear();
}

void ComboBox::AddItem(const std::string& item, int index) {
    // Valid indexes run from 0 to ListCount, and -1 appends; items_ stays in the widget's order,
    // so indexes match. With three items, index 3 appends and 4 raises.
    if (index < -1 || index > ListCount()) raise(errInvalidProcedureCall);
    if (index == -1) index = ListCount();
    items_.insert(items_.begin() + index, item);
    filling_ = true;
    gtk_combo_box_text_insert_text(GTK_COMBO_BOX_TEXT(widget()), index, internal::shownText(item).c_str());
    filling_ = false;
}

void ComboBox::RemoveItem(int index) {
    if (index < 0 || index >= ListCount()) raise(errInvalidProcedureCall);
    items_.erase(items_.begin() + index);
    filling_ = true;
    gtk_combo_box_text_remove(GTK_COMBO_BOX_TEXT(widget()), index);
    filling_ = false;
}

std::string ComboBox::List(int index) const {
    // An index out of range gives an empty string, without raising.
    if (index < 0 || index >= ListCount()) return {};
    return items_[static_cast<std::size_t>(index)];
}

int ComboBox::ListIndex() const { return gtk_combo_box_get_active(GTK_COMBO_BOX(widget())); }

void ComboBox::ListIndex(int index) {
    if (index < -1 || index >= ListCount()) raise(errInvalidPropertyValue);
    // -1 clears the choice; the changed signal fires Click or Change as usual.
    gtk_combo_box_set_active(GTK_COMBO_BOX(widget()), index);
}

// A chosen entry reads as the program gave it, whatever the toolkit shows for it.
std::string ComboBox::Text() const {
    int i = ListIndex();
    if (i >= 0) return items_[static_cast<std::size_t>(i)];
    if (style_ == vbComboDropdown) return internal::entryText(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(widget()))));
    return {};
}

void ComboBox::Text(const std::string& text) {
    // Text equal to an item chooses the first such item.
    auto it = std::find(items_.begin(), items_.end(), text);
    if (it != items_.end()) {
        ListIndex(static_cast<int>(it - items_.begin()));
        return;
    }
    // Only the editable style takes text outside the list; the choice is cleared and the entry set
    // without firing events.
    if (style_ != vbComboDropdown) raise(errTextReadOnly);
    filling_ = true;
    gtk_combo_box_set_active(GTK_COMBO_BOX(widget()), -1);
    internal::setEntryText(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(widget()))), text);
    filling_ = false;
}

// Menu

Menu::Menu(Form& form, std::string name, const std::string& caption)
    : Component(form, std::move(name), -1), item_(gtk_menu_item_new_with_mnemonic(mnemonic(internal::shownText(caption)).c_str())),
      caption_(caption) {
    // The item is sunk and owned, so it lives until the destructor's unref.
    g_object_ref_sink(item_);
    gtk_menu_shell_append(GTK_MENU_SHELL(form.menuBar()), item_);
    gtk_widget_show(item_);
    g_signal_connect(item_, "activate", G_CALLBACK(+[](GtkMenuItem*, Menu* self) { self->activate(); }), this);
}

Menu::Menu(Menu& parent, std::string name, const std::string& caption)
    : Component(parent.ParentForm(), std::move(name), -1),
      item_(gtk_menu_item_new_with_mnemonic(mnemonic(internal::shownText(caption)).c_str())), caption_(caption) {
    g_object_ref_sink(item_);
    // The submenu is made with the first child; from then on the parent opens it and no longer
    // fires Click.
    if (!parent.submenu_) {
        parent.submenu_ = gtk_menu_new();
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(parent.item_), parent.submenu_);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(parent.submenu_), item_);
    gtk_widget_show(item_);
    g_signal_connect(item_, "activate", G_CALLBACK(+[](GtkMenuItem*, Menu* self) { self->activate(); }), this);
}

Menu::~Menu() {
    // Handlers with this data are cut before destroy, so activation cannot reach a destroyed menu.
    g_signal_handlers_disconnect_matched(item_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
    gtk_widget_destroy(item_);
    g_object_unref(item_);
}

void Menu::activate() {
    // A disabled item or one with a submenu fires no Click.
    if (enabled_ && !submenu_) fire(Click);
}

void Menu::Caption(const std::string& caption) {
    caption_ = caption;
    gtk_menu_item_set_label(GTK_MENU_ITEM(item_), mnemonic(internal::shownText(caption)).c_str());
}

void Menu::Enabled(bool enabled) {
    enabled_ = enabled;
    gtk_widget_set_sensitive(item_, enabled);
}

void Menu::Visible(bool visible) {
    visible_ = visible;
    gtk_widget_set_visible(item_, visible);
}

// Timer

Timer::Timer(Form& form, std::string name, int index) : Component(form, std::move(name), index) {}

Timer::~Timer() {
    if (source_) {
        // The source is taken from its context and the reference kept in source_ is dropped.
        g_source_destroy(static_cast<GSource*>(source_));
        g_source_unref(static_cast<GSource*>(source_));
    }
}

void Timer::Interval(int milliseconds) {
    // The interval runs from 0 to 65535 milliseconds; 0 stops the timer, since restart makes no
    // source for it.
    if (milliseconds < 0 || milliseconds > 65535) raise(errInvalidPropertyValue);
    interval_ = milliseconds;
    restart();
}

void Timer::Enabled(bool enabled) {
    enabled_ = enabled;
    restart();
}

void Timer::restart() {
    // The old source always goes first, so a changed interval or enabled flag starts counting
    // again from zero.
    if (source_) {
        g_source_destroy(static_cast<GSource*>(source_));
        g_source_unref(static_cast<GSource*>(source_));
        source_ = nullptr;
    }
    if (!enabled_ || interval_ <= 0) return;
    // The source runs on the thread's context, which the modal loop also pumps, so ticks go on
    // while a modal form is shown.
    GSource* source = g_timeout_source_new(static_cast<guint>(interval_));
    g_source_set_callback(source, reinterpret_cast<GSourceFunc>(&Timer::onTick), this, nullptr);
    g_source_attach(source, windows::threadContext());
    source_ = source;
}

int Timer::onTick(void* data) {
    auto* self = static_cast<Timer*>(data);
    // A tick that comes while Tick still runs, as from a nested loop, is skipped; the source
    // always continues and ends only through restart or the destructor.
    if (self->running_) return G_SOURCE_CONTINUE;
    self->running_ = true;
    fire(self->Tick);
    self->running_ = false;
    return G_SOURCE_CONTINUE;
}

}  // namespace forms
