/*
 * Fetches the backend configuration, carrier list and country list through the service window's
 * Inet1 control, and saves each one into the user's file only on a 2xx answer. Names whose
 * download arrived but could not be saved are recorded, so that ListNotSaved can report them. The
 * Read functions parse those comma-field files into the shared globals and tables, turning any
 * RunError into a message box and a false result. The Fill functions build the country and carrier
 * list boxes from the tables. They add a placeholder entry when the current choice is still the
 * choose text, and select the saved name otherwise.
 */
#include "backend_files.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "comma_fields.h"
#include "messages.h"
#include "program_env.h"
#include "program_values.h"
#include "run_error.h"
#include "service_requests.h"
#include "service_window.h"
#include "shared_procedures.h"
#include "user_files.h"
#include "win32/ascii_text.h"

namespace fs = std::filesystem;

namespace {
// Holds the names of files whose last download arrived but could not be written. download adds a
// name on a failed save and removes it on a successful one, and ListNotSaved reads the set. The
// set is a function-local static, so it is created on first use.
std::set<std::string>& unsavedFiles() {
    static std::set<std::string> names;
    return names;
}

// Puts a copy of file in the Trash under the file's name, so that the Trash gives back that name;
// the file itself stays where it is.
void trashCopyOf(const fs::path& file) {
    // The copy is made in the process's own folder, sent to the Trash from there, and then removed
    // in case it is still present. An empty folder name or a failed copy means no copy reaches the
    // Trash. Errors come back through error_code, so none of these calls throws.
    const std::string own = ProcessFolder();
    if (own.empty()) return;
    const fs::path copy = fs::path(own) / file.filename();
    std::error_code error;
    if (fs::copy_file(file, copy, fs::copy_options::overwrite_existing, error)) DeleteFileToRecycleBin(copy.string());
    fs::remove(copy, error);
}

// Only a complete answer of 2xx replaces the local file, and it does so in one rename, so a
// failed download leaves the file as it was, and one ended at any moment leaves the old file or
// the new one. An old list goes to the Trash as a copy taken before the rename. A download that
// arrived but could not be saved says which file and why.
Download download(const std::string& address, const std::string& fileName, bool recycleOld, const char* title) {
    // A fresh service window serves each download and is released on every return path, before the
    // local file is touched.
    g_ServiceWindow = NewServiceWindow();
    std::string bytes;
    long status = 0;
    try {
        // Spins until the control reports no request in progress, and only then opens the address.
        while (g_ServiceWindow->Inet1.StillExecuting()) {
        }
        bytes = g_ServiceWindow->Inet1.OpenURL(address, forms::icByteArray);
        status = g_ServiceWindow->Inet1.ResponseCode();
    } catch (const forms::Error&) {
        g_ServiceWindow.reset();
        return Download::NotFetched;
    }
    g_ServiceWindow.reset();
    // A status outside 200 to 299 returns without touching the local file.
    if (status < 200 || status >= 300) return Download::NotFetched;

    const fs::path target = UserFile(fileName);
    std::error_code error;
    // Only the list downloads ask for this; the backend file is replaced without a copy.
    if (recycleOld && fs::exists(target, error)) trashCopyOf(target);
    // A non-empty result describes the failure, and its text is shown under the caller's title.
    if (auto failure = ReplaceFileWhole(target.string(), bytes)) {
        unsavedFiles().insert(fileName);
        ShowMessage(failure->text(), title);
        return Download::NotSaved;
    }
    unsavedFiles().erase(fileName);
    return Download::Saved;
}

void reportReadError(const RunError& error, const std::string& title) {
    // Shows the error as "Error <number> (<description>)" under the given title.
    ShowMessage("Error " + std::to_string(error.number) + " (" + error.description() + ")", title);
}

void selectEntry(ListBoxModel& list, const std::string& text) {
    auto it = std::find(list.items.begin(), list.items.end(), text);
    // Selects the first matching item; with no match, the current selection stays as it was.
    if (it != list.items.end()) list.listIndex = static_cast<int>(it - list.items.begin());
}
}  // namespace

