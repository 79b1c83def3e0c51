/*
 * Builds and runs the main window: its step frames and controls, the hosted audio controls, the
 * skin, the restored profile and the moves between steps. The constructor makes frames on demand
 * through STEP, then creates the hosted controls, lays everything out and wires events, and the
 * later stages act only on hosted controls that were created. Form_Load loads the skin, restores
 * the lists, country, carrier and phone number and shows step 1; Form_Unload stops playback,
 * recycles the list files and saves the profile. Handlers run through guarded and whileOpen, which
 * end them with MainWindowClosed once the shared open_ flag is cleared.
 */
#include "main_window.h"

#include <algorithm>

#include "backend_files.h"
#include "disable_autorun.h"
#include "editing_values.h"
#include "hosted_controls.h"
#include "main_window_values.h"
#include "messages.h"
#include "program_env.h"
#include "program_values.h"
#include "service_requests.h"
#include "shared_procedures.h"
#include "info_windows.h"
#include "user_files.h"
#include "user_profile.h"

namespace {
// Layout figures below are in pixels; the forms library places controls in twips.
constexpr long px(int pixels) { return forms::toTwips(pixels); }
constexpr long kNavyText = 0x442A1E;
constexpr long kOrangeText = 0x2B9AF3;
constexpr long kGreyText = 0x5A5048;

// Returns the frame at index, creating it under form on first use, so STEP can name a frame before
// any other code has made it.
forms::Frame& stepFrame(forms::ControlArray<forms::Frame>& frames, forms::Form& form, int index) {
    return frames.exists(index) ? frames(index) : frames.add(form, "fr_Main", index);
}

// Sets a label's place, font, colour and caption in one call, with sizes in pixels.
void label(forms::Label& l, int x, int y, int w, int h, const std::string& caption, double size = 9,
           bool bold = false, long colour = kNavyText) {
    l.Move(px(x), px(y), px(w), px(h));
    l.FontSize(size);
    l.FontBold(bold);
    l.ForeColor(colour);
    l.Caption(caption);
}

// A picture the user presses; the name is what it shows, for the keyboard and screen readers.
void button(forms::Image& image, int x, int y, const char* name) {
    image.Move(px(x), px(y));
    image.MousePointer(forms::vbCustom);
    image.AccessibleName(name);
}

// A button and, in its place under its name, the greyed twin that stands in for it while it
// cannot be pressed.
void buttonWithTwin(forms::Image& twin, forms::Image& image, int x, int y, const char* name) {
    twin.Move(px(x), px(y));
    twin.AccessibleName(name);
    button(image, x, y, name);
}

// The entries only: the window restores the selections itself once both lists are filled.
void fill(forms::ComboBox& box, const ListBoxModel& model) {
    // Cleared first, so a refill does not duplicate entries.
    box.Clear();
    for (const auto& item : model.items) box.AddItem(item);
}

// Set in Form_Load and cleared on unload or destruction; FindMainWindow hands it to the other
// windows.
frm_Main* g_MainWindow = nullptr;
}  // namespace

frm_Main* FindMainWindow() { return g_MainWindow; }

// Shows the working button or its greyed twin, never both.
void SetActive(forms::Image& button, forms::Image& inactive, bool active) {
    button.Visible(active);
    inactive.Visible(!active);
}

std::string MainWindowCaption(int major, int minor, int revision) {
    return "Tavimo " + std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(revision);
}

// STEP relies on fr_Main being constructed before the member it is used in, which the members'
// declaration order decides.
#define STEP(n) stepFrame(fr_Main, *this, n)

