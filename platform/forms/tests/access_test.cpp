/*
 * Tests keyboard use and assistive-technology reading of forms: Image picture buttons reached by
 * Tab and pressed by keys, the Default and Cancel keys, the ATK roles and names that come from
 * AccessibleName, ToolTipText or a nearby label, a hosted OLE control's name and role, and windows
 * leaving the screen at Hide or Unload. SetUp writes bitmaps in known colours, so pixel checks can
 * tell a picture from a focus ring drawn over it. Tests that send keys or watch X windows skip
 * when the display is not X11.
 */
#include "windows/windows.h"

#include "fixture.h"

#include "activex/testing/test_host.h"
#include "sample_control.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <atomic>
#include <thread>

using namespace forms;
using formstest::FormsTest;
using formstest::pixel;
using formstest::TempDir;
using formstest::writeBmp;

namespace {

// gtk_init must run before the default display can be asked for; true only on the X11 backend.
bool onX11() {
    gtk_init(nullptr, nullptr);
    return GDK_IS_X11_DISPLAY(gdk_display_get_default());
}

// The ATK object that GTK gives the control's widget; the tests read role, name and relations from
// it.
AtkObject* accessible(Control& control) { return gtk_widget_get_accessible(control.widget()); }

// A missing name reads as an empty string, so it compares equal to "" in the expectations.
std::string nameOf(AtkObject* object) {
    const char* name = atk_object_get_name(object);
    return name ? name : "";
}

// A dialog of picture buttons: OK (default), a close button (cancel), Help, and a decorative
// picture that handles nothing.
class PictureDialog : public Form {
public:
    // At 15 twips per pixel, Help sits at (10,100) with a 40x30 picture, OK at (80,100) with
    // 60x30, and Close at (170,5) with 20x20. Help has no AccessibleName, so its name can come
    // only from the tool tip. Only Help handles MouseDown and MouseUp, so a key press on it shows
    // whether the mouse events are sent too.
    explicit PictureDialog(const std::string& folder)
        : Form("PictureDialog"), Background(*this, "Background"), Close(*this, "Close"), Help(*this, "Help"),
          OK(*this, "OK") {
        Move(0, 0, 3000, 2250);  // 200 x 150 pixels
        Background.Move(0, 0);
        Close.Move(toTwips(170), toTwips(5));
        Help.Move(toTwips(10), toTwips(100));
        OK.Move(toTwips(80), toTwips(100));
        Background.Picture(folder + "/background.bmp");
        Close.Picture(folder + "/close.bmp");
        Help.Picture(folder + "/help.bmp");
        OK.Picture(folder + "/ok.bmp");
        OK.AccessibleName("OK");
        Close.AccessibleName("Close");
        Help.ToolTipText("Help");
        OK.Default(true);
        Close.Cancel(true);
        OK.Click = [this] { events.push_back("OK click"); };
        Close.Click = [this] { events.push_back("Close click"); };
        Help.MouseDown = [this](int, int, float, float) { events.push_back("Help down"); };
        Help.MouseUp = [this](int, int, float, float) { events.push_back("Help up"); };
        Help.Click = [this] { events.push_back("Help click"); };
    }
    Image Background;
    Image Close;
    Image Help;
    Image OK;
    std::vector<std::string> events;
};

class AccessTest : public FormsTest {
protected:
    // The colours are the values the pixel checks expect, such as green 0x00A000 for Help and
    // orange 0xF08000 for OK.
    void SetUp() override {
        FormsTest::SetUp();
        writeBmp(dir.file("background.bmp"), 200, 150, 0x204080);
        writeBmp(dir.file("close.bmp"), 20, 20, 0x808080);
        writeBmp(dir.file("help.bmp"), 40, 30, 0x00A000);
        writeBmp(dir.file("ok.bmp"), 60, 30, 0xF08000);
    }
    // Waits until the window is mapped and focused, then pumps briefly so focus and drawing settle
    // before keys are sent or the screen is captured.
    void show(Form& form) {
        form.Show();
        drive::waitUntil([&] { return gtk_widget_get_mapped(form.window()); });
        drive::focus(form);
        drive::pump(std::chrono::milliseconds(30));
    }
    TempDir dir;
};

}  // namespace

