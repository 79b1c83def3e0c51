/*
 * Tests the TestToneMsg message window that ShowMessageWindow and ShowOfflineNotice open. Those
 * calls block in the window's modal loop, so each test first queues its checks with
 * forms::drive::later. The queued code runs while the window is up: it inspects the window and
 * closes it with a click or a key, after which the show call returns and the test checks what was
 * recorded. pixel and reddish read colours from a cairo capture of the window.
 */
#include "test_tone_msg.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "editing_values.h"
#include "startup.h"
#include "window_fixture.h"

namespace {

std::uint32_t pixel(cairo_surface_t* surface, int x, int y) {
    // The flush makes any pending drawing visible in the surface's memory before it is read.
    cairo_surface_flush(surface);
    std::uint32_t argb;
    // Rows lie stride bytes apart and each pixel takes four bytes. The top byte, alpha, is masked
    // off.
    std::memcpy(&argb, cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface) + x * 4, 4);
    return argb & 0xFFFFFF;
}

// The red channel must be above 0xB0 and the green below 0x80. Blue is not checked.
bool reddish(std::uint32_t rgb) { return (rgb >> 16) > 0xB0 && ((rgb >> 8) & 0xFF) < 0x80; }

class MessageWindow : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The window's artwork must be in place before any test opens it.
        copyImages();
    }
};

TEST_F(MessageWindow, ShowsTheTextUnderTheTitleUntilOK) {
    bool seen = false;
    forms::drive::later([&] {
        auto& window = forms::Default<TestToneMsg>();
        EXPECT_TRUE(window.Visible());
        EXPECT_TRUE(window.Modal());
        EXPECT_EQ(window.Caption(), "Read Configuration File");
        EXPECT_EQ(window.lb_Custom.Caption(), "Error 62 (Input past end of file)");
        EXPECT_TRUE(window.img_Error.Visible());
        forms::drive::pump(std::chrono::milliseconds(100));
        cairo_surface_t* surface = forms::drive::capture(window);
        EXPECT_EQ(pixel(surface, 100, 20), 0x1E2A44u);  // the header
        EXPECT_TRUE(reddish(pixel(surface, 30, 82)));  // the error sign
        // Only the red channel is checked, and it must be above 0xD0.
        EXPECT_GT(pixel(surface, 180, 178) >> 16, 0xD0u);  // the orange OK button
        cairo_surface_destroy(surface);
        if (const char* dir = std::getenv("TAVIMO_SCREENSHOT_DIR"))
            forms::drive::screenshot(window, std::string(dir) + "/tavimo-message.png");
        seen = true;
        forms::drive::click(window.OKButton);
    });
    ShowMessageWindow("Error 62 (Input past end of file)", "Read Configuration File");
    EXPECT_TRUE(seen);
    // Three beeps per message: the next test counts six after two messages.
    EXPECT_EQ(beeps, 3);
    EXPECT_EQ(findForm<TestToneMsg>(), nullptr);
}

TEST_F(MessageWindow, LoopingFileShowsNoErrorSignAndTheNextMessageDoes) {
    std::vector<bool> signs;
    auto closeWith = [&](bool viaCloseButton) {
        // viaCloseButton is captured by value because the queued lambda runs after closeWith has
        // returned.
        forms::drive::later([&, viaCloseButton] {
            auto& window = forms::Default<TestToneMsg>();
            signs.push_back(window.img_Error.Visible());
            forms::drive::click(viaCloseButton ? window.Image1 : window.OKButton);
        });
    };
    closeWith(true);
    ShowMessageWindow("The clip is short", "Looping File");
    closeWith(false);
    ShowMessageWindow("Next", "Tavimo");
    // The Looping File message hides the error sign, and the next message shows it again, so the
    // sign is reset on each call.
    EXPECT_EQ(signs, (std::vector<bool>{false, true}));
    EXPECT_EQ(beeps, 6);
    EXPECT_EQ(findForm<TestToneMsg>(), nullptr);
}