frm_Main::frm_Main()
    : forms::Form("frm_Main"),
      general_logo(*this, "general_logo"),
      txt_price(STEP(3), "txt_price"),
      Label16(*this, "Label16"),
      general_bullet1(*this, "general_bullet1"),
      Label5(*this, "Label5"),
      general_bullet2(*this, "general_bullet2"),
      Label14(*this, "Label14"),
      Image11(*this, "Image11"),
      Label15(*this, "Label15"),
      Label17(*this, "Label17"),
      Label21(*this, "Label21"),
      Image27(*this, "Image27"),
      Image28(*this, "Image28"),
      cmd_Prev(*this, "cmd_Prev"),
      Label26(STEP(1), "Label26"),
      cb_CountryList(STEP(1), "cb_CountryList"),
      Label3(STEP(1), "Label3"),
      txtbox_internationaldialcode(STEP(1), "txtbox_internationaldialcode"),
      Label22(STEP(1), "Label22"),
      cb_CarrierList(STEP(1), "cb_CarrierList"),
      Label11(STEP(1), "Label11"),
      Label4(STEP(1), "Label4"),
      meb_PhoneNumber1(STEP(1), "meb_PhoneNumber1"),
      cmd_SubmitCarrier(STEP(1), "cmd_SubmitCarrier"),
      click_for_support(STEP(1), "click_for_support"),
      Label6(STEP(2), "Label6"),
      Image6(STEP(2), "Image6"),
      Image7(STEP(2), "Image7"),
      meb_PhoneNumber(STEP(2), "meb_PhoneNumber"),
      cmd_SendTestRingtone(STEP(2), "cmd_SendTestRingtone"),
      cmd_SkipTest(STEP(2), "cmd_SkipTest"),
      Image16(STEP(2), "Image16"),
      pb_FromData(STEP(3), "pb_FromData"),
      cmd_FromData(STEP(3), "cmd_FromData"),
      pb_FromAudioCD(STEP(3), "pb_FromAudioCD"),
      cmd_FromAudioCD(STEP(3), "cmd_FromAudioCD"),
      Image13(STEP(3), "Image13"),
      Image17(STEP(3), "Image17"),
      Image2(STEP(31), "Image2"),
      lb_CDRom(STEP(31), "lb_CDRom"),
      Label7(STEP(31), "Label7"),
      TrackNumber(STEP(31), "TrackNumber"),
      img_PreviewPreviousTrack(STEP(31), "img_PreviewPreviousTrack"),
      cmd_PreviewPreviousTrack(STEP(31), "cmd_PreviewPreviousTrack"),
      img_PreviewStop(STEP(31), "img_PreviewStop"),
      cmd_PreviewStop(STEP(31), "cmd_PreviewStop"),
      img_PreviewNextTrack(STEP(31), "img_PreviewNextTrack"),
      cmd_PreviewNextTrack(STEP(31), "cmd_PreviewNextTrack"),
      Image20(STEP(31), "Image20"),
      img_SelectTrack(STEP(31), "img_SelectTrack"),
      cmd_SelectTrack(STEP(31), "cmd_SelectTrack"),
      Image18(STEP(31), "Image18"),
      Image4(STEP(4), "Image4"),
      pb_SliderButtonLabel(STEP(4), "pb_SliderButtonLabel"),
      img_Rewind(STEP(4), "img_Rewind"),
      cmd_Rewind(STEP(4), "cmd_Rewind"),
      img_Play_AudioEditor(STEP(4), "img_Play_AudioEditor"),
      cmd_Play_AudioEditor(STEP(4), "cmd_Play_AudioEditor"),
      img_Stop_AudioEditor(STEP(4), "img_Stop_AudioEditor"),
      cmd_Stop_AudioEditor(STEP(4), "cmd_Stop_AudioEditor"),
      img_FastForward(STEP(4), "img_FastForward"),
      cmd_FastForward(STEP(4), "cmd_FastForward"),
      img_AudioTimeDisplay(STEP(4), "img_AudioTimeDisplay"),
      img_fineTune(STEP(4), "img_fineTune"),
      img_Decrease_StartTime(STEP(4), "img_Decrease_StartTime"),
      cmd_Decrease_StartTime(STEP(4), "cmd_Decrease_StartTime"),
      img_Increase_StartTime(STEP(4), "img_Increase_StartTime"),
      cmd_Increase_StartTime(STEP(4), "cmd_Increase_StartTime"),
      lb_RingtoneLength(STEP(4), "lb_RingtoneLength"),
      txtbox_RingtoneLength(STEP(4), "txtbox_RingtoneLength"),
      img_DecreaseRingtoneDuration(STEP(4), "img_DecreaseRingtoneDuration"),
      cmd_DecreaseRingtoneDuration(STEP(4), "cmd_DecreaseRingtoneDuration"),
      img_IncreaseRingtoneDuration(STEP(4), "img_IncreaseRingtoneDuration"),
      cmd_IncreaseRingtoneDuration(STEP(4), "cmd_IncreaseRingtoneDuration"),
      txt_price2(STEP(4), "txt_price2"),
      img_MakeRingtone(STEP(4), "img_MakeRingtone"),
      cmd_MakeRingtone(STEP(4), "cmd_MakeRingtone"),
      Image21(STEP(4), "Image21"),
      fr_NameRingtone(STEP(4), "fr_NameRingtone"),
      Image15(fr_NameRingtone, "Image15"),
      Label12(fr_NameRingtone, "Label12"),
      txt_RingtoneName(fr_NameRingtone, "txt_RingtoneName"),
      Label25(fr_NameRingtone, "Label25"),
      cmd_OkRingtoneName(fr_NameRingtone, "cmd_OkRingtoneName"),
      cmd_RingtoneNameCancel(fr_NameRingtone, "cmd_RingtoneNameCancel"),
      FileMenu(*this, "FileMenu", "&File"),
      mnu_ExitMenu(FileMenu, "mnu_ExitMenu", "E&xit"),
      mnu_HelpMenu(FileMenu, "mnu_HelpMenu", "&About"),
      Timer1(*this, "Timer1"),
      Timer2(*this, "Timer2"),
      Timer3(*this, "Timer3"),
      CommonDialog1(*this, "CommonDialog1"),
      MMControl1(*this, "MMControl1") {
    // Frame 5 gets no controls in the list above, so it is made here for SetFrame to find.
    STEP(5);
    pb_Series.add(*this, "pb_Series", 1);
    pb_menu.add(*this, "pb_menu", 1);
    // Each step frame has its own Help button, indexed by its step number so cmd_Help_Click can
    // tell them apart.
    cmd_Help.add(STEP(1), "cmd_Help", 1);
    cmd_Help.add(STEP(2), "cmd_Help", 2);
    cmd_Help.add(STEP(3), "cmd_Help", 3);
    cmd_Help.add(STEP(31), "cmd_Help", 31);
    cmd_Help.add(STEP(4), "cmd_Help", 4);
    Image8.add(STEP(3), "Image8", 0);
    Image8.add(STEP(31), "Image8", 1);
    Image8.add(STEP(31), "Image8", 2);
    // The order matters: placeControls and wireEvents only touch hosted controls that
    // createHostedControls managed to make.
    createHostedControls();
    placeControls();
    wireEvents();
}

#undef STEP

frm_Main::~frm_Main() {
    *open_ = false;
    // With open_ cleared above, a handler still inside whileOpen ends with MainWindowClosed, and
    // FindMainWindow stops returning this window.
    if (g_MainWindow == this) g_MainWindow = nullptr;
    // The hosted controls go while the rest of the window still stands: closing one serves the
    // pending animation ticks of the others, and no event may reach a handler of this window then.
    for (auto* control : {&AudioEditor21, &AudioSliderType21, &AudioPlayButtonType21, &AudioTimeDisplayType11})
        if (*control) (*control)->Event = nullptr;
    AudioPlayButtonType21.reset();
    AudioSliderType21.reset();
    AudioTimeDisplayType11.reset();
    AudioEditor21.reset();
}