// The window must be gone from the screen although the thread goes straight into a call that
// blocks (a download) and runs no loop: another client of the display watches it.
TEST_F(AccessTest, AHiddenOrUnloadedFormLeavesTheScreenWhileTheThreadBlocks) {
    if (!onX11()) GTEST_SKIP() << "needs an X display";
    for (bool unload : {false, true}) {
        SCOPED_TRACE(unload ? "Unload" : "Hide");
        PictureDialog form(dir.path());
        show(form);
        const Window xid = gdk_x11_window_get_xid(gtk_widget_get_window(form.window()));
        // A second connection to the display sees the server's state, not this client's, so it
        // shows whether the unmap really reached the server.
        Display* watcher = XOpenDisplay(nullptr);
        ASSERT_NE(watcher, nullptr);
        auto viewable = [&] {
            XWindowAttributes attributes{};
            return XGetWindowAttributes(watcher, xid, &attributes) && attributes.map_state == IsViewable;
        };
        ASSERT_TRUE(viewable());

        using Clock = std::chrono::steady_clock;
        std::atomic<bool> hidden{false};
        std::atomic<Clock::rep> seenAt{0};
        std::atomic<bool> go{false};
        // The watcher starts timing only after Hide or Unload has returned. It polls every 2 ms
        // for up to 10 s and records when it last looked.
        std::thread watch([&] {
            while (!go) std::this_thread::yield();
            const auto until = Clock::now() + std::chrono::seconds(10);
            while (Clock::now() < until && viewable()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            seenAt = Clock::now().time_since_epoch().count();
            hidden = !viewable();
        });
        const auto start = Clock::now();
        if (unload) form.Unload();
        else form.Hide();
        go = true;
        // The main thread runs no loop during this sleep. The watcher must see the window go
        // within it, so Hide and Unload must send the unmap to the server themselves.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // blocked: no loop runs
        const auto woke = Clock::now();
        watch.join();
        XCloseDisplay(watcher);
        EXPECT_TRUE(hidden);
        // Had the watcher waited out its 10 s, seenAt would fall after woke and hidden would be
        // false.
        EXPECT_LT(seenAt.load(), woke.time_since_epoch().count()) << "unmapped only once the thread ran its loop again";
        // Prints how long the unmap took after the call; this is for information only and checks
        // nothing.
        std::printf("unmapped %lld ms after %s\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               Clock::duration(seenAt.load()) - start.time_since_epoch())
                                               .count()),
                    unload ? "Unload" : "Hide");
    }
}

