/*
 * Embeds a WebKit view as a form control that loads only http and https addresses. The constructor
 * connects two signals. decide-policy refuses navigation to any other scheme except about:blank.
 * load-changed clears the busy flag and raises DocumentComplete with the final address once a load
 * finishes. Navigate sets the flag before it starts a load.
 */
#include "forms/browser.h"
#include "forms/internal.h"
#include "win32/ascii_text.h"

#include <webkit2/webkit2.h>


namespace forms {

bool isWebAddress(const std::string& url) {
    return win32::startsWithNoCase(url, "http://") || win32::startsWithNoCase(url, "https://");
}

namespace {

GtkWidget* newView() {
    // GTK must be initialised before the first widget is made.
    internal::ensureGtk();
    GtkWidget* view = webkit_web_view_new();
    WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
    // Software drawing keeps the page's pixels in the widget, where screenshots find them.
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    return view;
}

}  // namespace

WebBrowser::WebBrowser(Container& parent, std::string name, int index)
    : Control(parent, std::move(name), index, newView()) {
    g_signal_connect(widget(), "decide-policy",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    WebBrowser*) -> gboolean {
                         // Response decisions, about a resource already received, keep the default
                         // handling; only navigation requests reach the address check.
                         if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
                         auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
                         WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
                         WebKitURIRequest* request = webkit_navigation_action_get_request(action);
                         const char* uri = webkit_uri_request_get_uri(request);
                         // A request with no address is let through.
                         if (uri && !isWebAddress(uri) && std::string(uri) != "about:blank") {
                             webkit_policy_decision_ignore(decision);
                             return TRUE;
                         }
                         return FALSE;
                     }),
                     this);
    g_signal_connect(widget(), "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, WebBrowser* self) {
                         if (event != WEBKIT_LOAD_FINISHED) return;
                         // The flag is cleared before the handler runs, so DocumentComplete sees
                         // the control as no longer busy.
                         self->busy_ = false;
                         const char* uri = webkit_web_view_get_uri(view);
                         std::string url = uri ? uri : "";
                         fire([&] { if (self->DocumentComplete) self->DocumentComplete(url); });
                     }),
                     this);
}

void WebBrowser::Navigate(const std::string& url) {
    // Any other address is dropped without raising, and busy keeps its value.
    if (!isWebAddress(url)) return;
    busy_ = true;
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(widget()), url.c_str());
}

std::string WebBrowser::LocationURL() const {
    const char* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(widget()));
    return uri ? uri : "";
}

}  // namespace forms