void frm_Main::createHostedControls() {
    // A class without a usable registration (none, or a library that is gone or cannot be
    // loaded, as after the folder was moved) is served by the program's own copy of its library,
    // registered for this user as an installation would. A registration that works is the
    // user's and is kept. Only the editor, the slider and the time display are driven; the
    // transport bar keeps its place whether or not its class can be created.
    std::vector<std::string> tried;
    // Creates one hosted control in frame 4; if that fails, registers its library once and
    // retries, and otherwise lists it in notLoaded_ for Form_Load to report.
    auto host = [&](std::unique_ptr<forms::OleControl>& control, const char* name, const hosted::HostedClass& served,
                    int w, int h) {
        auto create = [&] {
            try {
                // Each control is made in frame 4 at its size in pixels; a forms error is cleared
                // so the next attempt starts clean.
                control = std::make_unique<forms::OleControl>(fr_Main(4), name, -1, served.clsid, px(w), px(h));
            } catch (const forms::Error&) {
                forms::Err().Clear();
            }
            // A failed creation leaves control empty, which is the test of success.
            return control != nullptr;
        };
        if (create()) return;
        // tried holds every library seen failing, so a library shared by several classes is
        // registered at most once: if the slider fails and its library is registered but the play
        // button still fails, the play button goes straight to notLoaded_.
        const bool fresh = std::find(tried.begin(), tried.end(), served.library) == tried.end();
        tried.push_back(served.library);
        // The second create runs only when registration reported success.
        if (fresh && hosted::RegisterLibrary(ProgramFolder() + "/" + served.library) && create()) return;
        notLoaded_.push_back(served);
    };
    host(AudioEditor21, "AudioEditor21", hosted::kAudioEditor2, 465, 128);
    host(AudioSliderType21, "AudioSliderType21", hosted::kAudioSliderType2, 465, 22);
    host(AudioPlayButtonType21, "AudioPlayButtonType21", hosted::kAudioPlayButtonType2, 112, 40);
    host(AudioTimeDisplayType11, "AudioTimeDisplayType11", hosted::kAudioTimeDisplayType1, 150, 40);
}

void frm_Main::placeControls() {
    Move(0, 0, px(680), px(500));
    BackColor(0xEEF4F7);

    general_logo.Move(0, 0);
    pb_Series(1).Move(px(190), 0);
    pb_menu(1).Move(px(10), px(78));
    // Side-panel labels start empty; SetFrame fills them for each step.
    label(Label16, 200, 98, 465, 30, "", 13, true);
    general_bullet1.Move(px(14), px(216));
    label(Label5, 32, 212, 160, 20, "", 10, true);
    general_bullet2.Move(px(14), px(240));
    label(Label14, 32, 236, 160, 20, "", 10, true);
    Image11.Move(px(14), px(264));
    label(Label15, 32, 260, 160, 20, "", 10, true);
    label(Label17, 14, 296, 176, 24, "", 13, true, kOrangeText);
    label(Label21, 14, 320, 176, 20, "", 9, false, kGreyText);
    Image27.Move(px(10), px(346));
    button(Image28, 10, 350, "Currency converter");
    button(cmd_Prev, 24, 446, "Back to step 4");

    // Every step frame shares one rectangle; only the visible one is seen.
    for (int index : fr_Main.indices()) fr_Main(index).Move(px(200), px(137), px(465), px(337));

    label(Label26, 0, 0, 380, 20, "Select your country from the list below");
    cb_CountryList.Move(0, px(22), px(260), px(30));
    label(Label3, 276, 0, 100, 20, "Dialling code");
    txtbox_internationaldialcode.Move(px(276), px(22), px(90), px(30));
    txtbox_internationaldialcode.Locked(true);
    label(Label22, 0, 64, 420, 20, "Select your mobile phone network from the list below");
    cb_CarrierList.Move(0, px(86), px(260), px(30));
    label(Label11, 0, 120, 420, 18, "Select 'OTHER' if it is not listed or you do not know", 8, false, kGreyText);
    label(Label4, 0, 150, 300, 20, "Enter a mobile phone number ");
    meb_PhoneNumber1.Move(0, px(172), px(220), px(30));
    button(cmd_SubmitCarrier, 245, 236, "Continue");
    button(click_for_support, 0, 300, "Click for support");
    button(cmd_Help(1), 425, 296, "Help");

    label(Label6, 24, 0, 400, 40, "Send a free test ringtone to make sure your phone can receive ringtones.");
    Image6.Move(px(4), px(4));
    Image7.Move(px(4), px(60));
    meb_PhoneNumber.Move(px(24), px(56), px(220), px(30));
    meb_PhoneNumber.AccessibleName("Mobile phone number");
    button(cmd_SendTestRingtone, 24, 110, "Send a test ringtone");
    button(cmd_SkipTest, 245, 236, "Continue");
    button(Image16, 0, 300, "Click for support");
    button(cmd_Help(2), 425, 296, "Help");

    // Image8 index 0 sits on frame 3; indices 1 and 2 sit on frame 31, beside the drive list and
    // the track box.
    Image8(0).Move(px(0), px(218));
    button(pb_FromData, 14, 0, "Audio files");
    button(cmd_FromData, 14, 150, "Audio file");
    button(pb_FromAudioCD, 245, 0, "Audio disc");
    button(cmd_FromAudioCD, 245, 150, "Audio CD");
    Image13.Move(px(14), px(204));
    button(Image17, 0, 300, "Click for support");
    // Empty until Form_Load puts the price in.
    label(txt_price, 245, 304, 120, 20, "", 10, true, kOrangeText);
    button(cmd_Help(3), 425, 296, "Help");

    Image8(1).Move(px(170), px(6));
    Image2.Move(0, 0);
    lb_CDRom.Move(px(186), 0, px(120), px(30));
    lb_CDRom.AccessibleName("CD drive");
    Image8(2).Move(px(170), px(48));
    label(Label7, 186, 44, 60, 20, "Track");
    TrackNumber.Move(px(246), px(40), px(60), px(30));
    buttonWithTwin(img_PreviewPreviousTrack, cmd_PreviewPreviousTrack, 186, 90, "Previous track");
    buttonWithTwin(img_PreviewStop, cmd_PreviewStop, 232, 90, "Stop");
    buttonWithTwin(img_PreviewNextTrack, cmd_PreviewNextTrack, 278, 90, "Next track");
    button(Image20, 340, 90, "Eject");
    buttonWithTwin(img_SelectTrack, cmd_SelectTrack, 186, 150, "Use this track");
    button(Image18, 0, 300, "Click for support");
    button(cmd_Help(31), 425, 296, "Help");

    // Hosted controls are placed only if they were created; their absence is reported in
    // Form_Load.
    if (AudioEditor21) {
        AudioEditor21->Move(0, 0);
        AudioEditor21->AccessibleName("Audio editor");
    }
    if (AudioSliderType21) {
        AudioSliderType21->Move(0, px(134));
        AudioSliderType21->AccessibleName("Start of the ringtone");
        AudioSliderType21->AccessibleRole(forms::HostedRole::Slider);
    }
    Image4.Move(px(175), px(158));
    pb_SliderButtonLabel.Move(0, px(158));
    buttonWithTwin(img_Rewind, cmd_Rewind, 0, 180, "Rewind");
    buttonWithTwin(img_Play_AudioEditor, cmd_Play_AudioEditor, 44, 180, "Play");
    buttonWithTwin(img_Stop_AudioEditor, cmd_Stop_AudioEditor, 88, 180, "Stop");
    buttonWithTwin(img_FastForward, cmd_FastForward, 132, 180, "Fast forward");
    if (AudioPlayButtonType21) {
        AudioPlayButtonType21->Move(px(186), px(180));
        AudioPlayButtonType21->AccessibleName("Play");
        AudioPlayButtonType21->AccessibleRole(forms::HostedRole::PushButton);
    }
    img_AudioTimeDisplay.Move(px(315), px(180));
    if (AudioTimeDisplayType11) {
        AudioTimeDisplayType11->Move(px(315), px(180));
        AudioTimeDisplayType11->AccessibleName("Time");
        AudioTimeDisplayType11->AccessibleRole(forms::HostedRole::Label);
    }
    img_fineTune.Move(0, px(232));
    buttonWithTwin(img_Decrease_StartTime, cmd_Decrease_StartTime, 124, 240, "Start earlier");
    buttonWithTwin(img_Increase_StartTime, cmd_Increase_StartTime, 164, 240, "Start later");
    label(lb_RingtoneLength, 228, 246, 120, 20, "Ringtone Length  ");
    txtbox_RingtoneLength.Move(px(348), px(240), px(40), px(30));
    txtbox_RingtoneLength.Locked(true);
    txtbox_RingtoneLength.Alignment(forms::vbCenter);
    // txtbox_RingtoneLength is locked, so after this starting text it changes only through code.
    txtbox_RingtoneLength.Text("28");
    buttonWithTwin(img_DecreaseRingtoneDuration, cmd_DecreaseRingtoneDuration, 394, 240, "Shorter");
    buttonWithTwin(img_IncreaseRingtoneDuration, cmd_IncreaseRingtoneDuration, 428, 240, "Longer");
    label(txt_price2, 255, 276, 210, 16, "", 9, true, kOrangeText);
    txt_price2.Alignment(forms::vbCenter);
    buttonWithTwin(img_MakeRingtone, cmd_MakeRingtone, 255, 294, "Make my ringtone");
    button(Image21, 0, 300, "Click for support");
    button(cmd_Help(4), 160, 297, "Help");

    // The naming frame sits over the middle of step 4 and starts hidden.
    fr_NameRingtone.Move(px(60), px(40), px(345), px(220));
    fr_NameRingtone.Visible(false);
    Image15.Move(0, 0);
    label(Label12, 20, 14, 300, 26, "Name your Ringtone", 13, true);
    txt_RingtoneName.Move(px(20), px(60), px(200), px(30));
    // Eight characters matches the limit Label25 states to the user.
    txt_RingtoneName.MaxLength(8);
    txt_RingtoneName.Text("TypeHere");
    txt_RingtoneName.ToolTipText("Some mobile phones will allow you to rename your ringtone once you receive it.");
    label(Label25, 20, 98, 310, 20, "Letters and numbers only - 8 characters maximum", 8, false, kGreyText);
    button(cmd_OkRingtoneName, 20, 156, "OK");
    button(cmd_RingtoneNameCancel, 180, 156, "Cancel");

    // All frames start hidden; SetFrame shows the one for the current step.
    for (int index : fr_Main.indices()) fr_Main(index).Visible(false);
}

