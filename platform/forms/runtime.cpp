/*
 * Implements the program-facing runtime: error numbers and their texts, the Err object, the fire
 * wrapper that catches errors escaping event handlers, App's folder and name read from
 * /proc/self/exe, MsgBox as a modal GTK dialog, Beep, Now, Rnd and Randomize, and the loop calls
 * DoEvents and Run. The unhandled-error report, MsgBox, Beep, Now and Rnd each ask a hook first
 * and use their own behaviour only when it is empty. Each set...Hook or set...Source call swaps in
 * a new hook and returns the old one so the caller can put it back.
 */
#include "windows/windows.h"

#include "forms/runtime.h"
#include "forms/controls.h"
#include "forms/internal.h"
#include "forms/shown_text.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <random>
#include <utility>

namespace forms {

namespace {

// Built once on first call and used by errorText; numbers not listed here fall through to the
// control texts and then to the generic text.
const std::map<long, const char*>& errorTexts() {
    static const std::map<long, const char*> texts = {
        {3, "Return without GoSub"},
        {5, "Invalid procedure call or argument"},
        {6, "Overflow"},
        {7, "Out of memory"},
        {9, "Subscript out of range"},
        {11, "Division by zero"},
        {13, "Type mismatch"},
        {28, "Out of stack space"},
        {52, "Bad file name or number"},
        {53, "File not found"},
        {54, "Bad file mode"},
        {55, "File already open"},
        {57, "Device I/O error"},
        {58, "File already exists"},
        {61, "Disk full"},
        {62, "Input past end of file"},
        {67, "Too many files"},
        {68, "Device unavailable"},
        {70, "Permission denied"},
        {71, "Disk not ready"},
        {75, "Path/File access error"},
        {76, "Path not found"},
        {91, "Object variable or With block variable not set"},
        {94, "Invalid use of Null"},
        {340, "Control array element doesn't exist"},
        {380, "Invalid property value"},
        {383, "'Text' property is read-only"},
        {424, "Object required"},
        {438, "Object doesn't support this property or method"},
        {481, "Invalid picture"},
        {32755, "Cancel was selected."},
    };
    return texts;
}

// Each hook is a function-local static, so it exists on first use whatever order other files
// initialise in; an empty hook means the default behaviour below applies.
UnhandledErrorHook& unhandledHook() {
    static UnhandledErrorHook hook;
    return hook;
}
MsgBoxHook& msgBoxHook() {
    static MsgBoxHook hook;
    return hook;
}
BeepHook& beepHook() {
    static BeepHook hook;
    return hook;
}
NowSource& nowSource() {
    static NowSource source;
    return source;
}
RandomSource& randomSource() {
    static RandomSource source;
    return source;
}
// A fixed seed makes Rnd give the same sequence on every run until Randomize reseeds it.
std::mt19937& generator() {
    static std::mt19937 gen(12345);
    return gen;
}

// readlink does not add a terminator, so the string is built from the returned length. On failure
// the folder is ".", so App().Path is never empty; /opt/app/bin/game gives /opt/app/bin.
std::string programFolder() {
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return ".";
    std::string path(buffer, static_cast<std::size_t>(n));
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Everything after the last slash; with no slash, npos + 1 wraps to 0 and the whole path is the
// name. On failure the name is empty.
std::string programName() {
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    std::string path(buffer, static_cast<std::size_t>(n));
    return path.substr(path.rfind('/') + 1);
}

}  // namespace

// Looked up in the runtime's table, then among the control errors, and otherwise given the generic
// text.
std::string errorText(long number) {
    auto it = errorTexts().find(number);
    if (it != errorTexts().end()) return it->second;
    if (auto* text = internal::controlErrorText(number)) return text;
    return "Application-defined or object-defined error";
}

// An empty description becomes the standard text for the number, in both what() and Description,
// so error 11 with no text reads "Division by zero".
Error::Error(long number, std::string description, std::string source)
    : std::runtime_error(description.empty() ? errorText(number) : description),
      number_(number),
      description_(description.empty() ? errorText(number) : std::move(description)),
      source_(std::move(source)) {}

void raise(long number, std::string description, std::string source) {
    throw Error(number, std::move(description), std::move(source));
}

void ErrObject::Clear() {
    Number = 0;
    Description.clear();
    Source.clear();
}

// Takes source before description, unlike raise. An empty source becomes App().Title, and Err is
// filled before the throw so code that catches the error reads the same values.
void ErrObject::Raise(long number, std::string source, std::string description) {
    Error error(number, std::move(description), source.empty() ? App().Title : std::move(source));
    set(error);
    throw error;
}

void ErrObject::set(const Error& error) {
    Number = error.Number();
    Description = error.Description();
    Source = error.Source();
}

ErrObject& Err() {
    static ErrObject err;
    return err;
}

// Runs an event handler so that no std::exception leaves it. An Error is recorded in Err and given
// to the unhandled hook, or printed to stderr when there is none. Any other std::exception becomes
// errInvalidProcedureCall carrying its what() text.
void fire(const std::function<void()>& handler) {
    if (!handler) return;
    try {
        handler();
    } catch (const Error& error) {
        Err().set(error);
        if (unhandledHook()) unhandledHook()(error);
        else std::fprintf(stderr, "Run-time error '%ld': %s\n", error.Number(), error.Description().c_str());
    } catch (const std::exception& other) {
        Error error(errInvalidProcedureCall, other.what());
        Err().set(error);
        if (unhandledHook()) unhandledHook()(error);
        else std::fprintf(stderr, "Run-time error: %s\n", other.what());
    }
}

// std::exchange hands back the previous hook, so a test can restore it afterwards.
UnhandledErrorHook setUnhandledErrorHook(UnhandledErrorHook hook) {
    return std::exchange(unhandledHook(), std::move(hook));
}

// Filled once by the lambda; Title starts as the executable's name and the program may change it
// later.
AppObject& App() {
    static AppObject app = [] {
        AppObject a;
        a.Path = programFolder();
        a.EXEName = programName();
        a.Title = a.EXEName;
        return a;
    }();
    return app;
}

// Only backslashes are turned into slashes; a drive letter or any other character is kept as it
// is.
std::string nativePath(const std::string& path) {
    std::string out = path;
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

// The hook receives the call with the title already resolved, so an empty title reaches it as
// App().Title.
int MsgBox(const std::string& prompt, int buttons, const std::string& title) {
    MsgBoxCall call{prompt, buttons, title.empty() ? App().Title : title};
    if (msgBoxHook()) return msgBoxHook()(call);
    internal::ensureGtk();
    GtkMessageType type = GTK_MESSAGE_OTHER;
    const char* icon = nullptr;
    // Bits 0x70 of buttons choose the icon style; any other value keeps GTK_MESSAGE_OTHER and no
    // icon.
    switch (buttons & 0x70) {
    case vbCritical: type = GTK_MESSAGE_ERROR, icon = "dialog-error"; break;
    case vbQuestion: type = GTK_MESSAGE_QUESTION, icon = "dialog-question"; break;
    case vbExclamation: type = GTK_MESSAGE_WARNING, icon = "dialog-warning"; break;
    case vbInformation: type = GTK_MESSAGE_INFO, icon = "dialog-information"; break;
    }
    GtkWidget* dialog = gtk_message_dialog_new(internal::activeWindow(), GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE,
                                               "%s", internal::shownText(prompt).c_str());
    // The toolkit's message dialog no longer draws the icon of its type: it goes beside the text.
    if (icon) {
        // The message area's parent is the box that holds the text. Packing the image and moving
        // it to index 0 puts it before the text, aligned to the top.
        GtkWidget* row = gtk_widget_get_parent(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog)));
        GtkWidget* image = gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_DIALOG);
        gtk_widget_set_valign(image, GTK_ALIGN_START);
        gtk_box_pack_start(GTK_BOX(row), image, FALSE, FALSE, 0);
        gtk_box_reorder_child(GTK_BOX(row), image, 0);
        gtk_widget_show(image);
    }
    gtk_window_set_title(GTK_WINDOW(dialog), internal::shownText(call.title).c_str());
    auto add = [&](const char* label, int answer) { gtk_dialog_add_button(GTK_DIALOG(dialog), label, answer); };
    // Bits 0x7 choose the button set; each button answers with its vb constant, and any value not
    // listed gets a single OK.
    switch (buttons & 0x7) {
    case vbOKCancel: add("OK", vbOK); add("Cancel", vbCancel); break;
    case vbAbortRetryIgnore: add("_Abort", vbAbort); add("_Retry", vbRetry); add("_Ignore", vbIgnore); break;
    case vbYesNoCancel: add("_Yes", vbYes); add("_No", vbNo); add("Cancel", vbCancel); break;
    case vbYesNo: add("_Yes", vbYes); add("_No", vbNo); break;
    case vbRetryCancel: add("_Retry", vbRetry); add("Cancel", vbCancel); break;
    default: add("OK", vbOK); break;
    }
    int answer = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    // A response below vbOK did not come from an added button, for example a negative GTK response
    // when the dialog is closed some other way. It counts as OK for an OK-only box and as Cancel
    // otherwise.
    if (answer < vbOK) answer = (buttons & 0x7) == vbOKOnly ? vbOK : vbCancel;
    return answer;
}

