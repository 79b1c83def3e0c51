/*
 * Drives forms from tests through GTK and X11. It synthesizes mouse buttons, text edits, key
 * presses sent through XTest, clipboard pastes, list choices, menu activations, focus changes and
 * window-manager close requests, and it reads back the focused control, the accessibility tree and
 * rendered images. waitUntil and pump turn the loop through windows::pumpOnce. later queues
 * one-shot idle actions on windows::threadContext, and forgetLater bumps a shared counter so that
 * every action queued before it becomes a no-op. The file-dialog helpers work through later, so
 * they are queued before the call that shows the modal chooser, and they act once that chooser's
 * own loop runs them.
 */
#include "windows/windows.h"

#include "forms/driver.h"
#include "forms/internal.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

#include <cstdint>

namespace forms::drive {

namespace {

GtkWidget* eventWidget(Control& control) { return control.widget(); }

// Presses or releases at the centre of the widget's allocation; a widget 80 by 30 pixels gets (40,
// 15). vbRightButton maps to GDK button 3, vbMiddleButton to 2, and any other value to 1.
void sendButton(Control& control, GdkEventType type, int button) {
    GtkWidget* widget = eventWidget(control);
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    guint gdkButton = button == vbRightButton ? 3 : button == vbMiddleButton ? 2 : 1;
    double x = a.width / 2.0, y = a.height / 2.0;
    // A widget that is not realized has no GdkWindow to carry an event, so the control's own
    // handlers get the press or release directly, in twips: (40, 15) becomes (40 * kTwipsPerPixel,
    // 15 * kTwipsPerPixel).
    if (!gtk_widget_get_realized(widget)) {
        if (type == GDK_BUTTON_PRESS) control.deliverMouseDown(button, 0, static_cast<float>(x * kTwipsPerPixel),
                                                               static_cast<float>(y * kTwipsPerPixel));
        else control.deliverMouseUp(button, 0, static_cast<float>(x * kTwipsPerPixel),
                                    static_cast<float>(y * kTwipsPerPixel), true);
        return;
    }
    GdkEvent* event = gdk_event_new(type);
    // gdk_event_free drops the event's reference to its window, so one is taken here to keep the
    // widget's own window alive.
    event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = x;
    event->button.y = y;
    event->button.button = gdkButton;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    // The event gets the default seat's pointer as its device, as a real click would carry.
    gdk_event_set_device(event, gdk_seat_get_pointer(seat));
    gtk_widget_event(widget, event);
    gdk_event_free(event);
}

// Actions given to later run only while the count of forgetLater calls is the one they saw.
std::uint64_t& laterGeneration() {
    // Starts at zero and only ever grows; later compares against it to decide whether a queued
    // action still runs.
    static std::uint64_t generation = 0;
    return generation;
}
}  // namespace

void press(Control& control, int button) { sendButton(control, GDK_BUTTON_PRESS, button); }
void release(Control& control, int button) { sendButton(control, GDK_BUTTON_RELEASE, button); }

// No loop turn runs between the press and the release.
void click(Control& control, int button) {
    press(control, button);
    release(control, button);
}

// Inserts one UTF-8 character at a time at the cursor and removes any selection first, as typing
// does. For example, "hé" makes two insertions of 1 and 2 bytes, and each one advances the cursor
// by one character.
void type(TextBox& box, const std::string& text) {
    GtkEditable* editable = GTK_EDITABLE(box.widget());
    const char* p = text.c_str();
    while (*p) {
        const char* next = g_utf8_next_char(p);
        gtk_editable_delete_selection(editable);
        gint position = gtk_editable_get_position(editable);
        gtk_editable_insert_text(editable, p, static_cast<gint>(next - p), &position);
        gtk_editable_set_position(editable, position);
        p = next;
    }
}

void key(TextBox& box, int keyAscii) {
    GtkWidget* entry = box.widget();
    // Maps vbKeyBack to BackSpace, vbKeyEscape to Escape, and every other value to Return.
    guint keyval = keyAscii == vbKeyBack ? GDK_KEY_BackSpace : keyAscii == vbKeyEscape ? GDK_KEY_Escape : GDK_KEY_Return;
    // The control's own key handling comes first; when it reports the key handled, no signal is
    // emitted. Escape never emits one.
    if (box.deliverControlKey(keyAscii)) return;
    if (keyval == GDK_KEY_BackSpace) g_signal_emit_by_name(entry, "backspace");
    else if (keyval == GDK_KEY_Return) g_signal_emit_by_name(entry, "activate");
}

void paste(TextBox& box, const std::string& text) {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
    // The old text lets the wait below see the paste arrive. A paste that leaves the text
    // unchanged waits the full 500 ms.
    std::string before = box.Text();
    g_signal_emit_by_name(box.widget(), "paste-clipboard");
    // The clipboard answers through the loop, even to its own process.
    waitUntil([&] { return box.Text() != before; }, std::chrono::milliseconds(500));
}

void choose(ComboBox& box, int index) {
    // An index of -1 leaves the combo with no active item.
    gtk_combo_box_set_active(GTK_COMBO_BOX(box.widget()), index);
}

std::vector<std::string> shownItems(ComboBox& box) {
    std::vector<std::string> items;
    GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(box.widget()));
    GtkTreeIter iter;
    for (gboolean more = gtk_tree_model_get_iter_first(model, &iter); more; more = gtk_tree_model_iter_next(model, &iter)) {
        gchar* text = nullptr;
        // Reads column 0 of each row; a row whose string is null becomes "".
        gtk_tree_model_get(model, &iter, 0, &text, -1);
        items.emplace_back(text ? text : "");
        g_free(text);
    }
    return items;
}

