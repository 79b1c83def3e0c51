/*
 * Tests the main window frm_Main through the MainWindowTest fixture: its caption, the step layout,
 * back and forward navigation, the autoplay hook, closing, a missing skin picture, property
 * setters and accessibility. Most tests call open() to get a shown window and drive it with
 * forms::drive clicks, menu activations and event pumps. They then check the visible frames,
 * captions, and the messages and boxes the fixture collected. visibleFrames gathers the indices of
 * the shown fr_Main frames, so a test can require exactly one. The first-start test instead runs
 * Main() with an opener hook and a connectivity URL, and restores both afterwards.
 */
#include "main_window.h"

#include <gtest/gtest.h>

#include <map>

#include "disable_autorun.h"
#include "main_window_fixture.h"
#include "program_values.h"
#include "startup.h"
#include "user_profile.h"

namespace {

TEST_F(MainWindowTest, OpensOnThePhoneStepWithTheSkinAndTheLists) {
    auto& main = open();
    screenshot(main, "tavimo-main-step1.png");
    EXPECT_EQ(main.Caption(), "Tavimo 0.0.0");
    EXPECT_EQ(main.m_FrameNumber, 1);
    EXPECT_TRUE(main.fr_Main(1).Visible());
    EXPECT_FALSE(main.fr_Main(3).Visible());
    EXPECT_FALSE(main.cmd_Prev.Visible());
    EXPECT_EQ(main.Label16.Caption(), "Enter Your Mobile Phone Information");
    EXPECT_EQ(main.txt_price.Caption(), "$1.99 USD");
    EXPECT_EQ(main.txt_price2.Caption(), "$1.99 USD");
    EXPECT_EQ(main.cb_CountryList.List(0), "* Choose country");
    // The count of four includes the prompt entry at index 0.
    EXPECT_EQ(main.cb_CountryList.ListCount(), 4);
    EXPECT_EQ(main.cb_CarrierList.List(0), "* Choose carrier");
    EXPECT_TRUE(main.AudioEditor21 && main.AudioSliderType21 && main.AudioTimeDisplayType11);
    EXPECT_TRUE(messages.empty());
}

}  // namespace

namespace {

// The major, minor and revision numbers are joined with dots after the program's name: 2, 3, 7
// gives "2.3.7".
TEST(MainWindowCaption, NamesTheVersion) { EXPECT_EQ(MainWindowCaption(2, 3, 7), "Tavimo 2.3.7"); }

std::vector<int> visibleFrames(frm_Main& main) {
    std::vector<int> shown;
    // indices() also yields 31, the CD track frame, beside the single-digit steps, so the loop
    // covers every frame.
    for (int index : main.fr_Main.indices())
        if (main.fr_Main(index).Visible()) shown.push_back(index);
    return shown;
}

// A new user's first start: the program folder holds what the build put there and nothing else.
TEST_F(MainWindowTest, AFirstStartInTheBuiltFolderOpensTheMainWindowWithoutAMessage) {
    // The profile is copied exactly as the build left it, so startup sees what a first run would
    // see.
    std::filesystem::copy_file(builtProgramFolder() / kProfileFileName, folder / kProfileFileName);
    // Startup's connectivity check is pointed at the fixture's local server.
    setenv("TAVIMO_CONNECTIVITY_URL", service.server().url("/").c_str(), 1);
    g_CountryName.clear();
    g_CarrierName.clear();
    // The opener decides how Main shows the window. It is reset to nullptr afterwards, so later
    // tests get the default.
    SetMainWindowOpener([] { forms::Default<frm_Main>().Show(); });
    Main();
    // Pumping for 50 ms lets the events Main posted run before the window is inspected.
    forms::drive::pump(std::chrono::milliseconds(50));
    SetMainWindowOpener(nullptr);
    unsetenv("TAVIMO_CONNECTIVITY_URL");
    auto* main = findForm<frm_Main>();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->Visible());
    EXPECT_EQ(main->m_FrameNumber, 1);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainWindowTest, StepLayoutShowsOneFrameWithItsDecorations) {
    auto& main = open();
    // SetFrame reports success even for step 7, which has no frame, as the end of this test shows.
    ASSERT_TRUE(main.SetFrame(4));
    EXPECT_EQ(visibleFrames(main), std::vector<int>{4});
    EXPECT_EQ(main.Label16.Caption(), "Edit Audio And Make Your Ringtone");
    EXPECT_TRUE(main.cmd_Prev.Visible());

    // Steps 2 and 5 switch the frame only; the decorations keep the last step's texts.
    for (int step : {2, 5}) {
        ASSERT_TRUE(main.SetFrame(step));
        EXPECT_EQ(visibleFrames(main), std::vector<int>{step});
        EXPECT_EQ(main.Label16.Caption(), "Edit Audio And Make Your Ringtone");
        EXPECT_EQ(main.Label5.Caption(), "Select Any Section");
        EXPECT_FALSE(main.cmd_Prev.Visible());
    }

    // The CD track step: step 3's texts under the old heading, the back button, the device closed.
    ASSERT_TRUE(main.SetFrame(31));
    EXPECT_EQ(visibleFrames(main), std::vector<int>{31});
    EXPECT_EQ(main.Label16.Caption(), "Edit Audio And Make Your Ringtone");
    EXPECT_EQ(main.Label5.Caption(), "Get Creative!");
    EXPECT_EQ(main.Label17.Caption(), "Only $1.99 USD");
    EXPECT_TRUE(main.cmd_Prev.Visible());
    EXPECT_EQ(main.MMControl1.Command(), "Close");
    EXPECT_EQ(main.fr_Main(31).Left(), 3000);
    EXPECT_EQ(main.fr_Main(31).Top(), 2055);

    // A step without a frame of its own hides them all.
    EXPECT_TRUE(main.SetFrame(7));
    EXPECT_TRUE(visibleFrames(main).empty());
    EXPECT_TRUE(messages.empty());
}

