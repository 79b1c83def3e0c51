#pragma once
// Drives forms as a user would, for tests: clicks, typing, pasting, list choices, drops, and
// pictures of a form.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "forms/controls.h"

struct _cairo_surface;

namespace forms::drive {

// Press and release of a mouse button at the middle of the control (or at x, y in twips),
// through the toolkit's event path.
void click(Control& control, int button = vbLeftButton);
void press(Control& control, int button = vbLeftButton);
void release(Control& control, int button = vbLeftButton);
// Types the text at the caret, character by character, replacing a selection.
void type(TextBox& box, const std::string& text);
// A key that inserts nothing: vbKeyBack, vbKeyReturn or vbKeyEscape.
void key(TextBox& box, int keyAscii);
// Puts the text on the clipboard and pastes it into the box.
void paste(TextBox& box, const std::string& text);
// Picks a list entry as the user does in the drop-down.
void choose(ComboBox& box, int index);
// The list's entries as the toolkit holds them, which is what the user sees.
std::vector<std::string> shownItems(ComboBox& box);
void drop(Frame& frame, const std::string& data);
void activate(Menu& menu);
// Gives the form's window the input focus (no window manager under Xvfb does).
void focus(Form& form);
// Asks the form's window to close as a window manager does for the title bar's close button
// or Alt+F4: a WM_DELETE_WINDOW message through the X server (on other displays, the toolkit's
// delete event), then runs the loop until it has been handled.
void closeFromWindowManager(Form& form);

// Chooses a file in the open-file dialog that the next call shows, as a user does: opens the
// file's folder, selects the file in the list and presses Open, or double-clicks it.
enum class FileChoice { OpenButton, DoubleClick };
void chooseInFileDialog(const std::string& path, FileChoice how = FileChoice::OpenButton);

// A key pressed and released at the form's window through the display, as the user types it,
// by its key name ("Tab", "Return", "space", "Escape"...); then runs what it caused.
void pressKey(Form& form, const std::string& keyName);
// The characters typed one after another at the form's window as real keys, as pressKey does.
void typeKeys(Form& form, const std::string& text);
// Types the text key by key at the open-file dialog that the next call shows (or that shows
// now), then presses the named key: a path typed there ("/..." opens the chooser's location box)
// and "Return" choose the file as a keyboard user does.
void typeInFileDialog(const std::string& text, const std::string& thenKey = "Return");
// The accessible name of the control that has the keyboard focus in the form ("" with none).
std::string focusedName(Form& form);

// An object of the form's accessibility tree, as assistive technology reads it.
struct AccessibleObject {
    std::string role;  // the toolkit's role name: "push button", "combo box", "slider"...
    std::string name;
    bool focusable = false;
    std::string labelledBy;  // the name of the label that names it
    bool hasValue = false;
    double value = 0, minimum = 0, maximum = 0;
};
// Every object shown on the form, in tree order.
std::vector<AccessibleObject> accessibleTree(Form& form);

// Runs the loop until the condition holds or the time is up; returns the condition.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
// Runs whatever is pending; then the loop for the given time.
void pump(std::chrono::milliseconds duration = std::chrono::milliseconds(0));
// Runs the action from the loop once the current call blocks in a modal loop (or right away
// at the next pump).
void later(std::function<void()> action);
// Actions given to later that have not run yet never will: a test's actions end with the test.
void forgetLater();

// The form's client area as drawn now (ARGB32); the caller destroys it.
_cairo_surface* capture(Form& form);
// The same, written as a PNG file.
bool screenshot(Form& form, const std::string& path);

}  // namespace forms::drive
