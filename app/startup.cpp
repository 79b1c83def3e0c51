/*
 * Starts the program: it stops with a message on the Windows 95/98/Me platform family, takes the
 * partner and mod IDs from the registry, and creates the service window. Then it either loads the
 * profile, back-end file and service lists and opens the main window, or shows the offline notice,
 * releases the service window and unloads the forms. The main window, the form unloading and the
 * offline notice are hooks registered beforehand through the setters, and a hook that is not set
 * is skipped.
 */
#include "startup.h"

#include <utility>

#include "backend_files.h"
#include "messages.h"
#include "program_env.h"
#include "program_values.h"
#include "registry_value.h"
#include "service_requests.h"
#include "service_window.h"
#include "user_files.h"
#include "user_profile.h"
#include "win32/version.h"

namespace {
std::function<void()>& mainWindowOpener() {
    static std::function<void()> open;
    return open;
}
std::function<void()>& unloadAllForms() {
    static std::function<void()> unload;
    return unload;
}
std::function<void(const std::string&)>& offlinePresenter() {
    static std::function<void(const std::string&)> present;
    return present;
}
}  // namespace

void SetMainWindowOpener(std::function<void()> open) { mainWindowOpener() = std::move(open); }
void SetUnloadAllForms(std::function<void()> unload) { unloadAllForms() = std::move(unload); }
void SetOfflineNoticePresenter(std::function<void(const std::string&)> present) {
    offlinePresenter() = std::move(present);
}

void Main() {
    // The registry value replaces this default only when it is not empty.
    g_PartnerID = "tvm";

    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExA(&version);
    if (version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
        ShowMessage(kOldPlatformMessage, kApplicationTitle);
        return;
    }

    std::string partner = ReadRegistryValue(HKEY_LOCAL_MACHINE, kSettingsKey, "PartnerID");
    if (!partner.empty()) g_PartnerID = partner;
    g_ModID = ReadRegistryValue(HKEY_LOCAL_MACHINE, kSettingsKey, "ModID");

    g_ServiceWindow = NewServiceWindow();

    // The profile and back-end file are read before the lists are downloaded, and the main window
    // opens only after all of them.
    if (IsInternetConnected()) {
        ReadUserProfile();
        // A back-end file that came but could not be saved was reported as such; the old one, if
        // any, is not what the service sent, and a missing one is not the user's fault.
        if (DownloadBackendFile() != Download::NotSaved) ReadBackendFile(UserFile(kBackendFileName));
        DownloadCarrierList();
        DownloadCountryList();
        if (mainWindowOpener()) mainWindowOpener()();
        return;
    }

    if (offlinePresenter()) offlinePresenter()(kOfflineMessage);
    g_ServiceWindow.reset();
    if (unloadAllForms()) unloadAllForms()();
}
