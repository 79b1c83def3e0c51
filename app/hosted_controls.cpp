/*
 * Registers a library by its DllRegisterServer entry and words the notice for hosted controls that
 * failed.
 */
#include "hosted_controls.h"

#include "com/activation.h"

namespace hosted {

bool RegisterLibrary(const std::string& path) {
    HRESULT hr = E_FAIL;
    // hr starts as E_FAIL, so success needs both a found entry and a succeeding result.
    return com::callServerEntry(path.c_str(), "DllRegisterServer", &hr) == com::ServerEntry::Called && SUCCEEDED(hr);
}

std::string NotLoadedMessage(const std::vector<HostedClass>& classes) {
    std::string text;
    for (const HostedClass& c : classes) {
        if (!text.empty()) text += '\r';
        text += std::string("The ") + c.name + " control (" + c.library + ") is not registered or cannot be loaded.";
    }
    return text;
}

}  // namespace hosted