namespace {
// A handler ends quietly when the window was closed while it let events run.
template <class Handler> auto guarded(Handler handler) {
    // Generic, so the same wrapper fits handlers with any argument list, such as KeyPress's int&
    // or MouseDown's four values.
    return [handler](auto&&... arguments) {
        try {
            handler(std::forward<decltype(arguments)>(arguments)...);
        } catch (const MainWindowClosed&) {
        }
    };
}
}  // namespace

void frm_Main::whileOpen(const std::function<void()>& action) {
    // Any exception from action becomes MainWindowClosed when the window closed meanwhile;
    // otherwise it passes on unchanged. A normal return into a closed window throws too, so a
    // caller does not carry on after the window closed.
    const auto open = open_;
    try {
        action();
    } catch (...) {
        if (!*open) throw MainWindowClosed();
        throw;
    }
    if (!*open) throw MainWindowClosed();
}

// Runs pending events, which may include this window's own unload; the caller then ends with
// MainWindowClosed.
void frm_Main::letEventsRun() { whileOpen([] { forms::DoEvents(); }); }

void frm_Main::tell(const std::string& text, const std::string& title) {
    // Shown through whileOpen, so a window closed while the message is up ends the caller.
    whileOpen([&] { ShowMessage(text, title); });
}

bool frm_Main::tellEditorMissing(const std::string& title) {
    // Returns true only after telling the user the editor is missing, so callers can skip their
    // own message.
    if (AudioEditor21) return false;
    tell(hosted::NotLoadedMessage({hosted::kAudioEditor2}), title);
    return true;
}

void frm_Main::track(int step) {
    // The step number is narrowed to 16 bits before PostTracking runs; values such as 310 fit.
    g_TrackingStep = static_cast<std::int16_t>(step);
    whileOpen([] { PostTracking(); });
}

