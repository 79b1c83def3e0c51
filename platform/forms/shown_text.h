#pragma once
// Where the program's text crosses into GTK and back; never included by programs. The program's
// text is bytes as they came: its own literals, what the user typed (UTF-8), and the service's
// files, which the Windows-era service wrote in Windows-1252 and a modern one writes in UTF-8.
// GTK takes UTF-8 only.

#include <gtk/gtk.h>

#include <string>
#include <string_view>

namespace forms::internal {

// Valid UTF-8 as it is; anything else read in the ANSI code page.
std::string shownText(std::string_view programText);

// An entry shows the program's text converted; reading it back gives the program's bytes while
// the entry still shows what they were shown as, and the toolkit's text once the user changed it.
void setEntryText(GtkEntry* entry, const std::string& programText);
std::string entryText(GtkEntry* entry);

}  // namespace forms::internal
