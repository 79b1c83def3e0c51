#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editing_values.h"
#include "forms/driver.h"
#include "forms/forms.h"
#include "main_window_values.h"
#include "messages.h"
#include "program_env.h"
#include "program_values.h"
#include "service_window.h"

struct ShownMessage {
    std::string text;
    std::string title;
    bool operator==(const ShownMessage&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ShownMessage& m) {
    return out << "{\"" << m.text << "\", \"" << m.title << "\"}";
}

// The program folder the build made: its pictures, libraries and initial files. PROJECT_BIN_DIR
// names another.
inline std::filesystem::path builtProgramFolder() {
    const char* named = std::getenv("PROJECT_BIN_DIR");
    return named && *named ? named : BUILT_PROGRAM_FOLDER;
}

// One test of this binary run in a process of its own, as a second copy of the program or as
// another user (the caller being root): it passes when the process ends with 0. The test finds
// what it needs in the environment given, and skips itself without it.
class OtherProcess {
public:
    // boundByPermissions: a process of root's runs without the capabilities that let root read
    // and write past a file's permissions, as an ordinary user would, yet still reaches this
    // binary's folder and display whoever may enter them.
    OtherProcess(const std::string& test, const std::vector<std::pair<std::string, std::string>>& environment,
                 bool boundByPermissions = false) {
        std::vector<std::string> settings;
        for (const auto& [name, value] : environment) settings.push_back(name + "=" + value);
        for (char** entry = environ; *entry; ++entry) {
            const std::string setting = *entry;
            bool replaced = false;
            for (const auto& [name, value] : environment) replaced |= setting.rfind(name + "=", 0) == 0;
            if (!replaced) settings.push_back(setting);
        }
        std::vector<char*> envp;
        for (auto& setting : settings) envp.push_back(setting.data());
        envp.push_back(nullptr);
        std::string self = "/proc/self/exe", filter = "--gtest_filter=" + test;
        char* argv[] = {self.data(), filter.data(), nullptr};
        // Handed over open, so that another user's process can write it too.
        output_ = ::open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(output_, 1);
            ::dup2(output_, 2);
            if (boundByPermissions)
                for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
                    if (::prctl(PR_CAPBSET_DROP, capability) != 0) ::_exit(126);
            ::execve(self.c_str(), argv, envp.data());
            ::_exit(127);
        }
    }
    ~OtherProcess() {
        if (pid_ > 0 && !waited_) wait();
        ::close(output_);
    }
    OtherProcess(const OtherProcess&) = delete;
    OtherProcess& operator=(const OtherProcess&) = delete;

    // The exit status; what the process wrote goes into the test's record when it failed.
    int wait() {
        if (pid_ <= 0) {
            ADD_FAILURE() << "no other process: " << std::strerror(errno);
            return -1;
        }
        waited_ = true;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (code != 0) {
            std::string written;
            char buffer[4096];
            ::lseek(output_, 0, SEEK_SET);
            for (ssize_t n; (n = ::read(output_, buffer, sizeof buffer)) > 0;) written.append(buffer, n);
            ADD_FAILURE() << "the other process ended with " << code << ":\n" << written;
        }
        return code;
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    bool waited_ = false;
};

// A fresh program folder per test, with every message, message box and beep recorded.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = std::filesystem::path(std::getenv("PLATFORM_STATE_DIR")) /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(root);
        folder = root / "bin";
        std::filesystem::create_directories(folder);
        std::error_code ignored;
        std::filesystem::remove_all(dataHome() / "Trash", ignored);
        SetProgramFolder(folder.string());
        ResetProgramValues();
        ResetEditingValues();
        MainWindowProperties() = {};
        SetMessagePresenter([this](const std::string& text, const std::string& title) {
            messages.push_back({text, title});
        });
        forms::setMsgBoxHook([this](const forms::MsgBoxCall& call) {
            boxes.push_back({call.prompt, call.title});
            boxButtons.push_back(call.buttons);
            return forms::vbOK;
        });
        forms::setBeepHook([this] { ++beeps; });
        SetServiceTimeouts({2, 2});
    }
    void TearDown() override {
        forms::drive::forgetLater();
        SetMessagePresenter(nullptr);
        g_ServiceWindow.reset();
        UnloadDefaultServiceWindow();
        for (forms::Form* form : forms::Forms()) form->Unload();
        forms::DoEvents();
        forms::setMsgBoxHook(nullptr);
        forms::setBeepHook(nullptr);
        SetServiceTimeouts({});
        SetProgramFolder("");
    }

    // The user's data folder: the test process has one, its Trash emptied for each test. The web
    // view's own processes keep their storage there too.
    static std::filesystem::path dataHome() { return std::getenv("XDG_DATA_HOME"); }

    std::string path(const std::string& name) const { return (folder / name).string(); }
    void write(const std::string& name, const std::string& content) const {
        std::ofstream(folder / name, std::ios::binary) << content;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(folder / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(folder / name); }

    std::filesystem::path root;
    std::filesystem::path folder;
    std::vector<ShownMessage> messages;
    std::vector<ShownMessage> boxes;
    std::vector<int> boxButtons;
    int beeps = 0;
};
