#include "gdi/gdi.h"
#include "windows/windows.h"

#include "forms/olecontrol.h"
#include "forms/internal.h"

#include "com/object.h"

#include <gtk/gtk-a11y.h>

namespace forms {

class OleControl::Sink final : public com::SingleInterfaceObject<IDispatch> {
public:
    Sink(OleControl* owner, REFIID events) : owner_(owner), events_(events) {}
    void detach() { owner_ = nullptr; }

    HRESULT GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info) *info = nullptr;
        return DISP_E_BADINDEX;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
        if (owner_ && owner_->Event) fire([&] { owner_->Event(id, params); });
        return S_OK;
    }

private:
    bool offers(REFIID riid) const override { return riid == IID_IDispatch || riid == events_; }

    OleControl* owner_;
    IID events_;
};

namespace {

// The hosted controls ask where the pointer is (their hover looks end when it leaves), and the
// toolkit forwards no leave to their windows: the display tells. A display that knows the pointer
// only over the program's own windows (Wayland) keeps telling the last place there once it has
// gone, so the toolkit's leave of a hosted control's window, or no window of ours under the
// pointer, puts it nowhere until it comes back. While a control has the capture (a button held
// on it) the pointer is the control's wherever it goes, and the motion delivered to it says
// where: that display cannot tell a point off our windows. Only the thread that runs the toolkit
// may ask it; other threads get the last position input delivered.
DWORD toolkitThread = 0;
bool leftTheControls = false;
constexpr POINT kNowhere{-0x40000000, -0x40000000};
constexpr unsigned kButtonsHeld =
    GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK | GDK_BUTTON4_MASK | GDK_BUTTON5_MASK;

// While a button is held the pointer belongs to the control it was pressed on, wherever it is.
bool buttonHeld(GdkDisplay* display, GdkDevice* pointer) {
    GdkModifierType state{};
    gdk_device_get_state(pointer, gdk_screen_get_root_window(gdk_display_get_default_screen(display)), nullptr,
                         &state);
    return state & kButtonsHeld;
}

bool pointerOnScreen(POINT* screen) {
    if (GetCurrentThreadId() != toolkitThread) return false;
    if (GetCapture()) return false;  // the last motion delivered
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return false;
    if (leftTheControls || (!gdk_device_get_window_at_position(pointer, nullptr, nullptr) &&
                            !buttonHeld(display, pointer))) {
        *screen = kNowhere;
        return true;
    }
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    *screen = POINT{x, y};
    return true;
}

void askTheDisplayForThePointer() {
    static const bool installed = [] {
        toolkitThread = GetCurrentThreadId();
        windows::setCursorSource(&pointerOnScreen);
        return true;
    }();
    (void)installed;
}

}  // namespace

namespace {

// Accessibility: the control's surface is a drawing area whose accessible object can also tell a
// value (a slider's), asked of the control when a screen reader reads it.
using ValueSource = std::function<bool(double& value, double& minimum, double& maximum)>;
constexpr const char* kValueSource = "forms-hosted-value";

struct HostAccessible {
    GtkWidgetAccessible parent;
};
struct HostAccessibleClass {
    GtkWidgetAccessibleClass parent;
};

bool hostValue(AtkValue* object, double& value, double& minimum, double& maximum) {
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(object));
    auto* source = widget ? static_cast<ValueSource*>(g_object_get_data(G_OBJECT(widget), kValueSource)) : nullptr;
    value = minimum = maximum = 0;
    return source && (*source)(value, minimum, maximum);
}

void hostValueGet(AtkValue* object, double* value, gchar** text) {
    double v, lo, hi;
    hostValue(object, v, lo, hi);
    if (value) *value = v;
    if (text) *text = g_strdup_printf("%ld", static_cast<long>(v));
}

AtkRange* hostValueRange(AtkValue* object) {
    double v, lo, hi;
    if (!hostValue(object, v, lo, hi)) return nullptr;
    return atk_range_new(lo, hi, nullptr);
}

void setDouble(GValue* out, double number) {
    g_value_init(out, G_TYPE_DOUBLE);
    g_value_set_double(out, number);
}