void frm_Main::wireEvents() {
    // Window handlers go through guarded, so a MainWindowClosed thrown inside one stops at that
    // handler.
    cmd_Prev.Click = guarded([this] { cmd_Prev_Click(); });
    mnu_ExitMenu.Click = guarded([this] { mnu_ExitMenu_Click(); });
    mnu_HelpMenu.Click = guarded([this] { mnu_HelpMenu_Click(); });

    cb_CountryList.Click = guarded([this] { cb_CountryList_Click(); });
    cb_CarrierList.Click = guarded([this] { cb_CarrierList_Click(); });
    meb_PhoneNumber1.GotFocus = guarded([this] { meb_PhoneNumber1_GotFocus(); });
    meb_PhoneNumber1.KeyPress = guarded([this](int& key) { meb_PhoneNumber1_KeyPress(key); });
    meb_PhoneNumber1.LostFocus = guarded([this] { meb_PhoneNumber1_LostFocus(); });
    cmd_SubmitCarrier.Click = guarded([this] { cmd_SubmitCarrier_Click(); });

    // pb_FromData stays disabled during the dialog; OpenAudioFile enables it again before it
    // returns normally.
    pb_FromData.Click = guarded([this] {
        pb_FromData.Enabled(false);
        ChooseAudioFile();
    });
    cmd_FromData.Click = guarded([this] {
        cmd_FromData.Enabled(true);
        ChooseAudioFile();
    });
    // Dropping anything on frame 3 opens the same file dialog; the dropped data and position are
    // not used.
    fr_Main(3).DragDrop = guarded([this](const std::string&, float, float) { ChooseAudioFile(); });

    pb_FromAudioCD.Click = guarded([this] { pb_FromAudioCD_Click(); });
    cmd_FromAudioCD.Click = guarded([this] { cmd_FromAudioCD_Click(); });
    cmd_PreviewNextTrack.Click = guarded([this] { cmd_PreviewNextTrack_Click(); });
    cmd_PreviewPreviousTrack.Click = guarded([this] { cmd_PreviewPreviousTrack_Click(); });
    cmd_PreviewStop.Click = guarded([this] { cmd_PreviewStop_Click(); });
    Image20.Click = guarded([this] { Image20_Click(); });
    cmd_SelectTrack.Click = guarded([this] { cmd_SelectTrack_Click(); });

    cmd_Play_AudioEditor.Click = guarded([this] { cmd_Play_AudioEditor_Click(); });
    cmd_Stop_AudioEditor.Click = guarded([this] { cmd_Stop_AudioEditor_Click(); });
    cmd_Rewind.MouseDown = guarded([this](int, int, float, float) { cmd_Rewind_MouseDown(); });
    cmd_Rewind.MouseUp = guarded([this](int, int, float, float) { cmd_Rewind_MouseUp(); });
    cmd_FastForward.MouseDown = guarded([this](int, int, float, float) { cmd_FastForward_MouseDown(); });
    cmd_FastForward.MouseUp = guarded([this](int, int, float, float) { cmd_FastForward_MouseUp(); });
    Timer1.Tick = guarded([this] { Timer1_Timer(); });
    Timer2.Tick = guarded([this] { Timer2_Timer(); });
    Timer3.Tick = guarded([this] { Timer3_Timer(); });
    // Events are connected only for hosted controls that exist; a missing one leaves its handler
    // unset.
    if (AudioEditor21) {
        AudioEditor21->connectEvents(hosted::DIID__IAudioEditor2Events);
        // Only the playback-ended event is handled; other editor events are ignored.
        AudioEditor21->Event = guarded([this](DISPID id, DISPPARAMS*) {
            if (id == hosted::kPlaybackEndedEvent) AudioEditor21_PlaybackEnded();
        });
    }
    if (AudioSliderType21) {
        AudioSliderType21->connectEvents(hosted::DIID__IAudioSliderType2Events);
        AudioSliderType21->Event = guarded([this](DISPID id, DISPPARAMS*) {
            // sliderHeld_ is true between the slider's mouse-down and mouse-up events.
            if (id == hosted::kSliderMouseDownEvent) sliderHeld_ = true;
            if (id == hosted::kSliderMouseUpEvent) sliderHeld_ = false;
            if (id == hosted::kSliderValueChangeEvent) AudioSliderType21_ValueChange();
        });
    }

    // A release over the inactive twin, which took the button's place while it was held, lets
    // go as well.
    auto hold = [this](forms::Image& button, forms::Image& inactive, bool& flag) {
        // holdFineTune is given the held flag, which either mouse-up below clears.
        button.MouseDown = [this, &flag](int, int, float, float) { holdFineTune(flag); };
        button.MouseUp = [&flag](int, int, float, float) { flag = false; };
        inactive.MouseUp = [&flag](int, int, float, float) { flag = false; };
    };
    // Each fine-tune button and its twin share one global held flag.
    hold(cmd_Increase_StartTime, img_Increase_StartTime, g_IncreaseStartHeld);
    hold(cmd_Decrease_StartTime, img_Decrease_StartTime, g_DecreaseStartHeld);
    hold(cmd_IncreaseRingtoneDuration, img_IncreaseRingtoneDuration, g_IncreaseLengthHeld);
    hold(cmd_DecreaseRingtoneDuration, img_DecreaseRingtoneDuration, g_DecreaseLengthHeld);

    cmd_MakeRingtone.Click = guarded([this] { cmd_MakeRingtone_Click(); });
    txt_RingtoneName.GotFocus = guarded([this] { txt_RingtoneName_GotFocus(); });
    txt_RingtoneName.KeyPress = guarded([this](int& key) { txt_RingtoneName_KeyPress(key); });
    cmd_RingtoneNameCancel.Click = guarded([this] { cmd_RingtoneNameCancel_Click(); });
    cmd_OkRingtoneName.Click = guarded([this] { cmd_OkRingtoneName_Click(); });

    cmd_Help.Click = guarded([this](int index) { cmd_Help_Click(index); });
    // The five support pictures, one per step frame, all open the same support page.
    for (forms::Image* support : {&click_for_support, &Image16, &Image17, &Image18, &Image21})
        support->Click = [this] { OpenSupportPage(); };
    Image28.Click = guarded([this] { Image28_Click(); });
}

