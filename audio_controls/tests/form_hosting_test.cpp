// The controls hosted in a form as the program hosts them, driven by the display's real pointer.

#include "fixture.h"

#include "forms/olecontrol.h"
#include "windows/windows.h"
#include "interfaces.h"

#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

using namespace forms;
using formstest::pixel;

namespace {

// A form placed away from the screen's corner, the control in a frame away from the form's.
class HostForm : public Form {
public:
    HostForm(REFCLSID clsid, long width, long height)
        : Form("HostForm"), fr_Main(*this, "fr_Main"), hosted(fr_Main, "hosted", -1, clsid, width, height) {
        Move(1500, 1200, 6000, 4500);  // 100, 80 pixels; 400 x 300
        BackColor(0xFFFFFF);
        fr_Main.Move(600, 450, 5000, 3600);
        hosted.Move(300, 300, width, height);  // 60, 50 pixels into the form
    }
    Frame fr_Main;
    OleControl hosted;
};

class FormHosting : public formstest::FormsTest {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(std::system((std::string(REGSVR_PATH) + " " + SONDREL_PATH).c_str()), 0);
    }

    // Moves the display's pointer as a user's hand does, through the X server's test extension.
    static void movePointer(int screenX, int screenY) {
        Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
        XTestFakeMotionEvent(display, -1, screenX, screenY, CurrentTime);
        XFlush(display);
    }
    // The control's point (x, y) on the screen.
    static void movePointerOnto(OleControl& control, int x, int y) {
        int left = 0, top = 0;
        gdk_window_get_origin(gtk_widget_get_window(control.widget()), &left, &top);
        GtkAllocation a;
        gtk_widget_get_allocation(control.widget(), &a);
        if (!gtk_widget_get_has_window(control.widget())) {
            left += a.x;
            top += a.y;
        }
        movePointer(left + x, top + y);
    }
    static std::uint32_t formPixel(Form& form, int x, int y) {
        cairo_surface_t* shot = drive::capture(form);
        std::uint32_t p = pixel(shot, x, y);
        cairo_surface_destroy(shot);
        return p;
    }
    static void show(Form& form) {
        form.Show();
        ASSERT_TRUE(drive::waitUntil([&] { return gtk_widget_get_mapped(form.window()); }));
        drive::pump(std::chrono::milliseconds(50));
    }
};

std::uint32_t rgb(COLORREF c) { return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF); }

TEST_F(FormHosting, AFlatButtonsRaisedFrameEndsWhenThePointerLeaves) {
    HostForm form(sondrel::CLSID_AudioFlatButton, 1500, 375);  // 100 x 25
    if (!GDK_IS_X11_DISPLAY(gdk_display_get_default()))
        GTEST_SKIP() << "the pointer is moved through the X server's test extension";
    show(form);
    // The right edge: the dark shadow of the raised frame, the plain shadow of the flat one.
    const int edgeX = 60 + 99, edgeY = 50 + 12;
    const std::uint32_t raised = rgb(GetSysColor(COLOR_3DDKSHADOW)), flat = rgb(GetSysColor(COLOR_BTNSHADOW));
    ASSERT_NE(raised, flat);
    auto edge = [&] { return formPixel(form, edgeX, edgeY); };

    movePointer(1200, 1000);
    EXPECT_TRUE(drive::waitUntil([&] { return edge() == flat; }));
    movePointerOnto(form.hosted, 50, 12);
    EXPECT_TRUE(drive::waitUntil([&] { return edge() == raised; }));
    // Onto a bare spot of the form, then back, then off the window altogether.
    movePointerOnto(form.hosted, -30, -20);
    EXPECT_TRUE(drive::waitUntil([&] { return edge() == flat; }));
    movePointerOnto(form.hosted, 98, 24);
    EXPECT_TRUE(drive::waitUntil([&] { return edge() == raised; }));
    movePointer(1200, 1000);
    EXPECT_TRUE(drive::waitUntil([&] { return edge() == flat; }));
}

// A put through the control's own dispatch, as the program's late-bound calls make it.
void put(OleControl& control, DISPID id, com::Variant value) {
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&value, &named, 1, 1};
    ASSERT_EQ(control.Object()->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr,
                                       nullptr, nullptr),
              S_OK);
}

TEST_F(FormHosting, TheFormFollowsTheSizeAControlGivesItself) {
    HostForm form(sondrel::CLSID_AudioSliderType2, 3000, 225);  // 200 x 15
    show(form);
    auto allocated = [&] {
        GtkAllocation a;
        gtk_widget_get_allocation(form.hosted.widget(), &a);
        return std::pair<int, int>{a.width, a.height};
    };
    ASSERT_TRUE(drive::waitUntil([&] { return allocated() == std::pair<int, int>{200, 15}; }));

    put(form.hosted, 0x10, com::Variant::i4(1));  // Orientation: vertical
    EXPECT_EQ(form.hosted.Width(), 15 * 15);
    EXPECT_EQ(form.hosted.Height(), 200 * 15);
    EXPECT_EQ(form.hosted.Left(), 300);
    EXPECT_TRUE(drive::waitUntil([&] { return allocated() == std::pair<int, int>{15, 200}; }));
    // The whole control shows (its frame, far below the old strip); beside it the form is bare.
    cairo_surface_t* shot = drive::capture(form);
    EXPECT_NE(pixel(shot, 60 + 1, 50 + 100), 0xFFFFFFu);
    EXPECT_NE(pixel(shot, 60 + 1, 50 + 190), 0xFFFFFFu);
    EXPECT_EQ(pixel(shot, 60 + 100, 50 + 7), 0xFFFFFFu);
    cairo_surface_destroy(shot);

    // A size the control refuses: the form shows the size it takes instead.
    form.hosted.Move(300, 300, 3000, 3000);
    EXPECT_EQ(form.hosted.Width(), 15 * 15);
    EXPECT_EQ(form.hosted.Height(), 200 * 15);
}