void hostValueInit(gpointer ifacePointer, gpointer) {
    auto* iface = static_cast<AtkValueIface*>(ifacePointer);
    iface->get_value_and_text = hostValueGet;
    iface->get_range = hostValueRange;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    iface->get_current_value = [](AtkValue* o, GValue* out) {
        double v, lo, hi;
        hostValue(o, v, lo, hi);
        setDouble(out, v);
    };
    iface->get_minimum_value = [](AtkValue* o, GValue* out) {
        double v, lo, hi;
        hostValue(o, v, lo, hi);
        setDouble(out, lo);
    };
    iface->get_maximum_value = [](AtkValue* o, GValue* out) {
        double v, lo, hi;
        hostValue(o, v, lo, hi);
        setDouble(out, hi);
    };
    G_GNUC_END_IGNORE_DEPRECATIONS
}

GType hostAccessibleType() {
    static const GType type = [] {
        const GTypeInfo info{sizeof(HostAccessibleClass), nullptr, nullptr, nullptr, nullptr, nullptr,
                             sizeof(HostAccessible), 0, nullptr, nullptr};
        GType t = g_type_register_static(GTK_TYPE_WIDGET_ACCESSIBLE, "FormsHostedAccessible", &info, GTypeFlags(0));
        const GInterfaceInfo value{hostValueInit, nullptr, nullptr};
        g_type_add_interface_static(t, ATK_TYPE_VALUE, &value);
        return t;
    }();
    return type;
}

struct HostArea {
    GtkDrawingArea parent;
};
struct HostAreaClass {
    GtkDrawingAreaClass parent;
};

GtkWidget* newHostArea() {
    static const GType type = [] {
        const GTypeInfo info{sizeof(HostAreaClass), nullptr, nullptr,
                             [](gpointer klass, gpointer) {
                                 gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), hostAccessibleType());
                                 gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(klass), ATK_ROLE_DRAWING_AREA);
                             },
                             nullptr, nullptr, sizeof(HostArea), 0, nullptr, nullptr};
        return g_type_register_static(GTK_TYPE_DRAWING_AREA, "FormsHostedArea", &info, GTypeFlags(0));
    }();
    return GTK_WIDGET(g_object_new(type, nullptr));
}

// A number property of the control, through its dispatch interface.
bool numberProperty(IDispatch* object, const char16_t* name, double& out) {
    if (!object) return false;
    std::u16string wide(name);
    LPOLESTR names[] = {wide.data()};
    DISPID id = DISPID_UNKNOWN;
    if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, 0, &id))) return false;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    com::Variant result;
    if (FAILED(object->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr))) return false;
    com::Variant number;
    if (FAILED(VariantChangeType(&number, &result, 0, VT_R8))) return false;
    out = number.dblVal;
    return true;
}

}  // namespace

