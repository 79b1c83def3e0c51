// GTK, WebKit, fontconfig and Pango keep type data, caches and their own threads' state until
// the process ends; GLib drops its first block of quarks when the file chooser's types outgrow it.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libpangoft2-1.0.so\nleak:libpango-1.0.so\nleak:libgtk-3.so\n"
           "leak:libgdk-3.so\nleak:libwebkit2gtk-4.1.so\nleak:libjavascriptcoregtk-4.1.so\n"
           "leak:libgobject-2.0.so\nleak:libgio-2.0.so\nleak:libatk-bridge-2.0.so\nleak:libatspi.so\n"
           "leak:libgdk_pixbuf-2.0.so\nleak:libEGL\nleak:libGLX\nleak:libdbus-1.so\nleak:libglib-2.0.so\n";
}

// System libraries are built without frame pointers: only full unwinding at allocation time
// reaches the library frames that the suppressions name.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
