// The platform's headers go before the toolkit's, which define TRUE and FALSE as macros.
#include "win32/codepage.h"

#include "forms/shown_text.h"

namespace forms::internal {

namespace {
// The program's bytes and what the entry was given for them.
struct EntryText {
    std::string program;
    std::string shown;
};
constexpr const char* kEntryTextKey = "forms-program-text";
}  // namespace

std::string shownText(std::string_view programText) {
    if (g_utf8_validate(programText.data(), static_cast<gssize>(programText.size()), nullptr))
        return std::string(programText);
    return win32::ansiToUtf8(programText);
}

void setEntryText(GtkEntry* entry, const std::string& programText) {
    // Kept first, so that a Change handler run by the setting reads the program's bytes.
    auto* kept = new EntryText{programText, shownText(programText)};
    g_object_set_data_full(G_OBJECT(entry), kEntryTextKey, kept,
                           [](gpointer data) { delete static_cast<EntryText*>(data); });
    gtk_entry_set_text(entry, kept->shown.c_str());
}

std::string entryText(GtkEntry* entry) {
    std::string shown = gtk_entry_get_text(entry);
    auto* kept = static_cast<EntryText*>(g_object_get_data(G_OBJECT(entry), kEntryTextKey));
    if (kept && kept->shown == shown) return kept->program;
    return shown;
}

}  // namespace forms::internal
