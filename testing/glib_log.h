#pragma once
// What GLib's log says, while an instance lives, of text that is not valid UTF-8: Pango's
// "Invalid UTF-8 string passed to pango_layout_set_text()" and the toolkit's own checks. Pango
// logs through the structured writer, which no log handler sees, so the writer itself is taken
// once for the process; every other message goes on to GLib's own writer.

#include <glib.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace fixtures {

class InvalidUtf8Log {
public:
    InvalidUtf8Log() {
        static std::once_flag installed;
        std::call_once(installed, [] { g_log_set_writer_func(&InvalidUtf8Log::write, nullptr, nullptr); });
        std::lock_guard lock(mutex());
        current() = this;
    }
    ~InvalidUtf8Log() {
        std::lock_guard lock(mutex());
        current() = nullptr;
    }
    InvalidUtf8Log(const InvalidUtf8Log&) = delete;
    InvalidUtf8Log& operator=(const InvalidUtf8Log&) = delete;

    std::vector<std::string> messages() const {
        std::lock_guard lock(mutex());
        return messages_;
    }

private:
    static GLogWriterOutput write(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
        for (gsize i = 0; i < count; ++i) {
            if (std::string_view(fields[i].key) != "MESSAGE") continue;
            const auto* text = static_cast<const char*>(fields[i].value);
            std::string message = fields[i].length < 0 ? std::string(text) : std::string(text, fields[i].length);
            if (message.find("UTF-8") == std::string::npos && message.find("utf8") == std::string::npos) continue;
            std::lock_guard lock(mutex());
            if (!current()) break;
            // The test reports it; the run's output stays clean.
            current()->messages_.push_back(message);
            return G_LOG_WRITER_HANDLED;
        }
        return g_log_writer_default(level, fields, count, data);
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static InvalidUtf8Log*& current() {
        static InvalidUtf8Log* log = nullptr;
        return log;
    }

    std::vector<std::string> messages_;
};

}  // namespace fixtures