TEST_F(AccessTest, APictureButtonIsReachedByTabAndPressedByEnterAndSpace) {
    if (!onX11()) GTEST_SKIP() << "needs an X display";
    PictureDialog form(dir.path());
    // With no default button the form does not open with the focus on OK.
    form.OK.Default(false);
    show(form);
    EXPECT_FALSE(gtk_widget_get_can_focus(form.Background.widget()));

    // Tab visits the three buttons, never the decoration, and comes round again.
    std::vector<std::string> visited;
    // Six Tabs: the first three, sorted, must be the three buttons in any order, and the last
    // three must repeat them, so the cycle has exactly three stops and Background is never one.
    for (int i = 0; i < 6; ++i) {
        drive::pressKey(form, "Tab");
        visited.push_back(drive::focusedName(form));
    }
    std::vector<std::string> once(visited.begin(), visited.begin() + 3);
    std::sort(once.begin(), once.end());
    EXPECT_EQ(once, (std::vector<std::string>{"Close", "Help", "OK"}));
    EXPECT_EQ(std::vector<std::string>(visited.begin() + 3, visited.end()),
              std::vector<std::string>(visited.begin(), visited.begin() + 3));

    while (drive::focusedName(form) != "Help") drive::pressKey(form, "Tab");
    // The focused button shows a ring over its picture; its picture is untouched inside.
    cairo_surface_t* shot = drive::capture(form);
    // (11,101) lies one pixel inside Help's corner at (10,100), where the ring is drawn; (30,115)
    // is the middle of its 40x30 picture and must stay green.
    EXPECT_NE(pixel(shot, 11, 101), 0x00A000u);
    EXPECT_EQ(pixel(shot, 30, 115), 0x00A000u);
    cairo_surface_destroy(shot);

    // Return, space and keypad Enter each give down, up and click, because a key press on Help
    // also fires its mouse handlers.
    drive::pressKey(form, "Return");
    drive::pressKey(form, "space");
    drive::pressKey(form, "KP_Enter");
    EXPECT_EQ(form.events, (std::vector<std::string>{"Help down", "Help up", "Help click", "Help down", "Help up",
                                                     "Help click", "Help down", "Help up", "Help click"}));
    form.events.clear();
    drive::pressKey(form, "a");
    EXPECT_TRUE(form.events.empty());

    // A disabled button is passed over and cannot be pressed.
    form.Help.Enabled(false);
    // Four Tabs cover more than the two buttons left, so the disabled Help would have been reached
    // had it still been a stop.
    for (int i = 0; i < 4; ++i) {
        drive::pressKey(form, "Tab");
        EXPECT_NE(drive::focusedName(form), "Help");
    }
}

// Runs without an X check because it sends only clicks and reads pixels.
TEST_F(AccessTest, NothingChangesForTheMouse) {
    PictureDialog form(dir.path());
    show(form);
    cairo_surface_t* before = drive::capture(form);
    // (81,101) lies just inside OK's corner at (80,100); OK holds the focus as the default button,
    // but no ring is shown before the keyboard is used.
    EXPECT_EQ(pixel(before, 81, 101), 0xF08000u);  // the default button's focus shows no ring yet
    // Close has only a Click handler, so its click adds one event while Help's adds three.
    drive::click(form.Help);
    drive::click(form.Close);
    cairo_surface_t* after = drive::capture(form);
    EXPECT_EQ(form.events, (std::vector<std::string>{"Help down", "Help up", "Help click", "Close click"}));
    // No ring appears where the mouse pressed: the focus stays where the form put it.
    EXPECT_EQ(pixel(after, 11, 101), pixel(before, 11, 101));
    EXPECT_EQ(pixel(after, 171, 6), pixel(before, 171, 6));
    cairo_surface_destroy(before);
    cairo_surface_destroy(after);
}

TEST_F(AccessTest, EnterClicksTheDefaultButtonAndEscapeTheCancelButton) {
    if (!onX11()) GTEST_SKIP() << "needs an X display";
    PictureDialog form(dir.path());
    show(form);
    EXPECT_EQ(drive::focusedName(form), "OK");  // the form opens on its default button
    // Escape presses Close, the cancel button, and Return presses OK, the default, while the focus
    // stays on OK.
    drive::pressKey(form, "Escape");
    drive::pressKey(form, "Return");
    EXPECT_EQ(form.events, (std::vector<std::string>{"Close click", "OK click"}));

    // Another focused button takes Enter itself; Escape still means the cancel button.
    form.events.clear();
    while (drive::focusedName(form) != "Help") drive::pressKey(form, "Tab");
    drive::pressKey(form, "Return");
    drive::pressKey(form, "Escape");
    EXPECT_EQ(form.events, (std::vector<std::string>{"Help down", "Help up", "Help click", "Close click"}));

    // A hidden default or cancel button answers no key.
    form.events.clear();
    // With Close and OK hidden, Escape does nothing, Tab has only Help left to reach, and Return
    // presses Help.
    form.Close.Visible(false);
    form.OK.Visible(false);
    drive::pressKey(form, "Escape");
    drive::pressKey(form, "Tab");
    drive::pressKey(form, "Return");
    EXPECT_EQ(form.events, (std::vector<std::string>{"Help down", "Help up", "Help click"}));
}