// Goes straight to the frame's drop handler at (0, 0), with no drag-and-drop protocol involved.
void drop(Frame& frame, const std::string& data) { frame.deliverDrop(data, 0, 0); }

void activate(Menu& menu) { gtk_menu_item_activate(GTK_MENU_ITEM(menu.item())); }

void focus(Form& form) {
    GtkWidget* window = form.window();
    // A form that is not realized has no window for the event, so it is left as it is.
    if (!gtk_widget_get_realized(window)) return;
    GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
    event->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    event->focus_change.send_event = TRUE;
    event->focus_change.in = TRUE;
    gtk_widget_send_focus_change(window, event);
    gdk_event_free(event);
}

namespace {
// A key pressed and released at the window through the X server's input path, as a keyboard
// types it, with Shift held for a symbol on the key's shifted level; then runs what it caused.
// With no window manager to give the window the keyboard, the driver gives it.
bool sendKey(GtkWidget* window, guint keyval) {
    GdkDisplay* display = gtk_widget_get_display(window);
    if (keyval == GDK_KEY_VoidSymbol || !gtk_widget_get_realized(window) || !GDK_IS_X11_DISPLAY(display)) return false;
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    const KeyCode code = XKeysymToKeycode(x, keyval);
    if (!code) return false;
    // Shift is held only when the key's first level is a different symbol and its shifted level is
    // this one. '!' on a US layout, for example, sits on the shifted level of the '1' key.
    const bool shifted = XkbKeycodeToKeysym(x, code, 0, 0) != keyval && XkbKeycodeToKeysym(x, code, 0, 1) == keyval;
    const KeyCode shift = XKeysymToKeycode(x, XK_Shift_L);
    // X errors are trapped and dropped, for example a focus request for a window the server does
    // not yet show.
    gdk_x11_display_error_trap_push(display);
    XSetInputFocus(x, GDK_WINDOW_XID(gtk_widget_get_window(window)), RevertToParent, CurrentTime);
    if (shifted) XTestFakeKeyEvent(x, shift, True, CurrentTime);
    XTestFakeKeyEvent(x, code, True, CurrentTime);
    XTestFakeKeyEvent(x, code, False, CurrentTime);
    if (shifted) XTestFakeKeyEvent(x, shift, False, CurrentTime);
    XSync(x, False);
    gdk_x11_display_error_trap_pop_ignored(display);
    // The first pump runs what is already pending; the 20 ms turn gives the server's echoed key
    // events time to arrive and be handled.
    pump();
    pump(std::chrono::milliseconds(20));
    return true;
}

void sendText(GtkWidget* window, const std::string& text) {
    // Characters that have no key in the current layout are skipped, because sendKey returns false
    // for them.
    for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) sendKey(window, gdk_unicode_to_keyval(g_utf8_get_char(p)));
}
}  // namespace