// Every picture of the skin, in one fixed sequence.
void frm_Main::LoadSkin() {
    const std::string images = ProgramFolder() + "/images/";
    // Wraps each load: a forms error is rethrown with the same number and the file appended to its
    // description, e.g. ": images/currency.bmp", and the first failure ends LoadSkin with later
    // pictures unloaded.
    auto load = [&](forms::Image& image, const char* file) {
        try {
            image.Picture(images + file);
        } catch (const forms::Error& error) {
            throw forms::Error(error.Number(), error.Description() + ": images/" + file);
        }
    };

    load(general_logo, "general_logo.bmp");
    load(general_bullet1, "general_bullet.bmp");
    load(general_bullet2, "general_bullet.bmp");
    load(Image11, "general_bullet.bmp");
    load(click_for_support, "click_for_support.bmp");
    load(cmd_SubmitCarrier, "Step_1_button_click_to_continue.bmp");
    load(cmd_Help(1), "help_02.bmp");
    load(Image28, "currency.bmp");

    load(cmd_SendTestRingtone, "send_test_button_step_2.bmp");
    load(cmd_SkipTest, "Step_1_button_click_to_continue.bmp");
    load(Image16, "click_for_support.bmp");
    load(Image6, "general_bullet.bmp");
    load(Image7, "general_bullet.bmp");
    load(cmd_Help(2), "help_02.bmp");
    load(cmd_Prev, "back_to_1.bmp");

    load(Image8(0), "general_bullet.bmp");
    load(pb_FromAudioCD, "Step_3_audio_disc.bmp");
    load(cmd_FromAudioCD, "select_audio_cd_button_step_3.bmp");
    load(pb_FromData, "Step_3_audio_files.bmp");
    load(cmd_FromData, "select_audio_file_button_step_3.bmp");
    load(Image13, "file_formats_step_3.bmp");
    load(Image17, "click_for_support.bmp");
    load(cmd_Help(3), "help_02.bmp");
    load(cmd_Prev, "back_to_2.bmp");

    load(Image8(1), "general_bullet.bmp");
    load(Image8(2), "general_bullet.bmp");
    load(Image2, "Step_3_audio_disc.bmp");
    load(img_PreviewPreviousTrack, "left_OFF.bmp");
    load(cmd_PreviewPreviousTrack, "left.bmp");
    load(img_PreviewNextTrack, "right_OFF.bmp");
    load(cmd_PreviewNextTrack, "right.bmp");
    load(img_PreviewStop, "stop_deactive.bmp");
    load(cmd_PreviewStop, "stop_active.bmp");
    load(img_SelectTrack, "select_this_track_button_step_3-1_OFF.bmp");
    load(cmd_SelectTrack, "select_this_track_button_step_3-1.bmp");
    load(Image20, "eject_button_on.bmp");
    load(Image18, "click_for_support.bmp");
    load(cmd_Help(31), "help_02.bmp");
    load(cmd_Prev, "back_to_3.bmp");

    load(cmd_Play_AudioEditor, "play_on.bmp");
    load(img_Play_AudioEditor, "play_off.bmp");
    load(cmd_Stop_AudioEditor, "stop_on.bmp");
    load(img_Stop_AudioEditor, "stop_off.bmp");
    load(cmd_Rewind, "rewind_on.bmp");
    load(img_Rewind, "rewind_off.bmp");
    load(cmd_FastForward, "fast_forward_on.bmp");
    load(img_FastForward, "fast_forward_off.bmp");
    load(cmd_Decrease_StartTime, "fine_tune_minus_on.bmp");
    load(img_Decrease_StartTime, "fine_tune_minus_off.bmp");
    load(cmd_Increase_StartTime, "fine_tune_plus_on.bmp");
    load(img_Increase_StartTime, "fine_tune_plus_off.bmp");
    load(cmd_DecreaseRingtoneDuration, "down_on.bmp");
    load(img_DecreaseRingtoneDuration, "down_off.bmp");
    load(cmd_IncreaseRingtoneDuration, "up_on.bmp");
    load(img_IncreaseRingtoneDuration, "up_off.bmp");
    load(img_MakeRingtone, "make_ringtone_button_off_step_4.bmp");
    load(cmd_MakeRingtone, "make_ringtone_button_on_step_4.bmp");
    load(Image4, "slider_bar_text.bmp");
    load(Image21, "click_for_support.bmp");
    load(cmd_Help(4), "help_02.bmp");
    load(img_fineTune, "fine_tune.bmp");
    load(cmd_Prev, "back_to_3.bmp");
    load(cmd_OkRingtoneName, "name_ringtone_ok_button.bmp");
    load(cmd_RingtoneNameCancel, "name_ringtone_cancel_button.bmp");
    load(Image15, "Name_Ringtone_pop_up_background2.bmp");
    // back_to_4.bmp is the last of cmd_Prev's pictures in this sequence, so it is the one shown
    // until SetFrame sets another.
    load(cmd_Prev, "back_to_4.bmp");

    load(img_AudioTimeDisplay, "time_display_off.bmp");
    load(pb_SliderButtonLabel, "slider_hint.bmp");
}