MsgBoxHook setMsgBoxHook(MsgBoxHook hook) { return std::exchange(msgBoxHook(), std::move(hook)); }

// With no hook and no default display the call does nothing.
void Beep() {
    if (beepHook()) {
        beepHook()();
        return;
    }
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_beep(display);
}

BeepHook setBeepHook(BeepHook hook) { return std::exchange(beepHook(), std::move(hook)); }

// tm_year counts from 1900 and tm_mon from 0, so both are shifted to calendar values.
DateTime Now() {
    if (nowSource()) return nowSource()();
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

NowSource setNowSource(NowSource source) { return std::exchange(nowSource(), std::move(source)); }

// The distribution gives values from 0 up to but never reaching 1.
double Rnd() {
    if (randomSource()) return randomSource()();
    return std::uniform_real_distribution<double>(0.0, 1.0)(generator());
}

// Steady-clock ticks are mixed with wall time and cut to the generator's 32-bit seed type, so two
// runs in the same second still differ.
void Randomize() {
    generator().seed(static_cast<std::mt19937::result_type>(
        std::chrono::steady_clock::now().time_since_epoch().count() ^ std::time(nullptr)));
}

RandomSource setRandomSource(RandomSource source) { return std::exchange(randomSource(), std::move(source)); }

// Handles only work that is already waiting: it stops when pumpOnce(false) reports nothing
// handled.
void DoEvents() {
    internal::ensureGtk();
    // Bounded so that a source that is always ready cannot hold the caller forever.
    for (int i = 0; i < 1000 && windows::pumpOnce(false); ++i) {
    }
}

std::vector<Form*> Forms() { return internal::loadedForms(); }

// pumpOnce(true) waits for work each turn, so Run returns only once the last form has unloaded.
void Run() {
    internal::ensureGtk();
    while (!internal::loadedForms().empty()) windows::pumpOnce(true);
}

}  // namespace forms