OleControl::OleControl(Container& parent, std::string name, int index, REFCLSID clsid, long width, long height)
    : Control(parent, std::move(name), index, newHostArea()), site_(activex::ControlSite::make()) {
    askTheDisplayForThePointer();
    apartment_ = SUCCEEDED(CoInitialize(nullptr));
    Control::Move(0, 0, width, height);
    if (FAILED(site_->create(clsid))) raise(429, "ActiveX component can't create object");
    site_->setExtentPixels(toPixels(width), toPixels(height));
    site_->onPosRectChange([this](const RECT& rect) { followControl(rect); });
    site_->activate(ParentForm().hWnd(), pixelRect());
    site_->control()->QueryInterface(IID_IDispatch, dispatch_.putVoid());
    if (HWND hwnd = site_->controlWindow()) {
        presented_ = hwnd;
        windows::setPresenter(hwnd, this);
        InvalidateRect(hwnd, nullptr, TRUE);
    }
    GtkWidget* area = widget();
    gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                    GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
    g_signal_connect(area, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, OleControl* self) -> gboolean {
                         self->draw(cr);
                         return TRUE;
                     }),
                     this);
    g_signal_connect(area, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, OleControl* self) -> gboolean {
                         if (e->type != GDK_BUTTON_PRESS) return TRUE;
                         leftTheControls = false;
                         self->mouse(e->button == 3 ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, e->x, e->y, e->state);
                         return TRUE;
                     }),
                     this);
    g_signal_connect(area, "button-release-event", G_CALLBACK(+[](GtkWidget* w, GdkEventButton* e, OleControl* self) -> gboolean {
                         self->mouse(e->button == 3 ? WM_RBUTTONUP : WM_LBUTTONUP, e->x, e->y, e->state);
                         // Let go off the control: the leave came while the button was held.
                         if (e->x < 0 || e->y < 0 || e->x >= gtk_widget_get_allocated_width(w) ||
                             e->y >= gtk_widget_get_allocated_height(w))
                             leftTheControls = true;
                         return TRUE;
                     }),
                     this);
    g_signal_connect(area, "motion-notify-event", G_CALLBACK(+[](GtkWidget*, GdkEventMotion* e, OleControl* self) -> gboolean {
                         leftTheControls = false;
                         self->mouse(WM_MOUSEMOVE, e->x, e->y, e->state);
                         return TRUE;
                     }),
                     this);
    // A display that reports no leave while a button is held (Wayland) tells of the pointer
    // crossing the control's window by the crossing alone, with no motion: it is one all the same.
    g_signal_connect(area, "enter-notify-event", G_CALLBACK(+[](GtkWidget*, GdkEventCrossing* e, OleControl* self) -> gboolean {
                         leftTheControls = false;
                         if (e->mode == GDK_CROSSING_NORMAL && (e->state & kButtonsHeld))
                             self->mouse(WM_MOUSEMOVE, e->x, e->y, e->state);
                         return FALSE;
                     }),
                     this);
    g_signal_connect(area, "leave-notify-event", G_CALLBACK(+[](GtkWidget*, GdkEventCrossing* e, OleControl* self) -> gboolean {
                         if (e->mode == GDK_CROSSING_NORMAL && (e->state & kButtonsHeld))
                             self->mouse(WM_MOUSEMOVE, e->x, e->y, e->state);
                         else if (e->detail != GDK_NOTIFY_INFERIOR && !GetCapture())
                             leftTheControls = true;
                         return FALSE;
                     }),
                     this);
    g_signal_connect(area, "size-allocate", G_CALLBACK(+[](GtkWidget*, GdkRectangle*, OleControl* self) {
                         self->followScreen();
                     }),
                     this);
    g_object_set_data_full(G_OBJECT(area), kValueSource,
                           new ValueSource([this](double& v, double& lo, double& hi) { return sliderValue(v, lo, hi); }),
                           [](gpointer source) { delete static_cast<ValueSource*>(source); });
    g_signal_connect(ParentForm().window(), "configure-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, OleControl* self) -> gboolean {
                         self->followScreen();
                         return FALSE;
                     }),
                     this);
}