// keyName is a GDK key name such as "Tab" or "Return". An unknown name gives VoidSymbol, so
// nothing is sent.
void pressKey(Form& form, const std::string& keyName) { sendKey(form.window(), gdk_keyval_from_name(keyName.c_str())); }

void typeKeys(Form& form, const std::string& text) { sendText(form.window(), text); }

std::string focusedName(Form& form) {
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(form.window()));
    if (!focus) return {};
    // A drop-down list takes the focus on its own button: the list is what is focused.
    if (GtkWidget* list = gtk_widget_get_ancestor(focus, GTK_TYPE_COMBO_BOX)) focus = list;
    // Returns "" both when nothing has focus and when the focused object has no accessible name.
    const char* name = atk_object_get_name(gtk_widget_get_accessible(focus));
    return name ? name : "";
}

namespace {
// Walks the tree depth-first in pre-order. An object that is not showing is left out together with
// its whole subtree, even if some descendant reports itself as showing.
void collect(AtkObject* object, std::vector<AccessibleObject>& out) {
    AtkStateSet* states = atk_object_ref_state_set(object);
    const bool showing = atk_state_set_contains_state(states, ATK_STATE_SHOWING);
    AccessibleObject item;
    item.focusable = atk_state_set_contains_state(states, ATK_STATE_FOCUSABLE);
    g_object_unref(states);
    if (!showing) return;
    item.role = atk_role_get_name(atk_object_get_role(object));
    if (const char* name = atk_object_get_name(object)) item.name = name;
    AtkRelationSet* relations = atk_object_ref_relation_set(object);
    if (AtkRelation* relation = relations ? atk_relation_set_get_relation_by_type(relations, ATK_RELATION_LABELLED_BY)
                                          : nullptr) {
        GPtrArray* targets = atk_relation_get_target(relation);
        // Only the first labelling target is used.
        if (targets && targets->len > 0)
            if (const char* label = atk_object_get_name(ATK_OBJECT(g_ptr_array_index(targets, 0)))) item.labelledBy = label;
    }
    if (relations) g_object_unref(relations);
    if (ATK_IS_VALUE(object)) {
        if (AtkRange* range = atk_value_get_range(ATK_VALUE(object))) {
            item.hasValue = true;
            item.minimum = atk_range_get_lower_limit(range);
            item.maximum = atk_range_get_upper_limit(range);
            atk_range_free(range);
            gchar* text = nullptr;
            // Only the numeric value is kept; the text form is freed unread.
            atk_value_get_value_and_text(ATK_VALUE(object), &item.value, &text);
            g_free(text);
        }
    }
    out.push_back(item);
    const int children = atk_object_get_n_accessible_children(object);
    for (int i = 0; i < children; ++i) {
        AtkObject* child = atk_object_ref_accessible_child(object, i);
        if (!child) continue;
        collect(child, out);
        g_object_unref(child);
    }
}
}  // namespace

std::vector<AccessibleObject> accessibleTree(Form& form) {
    std::vector<AccessibleObject> out;
    // The window's own accessible is the first entry, as long as it is showing.
    collect(gtk_widget_get_accessible(form.window()), out);
    return out;
}

void closeFromWindowManager(Form& form) {
    GtkWidget* window = form.window();
    if (!gtk_widget_get_realized(window)) return;
    GdkWindow* gdkWindow = gtk_widget_get_window(window);
    GdkDisplay* display = gtk_widget_get_display(window);
    // On X11, the client message WM_PROTOCOLS / WM_DELETE_WINDOW is sent to the window, the same
    // one a window manager sends from its close button. Other backends get a GDK_DELETE event
    // placed in the queue instead.
    if (GDK_IS_X11_DISPLAY(display)) {
        Display* x = GDK_DISPLAY_XDISPLAY(display);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = GDK_WINDOW_XID(gdkWindow);
        event.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(display, "WM_PROTOCOLS");
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(gdk_x11_get_xatom_by_name_for_display(display, "WM_DELETE_WINDOW"));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(x, event.xclient.window, False, NoEventMask, &event);
        // The server has routed the message back once the round trip is done.
        XSync(x, False);
    } else {
        GdkEvent* event = gdk_event_new(GDK_DELETE);
        event->any.window = GDK_WINDOW(g_object_ref(gdkWindow));
        event->any.send_event = TRUE;
        gdk_display_put_event(display, event);
        gdk_event_free(event);
    }
    // Runs the close handlers that the message or event triggered before returning.
    DoEvents();
}