TEST_F(MainWindowTest, AutoPlayIsCancelledWhileTheWindowIsOpen) {
    auto& main = open();
    // Returning 1 to the registered QueryCancelAutoPlay message tells the shell to cancel
    // AutoPlay.
    EXPECT_EQ(SendMessageA(main.hWnd(), GetAutoPlayMessage(), 0, 0), 1);
    EXPECT_EQ(GetAutoPlayMessage(), RegisterWindowMessageA("QueryCancelAutoPlay"));
}

TEST_F(MainWindowTest, OtherMessagesReachTheWindowsOwnProcedure) {
    // Static because the lambda has to be captureless to convert to WNDPROC. It is cleared because
    // it outlives each run.
    static std::vector<UINT> received;
    received.clear();
    WNDPROC own = [](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        received.push_back(msg);
        return 42;
    };
    forms::Form form("hooked");
    form.Load();
    // The custom procedure is installed before HookAutoPlay, so the hook must chain to whatever
    // procedure it finds.
    SetWindowLongA(form.hWnd(), GWL_WNDPROC, reinterpret_cast<LONG_PTR>(own));
    HookAutoPlay(form);
    EXPECT_EQ(SendMessageA(form.hWnd(), WM_USER + 7, 0, 0), 42);
    EXPECT_EQ(SendMessageA(form.hWnd(), GetAutoPlayMessage(), 0, 0), 1);
    UnhookAutoPlay(form);
    // Setting the procedure returns the previous one, which proves UnhookAutoPlay restored the
    // custom procedure.
    EXPECT_EQ(SetWindowLongA(form.hWnd(), GWL_WNDPROC, 0), reinterpret_cast<LONG_PTR>(own));
    // Only the other message reached the custom procedure. The hook answered the autoplay message
    // itself.
    EXPECT_EQ(received, std::vector<UINT>{WM_USER + 7});
    form.Unload();
}

TEST_F(MainWindowTest, BackAndForwardFollowTheMainRoad) {
    auto& main = open();
    main.m_FrameNumber = 3;
    main.SetFrame(3);
    // From step 3, back shows frame 1 but leaves m_FrameNumber at 2 and sets g_PhoneEntryOpen.
    // Going forward from there returns to frame 3.
    forms::drive::click(main.cmd_Prev);
    EXPECT_EQ(visibleFrames(main), std::vector<int>{1});
    EXPECT_EQ(main.m_FrameNumber, 2);
    EXPECT_TRUE(g_PhoneEntryOpen);
    main.sb__NextFrame();
    EXPECT_EQ(visibleFrames(main), std::vector<int>{3});
    EXPECT_EQ(main.m_FrameNumber, 3);

    // Back from editing closes the CD device and the editor and shows the audio source.
    main.m_FrameNumber = 4;
    main.SetFrame(4);
    // Made visible so the test can see that going back hides the time display.
    main.AudioTimeDisplayType11->Visible(true);
    forms::drive::click(main.cmd_Prev);
    EXPECT_EQ(visibleFrames(main), std::vector<int>{3});
    EXPECT_EQ(main.m_FrameNumber, 3);
    EXPECT_FALSE(static_cast<forms::Control&>(*main.AudioTimeDisplayType11).Visible());
    EXPECT_TRUE(main.cmd_Prev.Visible());
    EXPECT_EQ(main.MMControl1.Command(), "Close");
    EXPECT_EQ(main.MMControl1.Mode(), forms::mciModeNotReady);

    // With m_FrameNumber already 5, going forward keeps it at 5 and shows frame 5.
    main.m_FrameNumber = 5;
    main.sb__NextFrame();
    EXPECT_EQ(main.m_FrameNumber, 5);
    EXPECT_EQ(visibleFrames(main), std::vector<int>{5});
    EXPECT_TRUE(messages.empty());
}

