/*
 * Tests how the main window gets its hosted controls from the class registry when a registration
 * has been removed, points at a moved folder, or still works. Each test first prepares registry
 * entries or the fixture's program folder. It then calls open() from MainWindowTest and checks
 * which control pointers are set and which messages were collected. serverKey and
 * registeredLibrary read the InprocServer32 key of a class, so a test can see which library path
 * the program left registered. shipLibraries has to run before open() for the program to find its
 * own libraries in folder.
 */
#include <gtest/gtest.h>

#include "hosted_controls.h"
#include "main_window_fixture.h"
#include "win32/registry.h"

namespace {

namespace fs = std::filesystem;

// The subkey under HKEY_CLASSES_ROOT whose default value is the path of the library that serves
// class c.
std::string serverKey(const hosted::HostedClass& c) {
    return "CLSID\\" + com::formatGuid(c.clsid) + "\\InprocServer32";
}

std::string registeredLibrary(const hosted::HostedClass& c) {
    // size is in and out: on entry it holds the buffer's capacity in bytes, and on return the
    // length of the value written.
    char path[4096];
    LONG size = sizeof path;
    // Any failure, including a missing key, yields an empty string, and no expected library path
    // equals that.
    return RegQueryValueA(HKEY_CLASSES_ROOT, serverKey(c).c_str(), path, &size) == ERROR_SUCCESS ? path : "";
}

// The tests compare this message text and its title verbatim against what the fixture collected.
const ShownMessage kEditorNotLoaded{
    "The AudioEditor2 control (libAudioEditor2.so) is not registered or cannot be loaded.", "Loading Program"};

// The main window's controls come from the registration of the user who runs it, or else from
// the libraries beside the program, as an installation ships them.
class HostedControls : public MainWindowTest {
protected:
    // The program folder as installed: its own copies of the control libraries, and the
    // platform's libraries they load beside them.
    void shipLibraries() {
        // The two control libraries are copied so the folder holds real files of its own. Every
        // other shared library is only symlinked back to the build output, so the copies can still
        // load the libraries beside them.
        for (const auto& entry : fs::directory_iterator(builtProgramFolder())) {
            const fs::path name = entry.path().filename();
            if (name == "libAudioEditor2.so" || name == "libSondrel3.so")
                fs::copy_file(entry.path(), folder / name);
            else if (name.extension() == ".so")
                fs::create_symlink(entry.path(), folder / name);
        }
    }
};

TEST_F(HostedControls, AnEditorNobodyRegisteredIsNamedAtStartAndNotBlamedOnTheFile) {
    // Deleting the whole CLSID tree removes every registration of the editor class. The slider,
    // time display and play button are still expected to load.
    ASSERT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, ("CLSID\\" + com::formatGuid(hosted::CLSID_AudioEditor2)).c_str()),
              ERROR_SUCCESS);
    // A real file exists for the dialog hook to return, so the message after the click can only
    // come from the missing editor and not from the file.
    write("song.mp3", std::string(4096, 'Z'));
    forms::setFileDialogHook([this](const forms::FileDialogRequest&) { return path("song.mp3"); });
    auto& main = open();
    EXPECT_EQ(main.AudioEditor21, nullptr);
    EXPECT_TRUE(main.AudioSliderType21 && main.AudioTimeDisplayType11 && main.AudioPlayButtonType21);
    EXPECT_EQ(messages, std::vector<ShownMessage>{kEditorNotLoaded});

    // Clearing the list isolates the second message. It must repeat the same text under the Find
    // File title.
    messages.clear();
    // The step is set both on screen and in m_FrameNumber. Both must still read 3 after the click,
    // which keeps the user on the source step.
    main.SetFrame(3);
    main.m_FrameNumber = 3;
    forms::drive::click(main.cmd_FromData);
    EXPECT_EQ(messages, (std::vector<ShownMessage>{{kEditorNotLoaded.text, "Find File"}}));
    EXPECT_EQ(main.m_FrameNumber, 3);
    EXPECT_TRUE(main.fr_Main(3).Visible());
}

TEST_F(HostedControls, EveryControlOfAMissingLibraryIsNamed) {
    // After this registration the three controls served by libSondrel3.so are expected to fail
    // together. The result must be one message that names each control on its own line, joined by
    // carriage returns, not one message per control.
    ASSERT_EQ(activex::testing::registerLibrary(builtProgramFolder() / "libSondrel3.so", true), S_OK);
    auto& main = open();
    EXPECT_EQ(main.AudioSliderType21, nullptr);
    EXPECT_EQ(messages,
              (std::vector<ShownMessage>{
                  {"The AudioSliderType2 control (libSondrel3.so) is not registered or cannot be loaded.\r"
                   "The AudioPlayButtonType2 control (libSondrel3.so) is not registered or cannot be loaded.\r"
                   "The AudioTimeDisplayType1 control (libSondrel3.so) is not registered or cannot be loaded.",
                   "Loading Program"}}));
}

// Nobody registered anything, or the folder registered has moved since: the program's own
// libraries serve, and are registered for the next start.
TEST_F(HostedControls, WithoutAUsableRegistrationTheProgramsOwnLibrariesServe) {
    shipLibraries();
    // The editor's key is pointed into a folder that does not exist, so a registration is present
    // but cannot serve.
    const fs::path moved = root / "moved";
    ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, serverKey(hosted::kAudioEditor2).c_str(), REG_SZ,
                           (moved / "libAudioEditor2.so").c_str(), 0),
              ERROR_SUCCESS);
    ASSERT_EQ(activex::testing::registerLibrary(builtProgramFolder() / "libSondrel3.so", true), S_OK);
    auto& main = open();
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(main.AudioEditor21 && main.AudioSliderType21 && main.AudioTimeDisplayType11 &&
                main.AudioPlayButtonType21);
    // After open() the keys must name the copies in folder, which shows the program registered its
    // own libraries in place of the stale entries.
    EXPECT_EQ(registeredLibrary(hosted::kAudioEditor2), (folder / "libAudioEditor2.so").string());
    EXPECT_EQ(registeredLibrary(hosted::kAudioSliderType2), (folder / "libSondrel3.so").string());
}

TEST_F(HostedControls, AUsersOwnRegistrationThatWorksIsKept) {
    // Own libraries are shipped but the build's registration is left alone. Afterwards the keys
    // must still resolve to the build folder's files.
    shipLibraries();
    auto& main = open();
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(main.AudioEditor21 && main.AudioSliderType21);
    for (const auto& [c, library] : {std::pair{hosted::kAudioEditor2, "libAudioEditor2.so"},
                                     std::pair{hosted::kAudioTimeDisplayType1, "libSondrel3.so"}})
        EXPECT_TRUE(fs::equivalent(registeredLibrary(c), builtProgramFolder() / library)) << library;
}

}  // namespace