// Checks the condition before each loop turn, so it returns true at once when the condition
// already holds. It sleeps 2 ms whenever no event is pending, and it returns false once the
// deadline passes with the condition still false; a zero timeout gives exactly one check.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        if (!windows::pumpOnce(false)) g_usleep(2000);
    }
    return true;
}

// With a zero duration, only the DoEvents pass runs.
void pump(std::chrono::milliseconds duration) {
    DoEvents();
    auto deadline = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < deadline)
        if (!windows::pumpOnce(false)) g_usleep(2000);
}

void later(std::function<void()> action) {
    // The generation is captured at queue time. One forgetLater call in between turns the action
    // into nothing.
    action = [generation = laterGeneration(), action = std::move(action)] {
        if (generation == laterGeneration()) action();
    };
    GSource* idle = g_idle_source_new();
    // The idle source runs the action once, then removes itself; the destroy notify frees the heap
    // copy of the action, whether it ran or the source was removed first.
    g_source_set_callback(idle, +[](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
    }, new std::function<void()>(std::move(action)), +[](gpointer data) {
        delete static_cast<std::function<void()>*>(data);
    });
    g_source_attach(idle, windows::threadContext());
    // The context holds its own reference to the attached source, so dropping this one leaves the
    // source queued.
    g_source_unref(idle);
}

void forgetLater() { ++laterGeneration(); }

namespace {
GtkWidget* shownFileDialog() {
    GtkWidget* found = nullptr;
    // The list does not hold references to the windows, so only the list itself is freed.
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w && !found; w = w->next)
        if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_mapped(GTK_WIDGET(w->data)))
            found = GTK_WIDGET(w->data);
    g_list_free(windows);
    return found;
}

// The chooser's list of files: its one tree view that is showing.
GtkTreeView* fileList(GtkWidget* widget) {
    if (GTK_IS_TREE_VIEW(widget) && gtk_widget_get_mapped(widget)) return GTK_TREE_VIEW(widget);
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GtkTreeView* found = nullptr;
    gtk_container_forall(GTK_CONTAINER(widget), +[](GtkWidget* child, gpointer data) {
        auto** result = static_cast<GtkTreeView**>(data);
        if (!*result) *result = fileList(child);
    }, &found);
    return found;
}
}  // namespace

void typeInFileDialog(const std::string& text, const std::string& thenKey) {
    later([text, thenKey] {
        GtkWidget* dialog = shownFileDialog();
        // Shown by a handler that runs after this turn of the loop: look again at the next.
        if (!dialog) return typeInFileDialog(text, thenKey);
        GtkWidget* shown = dialog;
        // The keyboard is given to a window the server shows.
        waitUntil([shown] { return gdk_window_is_viewable(gtk_widget_get_window(shown)); });
        bool answered = false;
        const gulong handler =
            g_signal_connect_swapped(dialog, "response", G_CALLBACK(+[](bool* done) { *done = true; }), &answered);
        // For example, text "/tmp/a.txt" with thenKey "Return" types the path into the chooser's
        // location entry and then presses Return.
        sendText(dialog, text);
        sendKey(dialog, gdk_keyval_from_name(thenKey.c_str()));
        // Keys that chose nothing leave the dialog cancelled rather than the caller waiting.
        waitUntil([&] { return answered; }, std::chrono::milliseconds(20000));
        g_signal_handler_disconnect(dialog, handler);
        if (!answered) gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    });
}