Download DownloadBackendFile() {
    return download(BackendFileAddress(), kBackendFileName, false, "Save BackEnd Configuration File");
}
Download DownloadCarrierList() { return download(g_CarrierListUrl, kCarrierFileName, true, "Save Configuration File"); }
Download DownloadCountryList() { return download(g_CountryListUrl, kCountryFileName, true, "Save Configuration File"); }

bool ListNotSaved(const std::string& fileName) { return unsavedFiles().count(fileName) > 0; }

bool ReadBackendFile(const std::string& path) {
    try {
        auto reader = CommaFieldReader::open(path);
        while (!reader.atEnd()) {
            // Fields are read in the file's order into these seven globals. The outer loop runs to
            // the end of the file, so if the file holds more than one record, the last record's
            // values remain.
            for (auto* value : {&g_PartnerPostUrl, &g_UploadPath, &g_UploadHost, &g_CarrierListUrl, &g_CountryListUrl,
                                &g_BillingPageUrl, &g_CurrencyPageUrl})
                *value = reader.readText();
        }
        return true;
    } catch (const RunError& error) {
        reportReadError(error, "Read BackEnd Configuration File");
        return false;
    }
}

bool ReadCarrierList(const std::string& path) {
    try {
        auto reader = CommaFieldReader::open(path);
        std::size_t index = 0;
        while (!reader.atEnd()) {
            // More records than kListTableSize raise a subscript error, which the catch below
            // reports like a read error. Slots past the last record read keep whatever they held.
            if (index >= kListTableSize) throw run_errors::subscriptOutOfRange();
            auto& record = g_CarrierTable[index];
            record.unused = reader.readNumber();
            record.countryName = reader.readText();
            record.carrierName = reader.readText();
            ++index;
        }
        return true;
    } catch (const RunError& error) {
        reportReadError(error, "Read Configuration File");
        return false;
    }
}

bool ReadCountryList(const std::string& path) {
    try {
        auto reader = CommaFieldReader::open(path);
        std::size_t index = 0;
        while (!reader.atEnd()) {
            // The same bound applies as for carriers: an overflow is reported, and unread slots
            // keep their old contents.
            if (index >= kListTableSize) throw run_errors::subscriptOutOfRange();
            auto& record = g_CountryTable[index];
            record.code = reader.readNumber();
            record.name = reader.readText();
            record.unused = reader.readText();
            record.dialCode = reader.readText();
            ++index;
        }
        return true;
    } catch (const RunError& error) {
        reportReadError(error, "Read Configuration File");
        return false;
    }
}

bool FillCountryList(ListBoxModel& countryList, ListBoxModel& carrierList) {
    countryList.Clear();
    carrierList.Clear();
    // The placeholder goes first, and only while no country has been chosen, so it becomes the
    // first entry recorded below.
    if (g_CountryName == kChooseCountry) {
        countryList.items.emplace_back(kChooseCountry);
        g_CountryPlaceholder = true;
    }
    // Scans a fixed 1000 slots in table order and skips those with empty names.
    for (std::size_t index = 0; index < 1000; ++index)
        if (!g_CountryTable[index].name.empty()) countryList.items.push_back(g_CountryTable[index].name);
    // Set to empty when the list has no entries.
    g_CountryListFirstEntry = countryList.items.empty() ? "" : countryList.items.front();
    if (g_CountryName != kChooseCountry) selectEntry(countryList, g_CountryName);
    return true;
}

bool FillCarrierList(ListBoxModel& carrierList) {
    // carrierList is not cleared here, so the placeholder is appended after any carriers already
    // in it.
    if (g_CarrierName == kChooseCarrier) {
        carrierList.items.emplace_back(kChooseCarrier);
        g_CarrierPlaceholder = true;
    }
    g_CarrierListFirstEntry = carrierList.items.empty() ? "" : carrierList.items.front();
    if (g_CarrierName != kChooseCarrier) selectEntry(carrierList, g_CarrierName);
    return true;
}

void FillCarriersOfCountry(ListBoxModel& carrierList, const std::string& countryName) {
    carrierList.Clear();
    // Starts at slot 1, so the carrier in slot 0 is never listed; country names are matched
    // without regard to case.
    for (std::size_t index = 1; index < 1000; ++index)
        if (win32::equalsNoCase(g_CarrierTable[index].countryName, countryName))
            carrierList.items.push_back(g_CarrierTable[index].carrierName);
}
