#include "hosted_controls.h"

#include "com/activation.h"
#include "win32/module.h"

namespace hosted {

bool RegisterLibrary(const std::string& path) {
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) return false;
    auto registerServer = reinterpret_cast<DllRegisterServerFn>(GetProcAddress(module, "DllRegisterServer"));
    bool registered = false;
    if (registerServer) {
        const bool apartment = SUCCEEDED(CoInitialize(nullptr));
        registered = SUCCEEDED(registerServer());
        if (apartment) CoUninitialize();
    }
    FreeLibrary(module);
    return registered;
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