TEST_F(MainWindowTest, ClosingDeletesTheListsAndTheRingtoneAndSavesTheProfile) {
    auto& main = open();
    // The ringtone's name is set and its file written in the folder, so the test can see that
    // closing deletes it.
    main.prp_FileName("Tune5551234567090612143015.mp3");
    write("Tune5551234567090612143015.mp3", "mp3");
    g_CarrierName = "Rogers";
    forms::drive::activate(main.mnu_ExitMenu);
    // The exit menu only starts the close. Pumping lets the unload, the deletions and the profile
    // save run.
    forms::drive::pump();
    EXPECT_FALSE(exists(kCountryFileName));
    EXPECT_FALSE(exists(kCarrierFileName));
    EXPECT_FALSE(exists("Tune5551234567090612143015.mp3"));
    EXPECT_NE(read("UserProfile.ini").find("Rogers"), std::string::npos);
    EXPECT_TRUE(forms::Forms().empty());
}

TEST_F(MainWindowTest, AMissingSkinPictureIsNamedAndEndsTheProgram) {
    std::filesystem::remove(folder / "images" / "play_on.bmp");
    // Default<frm_Main>() loads the form without open(). The missing picture's box appears only
    // after the unload is pumped.
    auto& main = forms::Default<frm_Main>();
    EXPECT_FALSE(main.SkinLoaded());
    main.Unload();
    forms::drive::pump();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Loading Program");
    EXPECT_NE(boxes[0].text.find("images/play_on.bmp"), std::string::npos);
    EXPECT_TRUE(forms::Forms().empty());
}

TEST_F(MainWindowTest, PropertySettersKeepTheirRules) {
    auto& main = open();
    main.prp_CarrierSelect("Rogers");
    // An empty carrier is ignored, so the earlier value stays.
    main.prp_CarrierSelect("");
    EXPECT_EQ(main.prp_CarrierSelect(), "Rogers");
    main.prp_PhoneNumber("5551234567");
    EXPECT_EQ(main.m_PhoneNumberStatus, 0);
    // A 21-digit number sets status 4, keeps the last accepted number and empties the box.
    main.meb_PhoneNumber1.Text("123456789012345678901");
    main.prp_PhoneNumber(main.meb_PhoneNumber1.Text());
    EXPECT_EQ(main.m_PhoneNumberStatus, 4);
    EXPECT_EQ(main.prp_PhoneNumber(), "5551234567");
    EXPECT_EQ(main.meb_PhoneNumber1.Text(), "");
    // A 43-character file name is refused, so the name stays empty in both the property and the
    // text box.
    main.prp_FileName(std::string(43, 'a'));
    EXPECT_EQ(main.prp_FileName(), "");
    EXPECT_EQ(main.txt_RingtoneName.Text(), "");
    EXPECT_EQ(main.prp_ModelSelect(), "");
}

}  // namespace

namespace {

// Every step as a screen reader finds it, and the phone step's road by keyboard alone: Tab
// reaches Continue past the lists and the box, each list and box named by the label above it.
TEST_F(MainWindowTest, EveryStepIsNamedForScreenReadersAndReachedByTab) {
    // These checks need the real accessibility tree and keyboard focus of a running X display.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
    auto& main = open();
    forms::drive::focus(main);
    for (int step : {1, 2, 3, 31, 4}) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(main.SetFrame(step));
        forms::drive::pump(std::chrono::milliseconds(100));  // laid out: shown to assistive technology
        // expectEveryControlNamed returns how many named controls it checked.
        EXPECT_GE(expectEveryControlNamed(main), 3);  // at least the step's own, Help and support
    }
    main.fr_NameRingtone.Visible(true);
    forms::drive::pump(std::chrono::milliseconds(100));
    EXPECT_GE(expectEveryControlNamed(main), 5);
    EXPECT_TRUE(tabTo(main, "OK"));
    // The naming box has no caption of its own, so it is reached by the name of the panel's
    // heading.
    EXPECT_TRUE(tabTo(main, "Name your Ringtone"));  // the naming box, by the panel's heading
    main.fr_NameRingtone.Visible(false);

    bool sliderSeen = false;
    for (const auto& object : forms::drive::accessibleTree(main))
        if (object.role == "slider") {
            sliderSeen = true;
            EXPECT_EQ(object.name, "Start of the ringtone");
            EXPECT_TRUE(object.hasValue);
        }
    EXPECT_TRUE(sliderSeen);

    ASSERT_TRUE(main.SetFrame(1));
    forms::drive::pump(std::chrono::milliseconds(100));
    std::map<std::string, std::string> labelled;
    for (const auto& object : forms::drive::accessibleTree(main))
        if (!object.labelledBy.empty()) labelled[object.name] = object.role + " / " + object.labelledBy;
    EXPECT_EQ(labelled["Select your country from the list below"], "combo box / Select your country from the list below");
    EXPECT_EQ(labelled["Select your mobile phone network from the list below"],
              "combo box / Select your mobile phone network from the list below");
    // The label's text ends in a space, and it is compared verbatim.
    EXPECT_EQ(labelled["Enter a mobile phone number"], "text / Enter a mobile phone number ");
    EXPECT_EQ(labelled["Dialling code"], "text / Dialling code");
    // Each name must be reachable by Tab from the phone step alone.
    for (const char* name : {"Select your country from the list below", "Enter a mobile phone number", "Continue",
                             "Click for support", "Help", "Currency converter"})
        EXPECT_TRUE(tabTo(main, name)) << name;
}

}  // namespace