void frm_Main::Form_Load() {
    // Set before anything else, so other windows opened during loading can find this one.
    g_MainWindow = this;
    // A skin picture that is missing or unreadable is named, and the window is not set up: its
    // opener then ends the program instead of showing it.
    try {
        LoadSkin();
    } catch (const forms::Error& error) {
        forms::MsgBox(error.Description(), forms::vbCritical, "Loading Program");
        forms::Err().Clear();
        return;
    }
    // Form_Unload checks this flag to tell a window that never finished loading.
    skinLoaded_ = true;
    Caption(MainWindowCaption(forms::App().Major, forms::App().Minor, forms::App().Revision));
    // Said at start, so that no later step blames the user's audio for a control that is missing.
    if (!notLoaded_.empty()) ShowMessage(hosted::NotLoadedMessage(notLoaded_), "Loading Program");

    // Cleared before hooking; Form_Unload unhooks only when the skin had loaded, which matches
    // this hook.
    g_AllowAutoPlay = 0;
    HookAutoPlay(*this);

    // Any error left over from loading is cleared before the lists are read.
    forms::Err().Clear();
    g_HelpStep = 1;

    // The same price string feeds both price labels, on steps 3 and 4.
    const std::string price = std::string("$") + "1.99" + " USD";
    txt_price.Caption(price);
    txt_price2.Caption(price);

    // Transport and phone-entry state start from rest for the session.
    g_FastForwardHeld = false;
    g_RewindHeld = false;
    g_Looping = false;
    g_PhoneEntryOpen = true;
    m_PhoneNumberStatus = 10;

    try {
        // A list that came but could not be saved was reported as such at start.
        if (!ListNotSaved(kCountryFileName)) ReadCountryList(UserFile(kCountryFileName));
        if (!ListNotSaved(kCarrierFileName)) ReadCarrierList(UserFile(kCarrierFileName));

        m_FrameNumber = 1;
        // If step 1 cannot be shown, SetFrame has already told the user and nothing is restored.
        if (!SetFrame(1)) return;
        // The two models are filled together, the carriers also through FillCarrierList, and
        // copied into the boxes only when both are ready.
        ListBoxModel countries, carriers;
        FillCountryList(countries, carriers);
        FillCarrierList(carriers);
        fill(cb_CountryList, countries);
        fill(cb_CarrierList, carriers);

        countrySelect_ = g_CountryName;
        MainWindowProperties().prp_CarrierSelect = g_CarrierName;
        MainWindowProperties().prp_PhoneNumber = g_PhoneNumberText;

        // A restored country offers its carriers, as if chosen, so that the profile's carrier can be
        // selected among them; the placeholders are put in place without a choice being made.
        auto indexOf = [](forms::ComboBox& list, const std::string& text) {
            for (int i = 0; i < list.ListCount(); ++i)
                if (list.List(i) == text) return i;
            return -1;
        };
        auto selectQuietly = [](forms::ComboBox& list, int index) {
            // The Click handler is taken out while the index changes, so this selection runs no
            // handler, and is put back afterwards.
            auto click = std::move(list.Click);
            list.ListIndex(index);
            list.Click = std::move(click);
        };
        // A profile without a country, or with one the list does not hold, leaves nothing chosen, so
        // that the user's first choice offers its carriers.
        if (g_CountryName == kChooseCountry) {
            // The placeholder is taken to be the first entry.
            if (cb_CountryList.ListCount() > 0) selectQuietly(cb_CountryList, 0);
        } else if (const int country = indexOf(cb_CountryList, g_CountryName); country >= 0) {
            // A plain ListIndex change fires cb_CountryList_Click, unlike selectQuietly.
            cb_CountryList.ListIndex(country);
        } else {
            // Index -1 clears any selection without firing the country's Click.
            selectQuietly(cb_CountryList, -1);
        }
        // The carrier placeholder maps to index 0; an unknown carrier gives -1 and, like an index
        // past the list's end (5 in a list of 3), leaves the selection as it is.
        const int carrier = g_CarrierName == kChooseCarrier ? 0 : indexOf(cb_CarrierList, g_CarrierName);
        if (carrier >= 0 && carrier < cb_CarrierList.ListCount()) selectQuietly(cb_CarrierList, carrier);
        // The phone number is restored last, after both lists.
        meb_PhoneNumber1.Text(g_PhoneNumberText);
    } catch (const forms::Error& error) {
        // A forms error anywhere in the restore is shown with its number and description;
        // MainWindowClosed ends the load silently.
        ShowMessage("Error " + std::to_string(error.Number()) + " (" + error.Description() + ")", "Loading Program");
    } catch (const MainWindowClosed&) {
    }
}

void frm_Main::Form_Unload(int&) {
    // The user has chosen to end: a handler still waiting on events does nothing more.
    *open_ = false;
    // A window whose skin never loaded had none of the cleanup below set up, so it only unloads
    // the forms.
    if (!skinLoaded_) {
        if (g_MainWindow == this) g_MainWindow = nullptr;
        UnloadAllForms();
        return;
    }
    try {
        // Errors from the editor are cleared so that the rest of the cleanup still runs.
        editorCall("Stop");
        editorCall("CloseFile");
    } catch (const forms::Error&) {
        forms::Err().Clear();
    }
    // The preview device is stopped only if playing, and closed in any case.
    if (MMControl1.Mode() == forms::mciModePlaying) previewCommand("Stop");
    previewCommand("Close");
    UnhookAutoPlay(*this);
    // The list files and any named ringtone file go to the recycle bin before the profile is
    // written.
    DeleteFileToRecycleBin(UserFile(kCountryFileName));
    DeleteFileToRecycleBin(UserFile(kCarrierFileName));
    // The ringtone file is removed only when a name is set.
    if (!prp_FileName().empty()) DeleteFileToRecycleBin(UserFile(prp_FileName()));
    WriteUserProfile();
    // Cleared before the other forms unload, so none of them finds this window through
    // FindMainWindow.
    if (g_MainWindow == this) g_MainWindow = nullptr;
    UnloadAllForms();
}

void frm_Main::mnu_ExitMenu_Click() { Unload(); }

void frm_Main::mnu_HelpMenu_Click() { forms::Default<frmAbout>().Show(1); }

// Properties.

std::string frm_Main::prp_CarrierSelect() const { return MainWindowProperties().prp_CarrierSelect; }

void frm_Main::prp_CarrierSelect(const std::string& value) {
    // An empty value is ignored and the previous one kept.
    if (!value.empty()) MainWindowProperties().prp_CarrierSelect = value;
}

void frm_Main::prp_CountrySelect(const std::string& value) {
    if (!value.empty()) countrySelect_ = value;
}

std::string frm_Main::prp_PhoneNumber() const { return MainWindowProperties().prp_PhoneNumber; }

void frm_Main::prp_PhoneNumber(const std::string& value) {
    // 10 is set first and then replaced: 0 when the value is at most 20 characters and stored, 4
    // when longer, e.g. a 21-character value empties the box and keeps the stored number.
    m_PhoneNumberStatus = 10;
    if (value.size() <= 20) {
        MainWindowProperties().prp_PhoneNumber = value;
        m_PhoneNumberStatus = 0;
    } else {
        meb_PhoneNumber1.Text("");
        m_PhoneNumberStatus = 4;
    }
}

void frm_Main::prp_FileName(const std::string& value) {
    // Accepts 1 to 42 characters; anything else, including empty, clears both the stored name and
    // the ringtone-name box.
    if (!value.empty() && value.size() < 43) {
        fileName_ = value;
    } else {
        fileName_.clear();
        txt_RingtoneName.Text("");
    }
}

// Navigation.