// The pointer on a hosted control as the toolkit delivers it, in the control's window's
// coordinates; on any display, such as one that knows the pointer only over the program's windows.
void pointerEvent(OleControl& control, GdkEventType type, double x, double y, unsigned state) {
    GdkWindow* window = gtk_widget_get_window(control.widget());
    GdkEvent* event = gdk_event_new(type);
    event->any.window = GDK_WINDOW(g_object_ref(window));
    event->any.send_event = TRUE;
    if (type == GDK_MOTION_NOTIFY) {
        event->motion.x = x;
        event->motion.y = y;
        event->motion.state = state;
    } else if (type == GDK_BUTTON_PRESS || type == GDK_BUTTON_RELEASE) {
        event->button.x = x;
        event->button.y = y;
        event->button.state = state;
        event->button.button = 1;
    } else {
        event->crossing.x = x;
        event->crossing.y = y;
        event->crossing.state = state;
        event->crossing.mode = GDK_CROSSING_NORMAL;
        event->crossing.detail = GDK_NOTIFY_NONLINEAR;
    }
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window))));
    gtk_main_do_event(event);
    gdk_event_free(event);
}

long get(OleControl& control, DISPID id) {
    DISPPARAMS none{};
    com::Variant result;
    if (FAILED(control.Object()->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result,
                                        nullptr, nullptr)))
        return -1;
    return result.vt == VT_I4 ? result.lVal : -1;
}

// A held drag goes on past the window's edges. The pointer's crossings of the control's window
// come while the button is held, with no motion besides where the display knows the pointer only
// over the program's windows (Wayland): the thumb follows to each end all the same, and the
// pointer is where the last event put it. Let go, the pointer is off the form once it leaves.
TEST_F(FormHosting, AHeldDragOfTheSliderFollowsThePointerPastTheWindowsEdges) {
    HostForm form(sondrel::CLSID_AudioSliderType2, 3000, 225);  // 200 x 15, the form 400 wide
    show(form);
    OleControl& slider = form.hosted;
    const DISPID kValue = 0xe;
    auto value = [&] { return get(slider, kValue); };
    auto pointerX = [&] {
        POINT p{};
        GetCursorPos(&p);
        ScreenToClient(slider.hWnd(), &p);
        return p.x;
    };
    auto offTheForm = [&] {
        POINT p{};
        GetCursorPos(&p);
        RECT r{};
        GetWindowRect(form.hWnd(), &r);
        return !PtInRect(&r, p);
    };

    pointerEvent(slider, GDK_BUTTON_PRESS, 7, 7, 0);
    pointerEvent(slider, GDK_MOTION_NOTIFY, 99, 7, GDK_BUTTON1_MASK);
    pointerEvent(slider, GDK_LEAVE_NOTIFY, 900, 30, GDK_BUTTON1_MASK);  // past the right edge
    EXPECT_TRUE(drive::waitUntil([&] { return value() == 100; })) << value();
    EXPECT_EQ(pointerX(), 900);
    pointerEvent(slider, GDK_MOTION_NOTIFY, -700, -40, GDK_BUTTON1_MASK);  // past the left edge
    EXPECT_TRUE(drive::waitUntil([&] { return value() == 0; })) << value();
    EXPECT_EQ(pointerX(), -700);
    pointerEvent(slider, GDK_ENTER_NOTIFY, 193, 7, GDK_BUTTON1_MASK);  // back onto the track's end
    EXPECT_TRUE(drive::waitUntil([&] { return value() == 100; })) << value();
    pointerEvent(slider, GDK_BUTTON_RELEASE, 193, 7, GDK_BUTTON1_MASK);
    pointerEvent(slider, GDK_LEAVE_NOTIFY, 250, 7, 0);
    EXPECT_TRUE(offTheForm()) << "a leave with no button held";
    drive::pump(std::chrono::milliseconds(100));
    EXPECT_EQ(value(), 100);

    // Out in one jump and let go there: the pointer is off the control once let go.
    pointerEvent(slider, GDK_ENTER_NOTIFY, 193, 7, 0);
    pointerEvent(slider, GDK_BUTTON_PRESS, 193, 7, 0);
    pointerEvent(slider, GDK_LEAVE_NOTIFY, -600, 7, GDK_BUTTON1_MASK);
    EXPECT_TRUE(drive::waitUntil([&] { return value() == 0; })) << value();
    EXPECT_EQ(pointerX(), -600);
    pointerEvent(slider, GDK_BUTTON_RELEASE, -600, 7, GDK_BUTTON1_MASK);
    EXPECT_TRUE(offTheForm());
}

}  // namespace