OleControl::~OleControl() {
    g_object_set_data(G_OBJECT(widget()), kValueSource, nullptr);
    g_signal_handlers_disconnect_matched(ParentForm().window(), G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
    if (point_) point_->Unadvise(cookie_);
    point_.reset();
    if (sink_) {
        sink_->detach();
        sink_->Release();
    }
    if (presented_) windows::setPresenter(presented_, nullptr);
    dispatch_.reset();
    site_->onPosRectChange(nullptr);
    site_->close();
    site_.reset();
    if (apartment_) CoUninitialize();
}

// In the form's client area, through the frames that hold the control: the control's window is a
// child of the form's.
RECT OleControl::pixelRect() const {
    long left = Left(), top = Top();
    for (auto* frame = dynamic_cast<const Control*>(&Parent()); frame;
         frame = dynamic_cast<const Control*>(&frame->Parent())) {
        left += frame->Left();
        top += frame->Top();
    }
    int x = toPixels(left), y = toPixels(top);
    return RECT{x, y, x + toPixels(Width()), y + toPixels(Height())};
}

// The control changed its own shape (an orientation, a border, a size put): the form shows it so.
void OleControl::followControl(const RECT& rect) {
    const RECT now = pixelRect();
    Control::Move(Left() + toTwips(rect.left - now.left), Top() + toTwips(rect.top - now.top),
                  toTwips(rect.right - rect.left), toTwips(rect.bottom - rect.top));
}

// The pointer's position comes from the display in screen coordinates, so the form's window sits
// where the form's client area really is (a window manager places and frames it as it likes).
void OleControl::followScreen() {
    HWND form = site_ ? site_->parentWindow() : nullptr;
    GtkWidget* window = ParentForm().window();
    GdkWindow* onScreen = gtk_widget_get_window(window);
    if (!form || !onScreen) return;
    int x = 0, y = 0, clientX = 0, clientY = 0;
    gdk_window_get_origin(onScreen, &x, &y);
    if (!gtk_widget_translate_coordinates(ParentForm().fixed(), window, 0, 0, &clientX, &clientY)) return;
    RECT now{};
    GetWindowRect(form, &now);
    if (now.left != x + clientX || now.top != y + clientY)
        SetWindowPos(form, nullptr, x + clientX, y + clientY, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void OleControl::Visible(bool visible) {
    Control::Visible(visible);
    if (site_) site_->setVisible(visible);
}

void OleControl::Move(long left, long top, long width, long height) {
    Control::Move(left, top, width, height);
    if (site_ && site_->control()) {
        site_->setExtentPixels(toPixels(Width()), toPixels(Height()));
        site_->move(pixelRect());
    }
}

bool OleControl::connectEvents(REFIID events) {
    if (point_) point_->Unadvise(cookie_);
    point_.reset();
    com::ComPtr<IConnectionPointContainer> container;
    if (FAILED(site_->control()->QueryInterface(IID_IConnectionPointContainer, container.putVoid()))) return false;
    if (FAILED(container->FindConnectionPoint(events, point_.put()))) return false;
    if (sink_) {
        sink_->detach();
        sink_->Release();
    }
    sink_ = new Sink(this, events);
    if (FAILED(point_->Advise(static_cast<IDispatch*>(sink_), &cookie_))) {
        point_.reset();
        return false;
    }
    return true;
}

void OleControl::AccessibleRole(HostedRole role) {
    role_ = role;
    static constexpr AtkRole roles[] = {ATK_ROLE_DRAWING_AREA, ATK_ROLE_PUSH_BUTTON, ATK_ROLE_SLIDER, ATK_ROLE_LABEL};
    atk_object_set_role(gtk_widget_get_accessible(widget()), roles[static_cast<int>(role)]);
    valueMayHaveChanged();
}

bool OleControl::sliderValue(double& value, double& minimum, double& maximum) const {
    if (role_ != HostedRole::Slider) return false;
    IDispatch* object = Object();
    return numberProperty(object, u"Value", value) && numberProperty(object, u"Min", minimum) &&
           numberProperty(object, u"Max", maximum);
}

// A slider draws itself anew when its value moves: a screen reader hears of the new value then.
void OleControl::valueMayHaveChanged() {
    double value, minimum, maximum;
    if (!sliderValue(value, minimum, maximum) || value == toldValue_) return;
    toldValue_ = value;
    AtkObject* accessible = gtk_widget_get_accessible(widget());
    gchar* text = g_strdup_printf("%ld", static_cast<long>(value));
    g_signal_emit_by_name(accessible, "value-changed", value, text);
    g_free(text);
    g_object_notify(G_OBJECT(accessible), "accessible-value");
}

void OleControl::invalidated(HWND, const RECT&) {
    gtk_widget_queue_draw(widget());
    if (role_ == HostedRole::Slider) valueMayHaveChanged();
}

void OleControl::moved(HWND, const RECT&) { gtk_widget_queue_draw(widget()); }

void OleControl::shown(HWND, bool visible) { gtk_widget_set_visible(widget(), visible && Control::Visible()); }

void OleControl::destroyed(HWND hwnd) {
    if (hwnd == presented_) presented_ = nullptr;
}

void OleControl::draw(void* context) {
    if (!presented_) return;
    // A paint the control still owes runs now, so that the frame shows its latest pixels.
    UpdateWindow(presented_);
    cairo_surface_t* surface = gdi::windowSurface(presented_);
    if (!surface) return;
    auto* cr = static_cast<cairo_t*>(context);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
}

void OleControl::mouse(UINT message, double x, double y, unsigned state) {
    if (!presented_ || !Enabled()) return;
    WPARAM keys = 0;
    if (state & GDK_BUTTON1_MASK) keys |= MK_LBUTTON;
    if (message == WM_LBUTTONDOWN) keys |= MK_LBUTTON;
    if (message == WM_LBUTTONUP) keys &= ~static_cast<WPARAM>(MK_LBUTTON);
    SendMessageA(presented_, message, keys, MAKELPARAM(static_cast<int>(x), static_cast<int>(y)));
}

}  // namespace forms