bool frm_Main::SetFrame(int n) {
    // Two-digit steps hold a sub-step in the last digit: 31 gives major 3 and sub 1, while 4 stays
    // major 4 and sub 0.
    int sub = 0, major = n;
    if (n > 9) {
        sub = n % 10;
        major = (n - sub) / 10;
    }
    try {
        cmd_Prev.Visible(false);
        // Every existing frame from 1 to 5 is hidden before one is shown.
        for (int index = 1; index <= 5; ++index)
            if (fr_Main.exists(index)) fr_Main(index).Visible(false);
        // Frame 31 lies outside the loop's range and is hidden on its own.
        fr_Main(31).Visible(false);
    } catch (const forms::Error& error) {
        // SetFrame's only failure: hiding the frames raised a forms error, the user is told its
        // description and the caller gets false.
        tell("Error located in " + error.Description(), "Initialize Frame");
        return false;
    }
    // Steps above 5 are capped to 5, which the switch leaves unchanged.
    if (major > 5) major = 5;

    // From here a property that cannot be set is passed over.
    auto attempt = [](const std::function<void()>& set) {
        try {
            set();
        } catch (const forms::Error&) {
            forms::Err().Clear();
        }
    };
    const std::string images = ProgramFolder() + "/images/";
    auto picture = [&](forms::Image& image, const char* file) { attempt([&] { image.Picture(images + file); }); };
    // Points cmd_Prev at the given step in both its picture and its accessible name.
    auto back = [&](int step) {
        picture(cmd_Prev, ("back_to_" + std::to_string(step) + ".bmp").c_str());
        cmd_Prev.AccessibleName("Back to step " + std::to_string(step));
    };
    // Fills the four side-panel lines below the heading.
    auto texts = [&](const char* l5, const char* l14, const char* l15, const char* l17) {
        Label5.Caption(l5);
        Label14.Caption(l14);
        Label15.Caption(l15);
        Label17.Caption(l17);
    };

    // The menu picture is the same on every step.
    attempt([&] { pb_menu(1).Picture(images + "tree.bmp"); });
    // Only steps 1, 3 and 4 change the side panel; steps 2 and 5 keep what an earlier step set.
    switch (major) {
    case 1:
        attempt([&] { pb_Series(1).Picture(images + "title_1.bmp"); });
        Label16.Caption("Enter Your Mobile Phone Information");
        texts("No Contracts", "No Commitments", "Only 3 Easy Steps", "$1.99 USD");
        Label21.Caption("per ringtone");
        break;
    case 3:
        attempt([&] { pb_Series(1).Picture(images + "title_2.bmp"); });
        // On frame 31 the heading is left as it was.
        if (sub != 1) Label16.Caption("Select Audio Source");
        texts("Get Creative!", "Use Any Sound", "Or Music", "Only $1.99 USD");
        picture(Image27, "step2_left_text.bmp");
        back(1);
        // The back button is shown only for major steps 3 and 4; it was hidden above for every
        // step.
        cmd_Prev.Visible(true);
        break;
    case 4:
        attempt([&] { pb_Series(1).Picture(images + "title_3.bmp"); });
        Label16.Caption("Edit Audio And Make Your Ringtone");
        texts("Select Any Section", "Of This File", "As Your Ringtone", "Only $1.99 USD");
        picture(Image27, "step3_left_text.bmp");
        back(2);
        cmd_Prev.Visible(true);
        break;
    default:
        break;
    }
    // For a sub-step such as 31, the back button points to step 2 instead of 1, and the device
    // behind MMControl1 is closed.
    if (sub == 1) {
        back(2);
        attempt([&] { pb_Series(1).Picture(images + "title_bar_step_31.bmp"); });
        attempt([&] { MMControl1.Command("Close"); });
    }
    // Errors in showing frame n are passed over too, so SetFrame returns true even when no frame n
    // was shown.
    attempt([&] {
        forms::Frame& frame = fr_Main(n);
        frame.Move(3000, 2055, 6975, 5055);
        frame.Visible(true);
    });
    return true;
}

bool frm_Main::SetFrameChecked(int stepNumber, const std::string& where) {
    // On failure the user sees SetFrame's message and then this one naming where.
    bool laidOut = SetFrame(stepNumber);
    if (!laidOut) tell("Error located in " + where, "Set Frame");
    return laidOut;
}

void frm_Main::sb__NextFrame() {
    try {
        // Steps past 5 are not shown: at 5 the counter drops to 4 and frame 5 is shown again, so
        // it stays 5.
        if (m_FrameNumber + 1 >= 6) m_FrameNumber = 4;
        // The counter advances only when the frame was laid out.
        if (SetFrame(m_FrameNumber + 1)) m_FrameNumber = m_FrameNumber + 1;
    } catch (const forms::Error& error) {
        // Forms errors from the move are shown with their number and description.
        ShowMessage("Error " + std::to_string(error.Number()) + " (" + error.Description() + ")", "Go Next");
    }
}

void frm_Main::cmd_Prev_Click() {
    // read keeps the last step number for the error message, where its digits run straight into
    // the error number: step 3 and error 5 read "Error 35".
    int read = m_FrameNumber;
    try {
        // From step 3 the counter is set to 2 before the move, so frame 1 is shown; with n equal
        // to 2 the counter then stays 2.
        if (m_FrameNumber == 3) m_FrameNumber = 2;
        read = m_FrameNumber;
        int n = m_FrameNumber;
        // From step 4, frame 3 is shown and the counter becomes 3; the case 3 branch then stops
        // the preview and the editor and resets the editing controls.
        if (SetFrame(n - 1) && n != 2) m_FrameNumber = n - 1;
        read = m_FrameNumber;
        if (m_FrameNumber == 4) m_FrameNumber = 1;
        read = m_FrameNumber;
        switch (m_FrameNumber) {
        case 1:
            Label5.Caption("No Contracts");
            Label14.Caption("No Commitments");
            Label15.Caption("Only 3 Easy Steps");
            Label17.Caption("$1.99 USD");
            Label21.Caption("per ringtone");
            // Back on step 1 the currency picture returns and the side text picture is hidden.
            Image28.Visible(true);
            Image27.Visible(false);
            break;
        case 2:
            g_PhoneEntryOpen = true;
            break;
        case 3:
            // Each preview command waits for the device to finish before the next, and the editor
            // is stopped before its file is closed.
            MMControl1.Wait(true);
            previewCommand("Stop");
            MMControl1.Wait(true);
            previewCommand("Close");
            editorCall("Stop");
            editorCall("CloseFile");
            g_Looping = false;
            timeDisplayVisible(false);
            ResetEditingControls();
            // The slider is enabled again for the next file.
            sliderPut("Enabled", 1);
            cmd_Prev.Visible(true);
            // Step 3's side picture is put back after the editor closes.
            Image27.Picture(ProgramFolder() + "/images/step2_left_text.bmp");
            break;
        default:
            break;
        }
    } catch (const forms::Error& error) {
        ShowMessage("Error " + std::to_string(read) + std::to_string(error.Number()) + " (" + error.Description() + ")",
                    "Previous");
    }
}