// As in any message box: the window opens on OK, Enter presses it and Escape the close button
// (which on the short-clip notice declines the loop), and a screen reader finds both named.
TEST_F(MessageWindow, EnterPressesOKAndEscapeTheCloseButton) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
    std::vector<std::string> focused;
    auto answer = [&](const char* key) {
        forms::drive::later([&, key] {
            auto& window = forms::Default<TestToneMsg>();
            forms::drive::focus(window);
            focused.push_back(forms::drive::focusedName(window));
            EXPECT_EQ(expectEveryControlNamed(window), 2);
            forms::drive::pressKey(window, key);
        });
    };
    // g_Looping starts true. Escape, acting as the close button, must clear it, and Return must
    // keep it.
    g_Looping = true;
    answer("Escape");
    ShowMessageWindow("The clip is short", "Looping File");
    EXPECT_FALSE(g_Looping);  // declined, as by the close button
    EXPECT_EQ(findForm<TestToneMsg>(), nullptr);

    g_Looping = true;
    answer("Return");
    ShowMessageWindow("The clip is short", "Looping File");
    EXPECT_TRUE(g_Looping);
    EXPECT_EQ(findForm<TestToneMsg>(), nullptr);
    g_Looping = false;
    EXPECT_EQ(focused, (std::vector<std::string>{"OK", "OK"}));
}

// OK pressed, and the program goes straight on into a download that blocks the loop: the message
// must be off the screen all the same, as another client of the display sees.
TEST_F(MessageWindow, ADismissedMessageLeavesTheScreenThoughTheProgramThenBlocks) {
    // xwininfo runs as a separate client, so it sees the X server's state rather than the
    // program's own.
    if (!std::getenv("DISPLAY") || std::system("command -v xwininfo >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs an X display and xwininfo (x11-utils)";
    auto viewable = [] {
        FILE* pipe = popen("xwininfo -name 'Setup User Profile' 2>/dev/null", "r");
        std::string out;
        char buffer[256];
        while (pipe && std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        if (pipe) pclose(pipe);
        // xwininfo reports IsViewable in the map state only while the window is actually mapped.
        return out.find("IsViewable") != std::string::npos;
    };
    bool shown = false;
    forms::drive::later([&] {
        shown = forms::drive::waitUntil(viewable);
        forms::drive::click(forms::Default<TestToneMsg>().OKButton);
    });
    ShowMessageWindow("Please complete your profile", "Setup User Profile");
    std::atomic<bool> gone{false};
    // The main thread sleeps without pumping events, the way a blocking download would. The
    // watcher polls every 10 ms for up to 5 s, and gone is atomic because both threads touch it.
    std::thread watch([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < until && !(gone = !viewable()))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the download
    // Read before join: the window must already be gone within the 1.5 s block.
    const bool goneWhileBlocked = gone;
    watch.join();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(goneWhileBlocked);
    // Handles whatever events were left queued during the block.
    forms::drive::pump();
}

TEST_F(MessageWindow, OfflineNoticeKeepsTheDesignedTitle) {
    std::string caption, text;
    forms::drive::later([&] {
        // A failing ASSERT here returns only from the queued lambda, and the empty strings then
        // fail the checks below.
        auto* window = findForm<TestToneMsg>();
        ASSERT_NE(window, nullptr);
        caption = window->Caption();
        text = window->lb_Custom.Caption();
        forms::drive::click(window->OKButton);
    });
    ShowOfflineNotice("offline");
    // ShowOfflineNotice takes no title, so the window keeps its designed caption.
    EXPECT_EQ(caption, "Tavimo");
    EXPECT_EQ(text, "offline");
    EXPECT_TRUE(forms::Forms().empty());
}

// A long text wraps inside the artwork: the window keeps the width of its background picture.
TEST_F(MessageWindow, LongTextsWrapToTheArtworksWidth) {
    std::vector<int> widths, heights;
    auto measure = [&] {
        forms::drive::later([&] {
            auto* window = findForm<TestToneMsg>();
            ASSERT_NE(window, nullptr);
            forms::drive::pump(std::chrono::milliseconds(100));
            cairo_surface_t* surface = forms::drive::capture(*window);
            widths.push_back(cairo_image_surface_get_width(surface));
            heights.push_back(cairo_image_surface_get_height(surface));
            cairo_surface_destroy(surface);
            forms::drive::click(window->OKButton);
        });
    };
    measure();
    ShowOfflineNotice(kOfflineMessage);
    measure();
    // '\r' separates the two lines, as in the other messages.
    ShowMessageWindow(std::string("This file cannot be opened and may be copy protected.") + '\r' +
                          "Please try a different file.",
                      "Find File");
    // Both the long notice and the two-line message produce the same 420 by 210 window.
    EXPECT_EQ(widths, (std::vector<int>{420, 420}));
    EXPECT_EQ(heights, (std::vector<int>{210, 210}));
}

}  // namespace
