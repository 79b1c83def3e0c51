#include "windows/windows.h"

#include "fixture.h"

#include "activex/testing/test_host.h"
#include "sample_control.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

using namespace forms;
using formstest::FormsTest;
using formstest::pixel;

namespace {

class HostForm : public Form {
public:
    HostForm()
        : Form("HostForm"), fr_Main(*this, "fr_Main"),
          AudioSliderType21(fr_Main, "AudioSliderType21", -1, CLSID_SampleControl, 900, 450) {
        Move(0, 0, 3000, 1500);
        BackColor(0xFFFFFF);
        fr_Main.Move(0, 0, 3000, 1500);
        AudioSliderType21.Move(750, 300, 900, 450);  // 50, 20 pixels; 60 x 30
    }
    Frame fr_Main;
    OleControl AudioSliderType21;
};

class OleControlTest : public FormsTest {
protected:
    void SetUp() override {
        FormsTest::SetUp();
        ASSERT_EQ(activex::testing::registerLibrary(SAMPLE_CONTROL_PATH), S_OK);
    }
    void TearDown() override {
        FormsTest::TearDown();
        activex::testing::registerLibrary(SAMPLE_CONTROL_PATH, true);
    }
};

// The pointer crossing the control's window as the toolkit reports it, on any display.
void crossing(OleControl& control, GdkEventType type) {
    GdkWindow* window = gtk_widget_get_window(control.widget());
    GdkEvent* event = gdk_event_new(type);
    event->crossing.window = GDK_WINDOW(g_object_ref(window));
    event->crossing.send_event = TRUE;
    event->crossing.mode = GDK_CROSSING_NORMAL;
    event->crossing.detail = GDK_NOTIFY_ANCESTOR;
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window))));
    gtk_main_do_event(event);
    gdk_event_free(event);
}

}  // namespace

TEST_F(OleControlTest, ControlPlacedByClsidIsDrawnAndReceivesClicks) {
    HostForm form;
    auto& control = form.AudioSliderType21;
    ASSERT_NE(control.Object(), nullptr);
    ASSERT_NE(control.hWnd(), nullptr);
    std::vector<std::pair<long, long>> clicks;
    ASSERT_TRUE(control.connectEvents(DIID_ISampleControlEvents));
    control.Event = [&](DISPID id, DISPPARAMS* params) {
        if (id == kClickEvent && params->cArgs == 2)
            clicks.emplace_back(params->rgvarg[1].lVal, params->rgvarg[0].lVal);
    };
    form.Show();
    drive::pump(std::chrono::milliseconds(30));
    cairo_surface_t* shot = drive::capture(form);
    EXPECT_EQ(pixel(shot, 10, 10), 0xFFFFFFu);
    EXPECT_EQ(pixel(shot, 52, 22), 0xFF0000u);   // the sample paints its colour, red
    EXPECT_EQ(pixel(shot, 108, 48), 0xFF0000u);
    EXPECT_EQ(pixel(shot, 112, 52), 0xFFFFFFu);
    cairo_surface_destroy(shot);

    drive::click(control);
    drive::pump();
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0], (std::pair<long, long>{30, 15}));

    // Hidden through the extender: its window and its pixels go.
    control.Visible(false);
    drive::pump();
    EXPECT_FALSE(form.AudioSliderType21.site().visible());
    EXPECT_FALSE(IsWindowVisible(control.hWnd()));
    shot = drive::capture(form);
    EXPECT_EQ(pixel(shot, 60, 30), 0xFFFFFFu);
    cairo_surface_destroy(shot);
    control.Visible(true);
    EXPECT_TRUE(IsWindowVisible(control.hWnd()));
}

TEST_F(OleControlTest, AnUnknownClassRaises429) {
    HostForm form;
    try {
        OleControl missing(form, "missing", -1, com::guid("{00000000-1111-2222-3333-444444444444}"), 300, 300);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.Number(), 429);
    }
}

// The hosted controls end their hover by asking where the pointer is. A display that knows the
// pointer only over the program's windows keeps its last place there, so the toolkit's leave
// of the control's window is what tells that it has gone.
TEST_F(OleControlTest, ThePointerIsOffTheControlOnceItHasLeftItsWindow) {
    HostForm form;
    auto& control = form.AudioSliderType21;
    form.Show();
    ASSERT_TRUE(drive::waitUntil([&] { return gtk_widget_get_mapped(control.widget()); }));
    drive::pump(std::chrono::milliseconds(30));
    auto over = [&] {
        POINT p{};
        GetCursorPos(&p);
        RECT r{};
        GetWindowRect(control.hWnd(), &r);
        return PtInRect(&r, p) != FALSE;
    };
    GdkDisplay* display = gdk_display_get_default();
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    // Only the X server lets a program put the pointer somewhere.
    const bool movable = GDK_IS_X11_DISPLAY(display);
    auto warp = [&](int x, int y) {
        gdk_device_warp(pointer, gdk_display_get_default_screen(display), x, y);
        gdk_display_sync(display);
        drive::pump();
    };
    if (movable) {
        int left = 0, top = 0;
        gdk_window_get_origin(gtk_widget_get_window(control.widget()), &left, &top);
        warp(left + 30, top + 15);
        EXPECT_TRUE(over());
    }
    crossing(control, GDK_LEAVE_NOTIFY);
    EXPECT_FALSE(over());
    crossing(control, GDK_ENTER_NOTIFY);
    if (movable) {
        EXPECT_TRUE(over());
        warp(1200, 1000);  // off the form altogether
        EXPECT_FALSE(over());
    }
}
