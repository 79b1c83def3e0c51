/*
 * Checks that byte strings the program hands to forms controls, in Windows-1252 or UTF-8, are
 * shown by GTK as valid UTF-8 and read back from each property as exactly the bytes given.
 * TextForm places a label, a text box, two combo boxes and a menu, and records the text reported
 * at each Click and Change. Each case sets the text everywhere, shows the form, then compares
 * every widget with the expected UTF-8 and every property with the original bytes. InvalidUtf8Log
 * counts GTK's invalid-UTF-8 complaints, which must stay at the single one the probe causes.
 */
#include "fixture.h"

#include <cairo.h>
#include <gtk/gtk.h>

#include "testing/glib_log.h"

using namespace forms;
using formstest::FormsTest;

namespace {

class TextForm : public Form {
public:
    // cb_Free is built with vbComboDropdown, so its widget carries an entry that shownEntry can
    // read.
    TextForm()
        : Form("TextForm"), lb_Custom(*this, "lb_Custom"), txtbox_dialcode(*this, "txtbox_dialcode"),
          cb_List(*this, "cb_List"), cb_Free(*this, "cb_Free", -1, vbComboDropdown), FileMenu(*this, "FileMenu", "&File") {
        Move(0, 0, 4500, 3000);
        lb_Custom.Move(0, 0, 4500, 400);
        txtbox_dialcode.Move(0, 500, 3000, 375);
        cb_List.Move(0, 1000, 3000, 375);
        cb_Free.Move(0, 1500, 3000, 375);
        // Click records the combo's text at the moment of the event, so the selection made by
        // drive::choose can be checked as the program's bytes.
        cb_List.Click = [this] { clicks.push_back(cb_List.Text()); };
        txtbox_dialcode.Change = [this] { changes.push_back(txtbox_dialcode.Text()); };
    }
    Label lb_Custom;
    TextBox txtbox_dialcode;
    ComboBox cb_List;
    ComboBox cb_Free;
    Menu FileMenu;
    std::vector<std::string> clicks;
    std::vector<std::string> changes;
};

// A text box's widget is the GtkEntry itself; a combo with an entry holds it as its bin child.
std::string shownEntry(GtkWidget* widget) {
    GtkWidget* entry = GTK_IS_ENTRY(widget) ? widget : gtk_bin_get_child(GTK_BIN(widget));
    return gtk_entry_get_text(GTK_ENTRY(entry));
}

}  // namespace

// The program's text is bytes: the service's lists in Windows-1252 from the Windows-era service
// and in UTF-8 from a modern one. Each control shows it as UTF-8 and gives back the bytes it was
// given; nothing invalid reaches the toolkit.
TEST_F(FormsTest, TheProgramsTextIsShownAsUtf8AndReadBackAsItsBytes) {
    fixtures::InvalidUtf8Log log;
    {
        // The log sees the toolkit's complaint, so its silence below means something.
        Form probe("probe");
        // Pango is handed bytes that are not UTF-8 directly, without any control, so the log is
        // shown to catch the complaint.
        PangoLayout* layout = gtk_widget_create_pango_layout(probe.window(), nullptr);
        pango_layout_set_text(layout, "M\xE9xico", -1);
        g_object_unref(layout);
        ASSERT_EQ(log.messages().size(), 1u);
    }
    const struct {
        std::string program;
        std::string shown;
    } cases[] = {
        {"Telcel M\xE9xico", "Telcel M\xC3\xA9xico"},      // Windows-1252
        {"Telcel M\xC3\xA9xico", "Telcel M\xC3\xA9xico"},  // UTF-8
        {"\x80 1.99 \x93USD\x94", "\xE2\x82\xAC 1.99 \xE2\x80\x9CUSD\xE2\x80\x9D"},
        {"AT&T", "AT&T"},
    };
    for (const auto& c : cases) {
        TextForm form;
        form.Caption("Tavimo " + c.program);
        form.lb_Custom.Caption(c.program);
        form.lb_Custom.ToolTipText(c.program);
        form.txtbox_dialcode.Text(c.program);
        form.cb_List.AddItem("USA");
        form.cb_List.AddItem(c.program);
        form.cb_Free.AddItem(c.program);
        form.FileMenu.Caption(c.program);
        form.Show();
        // Selects item 1 as a user would, which fires cb_List's Click.
        drive::choose(form.cb_List, 1);
        form.cb_Free.Text(c.program);
        cairo_surface_destroy(drive::capture(form));

        EXPECT_EQ(gtk_window_get_title(GTK_WINDOW(form.window())), "Tavimo " + c.shown);
        EXPECT_EQ(gtk_label_get_text(GTK_LABEL(gtk_bin_get_child(GTK_BIN(form.lb_Custom.widget())))), c.shown);
        gchar* tip = gtk_widget_get_tooltip_text(form.lb_Custom.widget());
        EXPECT_EQ(std::string(tip ? tip : ""), c.shown);
        g_free(tip);
        // The menu turns a lone '&' into GTK's mnemonic '_', so only the menu shows "AT_T".
        EXPECT_EQ(gtk_menu_item_get_label(GTK_MENU_ITEM(form.FileMenu.item())), c.shown == "AT&T" ? "AT_T" : c.shown);
        EXPECT_EQ(shownEntry(form.txtbox_dialcode.widget()), c.shown);
        EXPECT_EQ(drive::shownItems(form.cb_List), (std::vector<std::string>{"USA", c.shown}));
        EXPECT_EQ(shownEntry(form.cb_Free.widget()), c.shown);

        EXPECT_EQ(form.Caption(), "Tavimo " + c.program);
        EXPECT_EQ(form.lb_Custom.Caption(), c.program);
        EXPECT_EQ(form.txtbox_dialcode.Text(), c.program);
        // Setting Text fires Change, and the last text it reported must be the program's bytes.
        EXPECT_EQ(form.changes.back(), c.program);
        EXPECT_EQ(form.cb_List.Text(), c.program);
        EXPECT_EQ(form.clicks, std::vector<std::string>{c.program});
        EXPECT_EQ(form.cb_List.List(1), c.program);
        EXPECT_EQ(form.cb_Free.Text(), c.program);
        // Setting cb_Free's text to that of its one item selects index 0.
        EXPECT_EQ(form.cb_Free.ListIndex(), 0);

        // Once the user changes it, a box holds what was typed, in UTF-8.
        form.txtbox_dialcode.SelStart(1000);
        // SelStart past the end puts the caret at the end. After a user's edit, Text gives the
        // shown UTF-8 rather than the original bytes.
        drive::type(form.txtbox_dialcode, "\xC3\xA9");
        EXPECT_EQ(form.txtbox_dialcode.Text(), c.shown + "\xC3\xA9");
        form.txtbox_dialcode.SelStart(0);
        // SelText inserts program bytes at the start, converted like any other program text.
        form.txtbox_dialcode.SelText(c.program);
        EXPECT_EQ(shownEntry(form.txtbox_dialcode.widget()), c.shown + c.shown + "\xC3\xA9");
        form.Unload();
        drive::pump();
    }
    // Only the probe's complaint was logged, so no control passed invalid UTF-8 to GTK.
    EXPECT_EQ(log.messages().size(), 1u);
}