TEST_F(AccessTest, PictureButtonsArePushButtonsNamedByTheProgram) {
    PictureDialog form(dir.path());
    show(form);
    EXPECT_EQ(atk_object_get_role(accessible(form.OK)), ATK_ROLE_PUSH_BUTTON);
    EXPECT_EQ(nameOf(accessible(form.OK)), "OK");
    EXPECT_EQ(atk_object_get_role(accessible(form.Help)), ATK_ROLE_PUSH_BUTTON);
    EXPECT_EQ(nameOf(accessible(form.Help)), "Help");  // from its tool tip
    // Background handles no events, so it is shown as something other than a button.
    EXPECT_NE(atk_object_get_role(accessible(form.Background)), ATK_ROLE_PUSH_BUTTON);
    form.OK.AccessibleName("Done");  // a name given later is told at once
    EXPECT_EQ(nameOf(accessible(form.OK)), "Done");

    // The tree as a screen reader reads it: every button shown, named.
    int buttons = 0;
    // Walks the accessible tree as a screen reader would and counts the push buttons; each must be
    // focusable and named, and exactly three must be found.
    for (const auto& object : drive::accessibleTree(form))
        if (object.role == "push button") {
            ++buttons;
            EXPECT_TRUE(object.focusable);
            EXPECT_FALSE(object.name.empty());
        }
    EXPECT_EQ(buttons, 3);
}

namespace {

// Lists and boxes with labels before them, on a row or above, in the form and in a frame.
class EntryForm : public Form {
public:
    // Positions in the frame are relative to the frame at (200,0). lb_Country ends at y 20 and
    // cb_Country starts at 22. lb_Code sits above txt_Code, beside the list. lb_Hint at y 60 lies
    // between the rows. lb_Phone is left of txt_Phone on the same row. lb_Far on the form is 200
    // pixels above txt_Alone, too far to name it. lb_Country's caption ends in a space, which the
    // name drops but the label keeps.
    EntryForm()
        : Form("EntryForm"), fr_Step(*this, "fr_Step"), lb_Country(fr_Step, "lb_Country"),
          cb_Country(fr_Step, "cb_Country"), lb_Code(fr_Step, "lb_Code"), txt_Code(fr_Step, "txt_Code"),
          lb_Hint(fr_Step, "lb_Hint"), lb_Phone(fr_Step, "lb_Phone"), txt_Phone(fr_Step, "txt_Phone"),
          lb_Far(*this, "lb_Far"), txt_Alone(*this, "txt_Alone"), txt_Named(*this, "txt_Named"),
          cb_Free(*this, "cb_Free", -1, vbComboDropdown) {
        auto px = [](int pixels) { return toTwips(pixels); };
        Move(0, 0, px(600), px(400));
        fr_Step.Move(px(200), 0, px(400), px(300));
        lb_Country.Move(0, 0, px(300), px(20));
        lb_Country.Caption("Select your country ");
        cb_Country.Move(0, px(22), px(200), px(30));
        lb_Code.Move(px(220), 0, px(100), px(20));
        lb_Code.Caption("Dialling code");
        txt_Code.Move(px(220), px(22), px(90), px(30));
        lb_Hint.Move(0, px(60), px(300), px(18));
        lb_Hint.Caption("A hint between");
        lb_Phone.Move(0, px(100), px(100), px(20));
        lb_Phone.Caption("Phone");
        txt_Phone.Move(px(110), px(96), px(150), px(30));
        lb_Far.Move(0, 0, px(100), px(20));
        lb_Far.Caption("Too far above");
        txt_Alone.Move(0, px(200), px(150), px(30));
        txt_Named.Move(0, px(250), px(150), px(30));
        txt_Named.AccessibleName("Given name");
        cb_Free.Move(0, px(300), px(150), px(30));
        cb_Free.ToolTipText("Free text");
    }
    Frame fr_Step;
    Label lb_Country;
    ComboBox cb_Country;
    Label lb_Code;
    TextBox txt_Code;
    Label lb_Hint;
    Label lb_Phone;
    TextBox txt_Phone;
    Label lb_Far;
    TextBox txt_Alone;
    TextBox txt_Named;
    ComboBox cb_Free;
};

// The name of the label that names the widget's accessible object.
std::string labelledBy(GtkWidget* widget) {
    AtkRelationSet* set = atk_object_ref_relation_set(gtk_widget_get_accessible(widget));
    std::string name;
    if (AtkRelation* relation = atk_relation_set_get_relation_by_type(set, ATK_RELATION_LABELLED_BY)) {
        GPtrArray* targets = atk_relation_get_target(relation);
        if (targets->len > 0) name = nameOf(ATK_OBJECT(g_ptr_array_index(targets, 0)));
    }
    g_object_unref(set);
    return name;
}

}  // namespace