void chooseInFileDialog(const std::string& path, FileChoice how) {
    later([path, how] {
        GtkWidget* dialog = nullptr;
        // If no chooser shows up within the default timeout, the action does nothing.
        if (!waitUntil([&] { return (dialog = shownFileDialog()) != nullptr; })) return;
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        gchar* folder = g_path_get_dirname(path.c_str());
        gtk_file_chooser_set_current_folder(chooser, folder);
        g_free(folder);
        GtkTreeView* list = nullptr;
        const auto chosen = [&] {
            gchar* selected = gtk_file_chooser_get_filename(chooser);
            // Counts as chosen only when the chooser reports exactly this path and exactly one row
            // is selected in the list.
            const bool same = selected && path == selected &&
                              gtk_tree_selection_count_selected_rows(gtk_tree_view_get_selection(list)) == 1;
            g_free(selected);
            return same;
        };
        // The folder loads through the loop under a busy pointer; once it has loaded, a file
        // selected stays selected (one selected while it loads gives way to the first row).
        const bool listed = waitUntil([&] {
            // A cursor set on the dialog's window is the busy pointer, meaning the folder is still
            // loading.
            if (gdk_window_get_cursor(gtk_widget_get_window(dialog))) return false;
            list = fileList(dialog);
            if (!list) return false;
            // With the list focused the chooser answers what is selected in it.
            gtk_widget_grab_focus(GTK_WIDGET(list));
            // The selection is set again on every turn until it holds, because a selection made
            // during loading is replaced.
            if (!chosen()) gtk_file_chooser_select_filename(chooser, path.c_str());
            return chosen();
        }, std::chrono::milliseconds(20000));
        if (!listed) {
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
            return;
        }
        if (how == FileChoice::DoubleClick) {
            GList* rows = gtk_tree_selection_get_selected_rows(gtk_tree_view_get_selection(list), nullptr);
            gtk_widget_grab_focus(GTK_WIDGET(list));
            if (rows)
                gtk_tree_view_row_activated(list, static_cast<GtkTreePath*>(rows->data),
                                            gtk_tree_view_get_column(list, 0));
            g_list_free_full(rows, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
        } else {
            // The Open button is the dialog's widget for GTK_RESPONSE_ACCEPT, as runChooser sets
            // it up.
            GtkWidget* open = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
            gtk_widget_grab_focus(open);
            gtk_button_clicked(GTK_BUTTON(open));
        }
    });
}

cairo_surface_t* capture(Form& form) {
    // Captures only the window's child, so the window frame and decorations are not in the image.
    GtkWidget* content = gtk_bin_get_child(GTK_BIN(form.window()));
    // Layout runs on the toolkit's frame clock: wait until the form has been laid out at its size.
    waitUntil([&] {
        GtkRequisition natural;
        gtk_widget_get_preferred_size(content, nullptr, &natural);
        return gtk_widget_get_mapped(content) && gtk_widget_get_allocated_width(content) == natural.width &&
               gtk_widget_get_allocated_height(content) == natural.height;
    }, std::chrono::milliseconds(3000));
    // A layout queued meanwhile (a control hidden or moved) runs at the next frame, which a
    // compositor may pace later than the events pending now: wait for that frame to end.
    if (GdkFrameClock* clock = gtk_widget_get_frame_clock(content)) {
        bool framed = false;
        const gulong handler = g_signal_connect_swapped(clock, "after-paint",
                                                        G_CALLBACK(+[](bool* done) { *done = true; }), &framed);
        gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_LAYOUT);
        waitUntil([&] { return framed; }, std::chrono::milliseconds(3000));
        g_signal_handler_disconnect(clock, handler);
    }
    GtkAllocation a;
    gtk_widget_get_allocation(content, &a);
    // A zero-sized allocation still gets a 1 by 1 surface. The caller owns the surface and
    // releases it with cairo_surface_destroy.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(a.width, 1), std::max(a.height, 1));
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(content, cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return surface;
}

bool screenshot(Form& form, const std::string& path) {
    cairo_surface_t* surface = capture(form);
    // Returns false when cairo cannot write the PNG file; the surface is destroyed on either path.
    bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

}  // namespace forms::drive