TEST_F(AccessTest, TheLabelBeforeAListOrBoxNamesIt) {
    EntryForm form;
    show(form);
    struct Case {
        Control& box;
        const char* name;
        const char* label;
    };
    // The label column is empty where the name comes from the program or the tool tip rather than
    // from a label, so no labelled-by relation is expected there.
    const Case cases[] = {
        {form.cb_Country, "Select your country", "Select your country "},  // above
        {form.txt_Code, "Dialling code", "Dialling code"},                   // above, beside another
        {form.txt_Phone, "Phone", "Phone"},                                  // on its left
        {form.txt_Alone, "", ""},                                            // nothing near enough
        {form.txt_Named, "Given name", ""},                                  // the program's name
        {form.cb_Free, "Free text", ""},                                     // the tool tip
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box.Name());
        EXPECT_EQ(nameOf(accessible(c.box)), c.name);
        EXPECT_EQ(labelledBy(c.box.widget()), c.label);
    }
    EXPECT_EQ(atk_object_get_role(accessible(form.cb_Country)), ATK_ROLE_COMBO_BOX);
    // The editable list's entry carries the name as well.
    EXPECT_EQ(nameOf(gtk_widget_get_accessible(gtk_bin_get_child(GTK_BIN(form.cb_Free.widget())))), "Free text");
    // A label whose text changes renames its box.
    form.lb_Phone.Caption("Mobile phone number");
    EXPECT_EQ(nameOf(accessible(form.txt_Phone)), "Mobile phone number");
}

namespace {
class HostForm : public Form {
public:
    // SampleControl is created 900x450 twips in size and placed at (750,300), which is 60x30
    // pixels at (50,20).
    HostForm() : Form("HostForm"), Editor(*this, "Editor", -1, CLSID_SampleControl, 900, 450) {
        Move(0, 0, 3000, 1500);
        Editor.Move(750, 300, 900, 450);
    }
    OleControl Editor;
};
}  // namespace

TEST_F(AccessTest, AHostedControlCarriesItsNameAndRole) {
    // The sample library is registered before the form exists and unregistered only after the
    // inner block has destroyed the form and its hosted control.
    ASSERT_EQ(activex::testing::registerLibrary(SAMPLE_CONTROL_PATH), S_OK);
    {
        HostForm form;
        form.Editor.AccessibleName("Audio editor");
        show(form);
        AtkObject* object = accessible(form.Editor);
        EXPECT_EQ(nameOf(object), "Audio editor");
        // The default Graphic role is read as a drawing area until the program gives another role.
        EXPECT_EQ(atk_object_get_role(object), ATK_ROLE_DRAWING_AREA);
        form.Editor.AccessibleRole(HostedRole::PushButton);
        EXPECT_EQ(atk_object_get_role(object), ATK_ROLE_PUSH_BUTTON);
        // A control with no Value to read tells none, even as a slider.
        form.Editor.AccessibleRole(HostedRole::Slider);
        EXPECT_EQ(atk_object_get_role(object), ATK_ROLE_SLIDER);
        // The sample control has no Value to read, so even as a slider it reports no range.
        EXPECT_EQ(atk_value_get_range(ATK_VALUE(object)), nullptr);
    }
    activex::testing::registerLibrary(SAMPLE_CONTROL_PATH, true);
}
