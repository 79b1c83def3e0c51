#pragma once
// The hosted controls the main window places, by class identifier: the audio editor and three
// controls of the audio control library. The program reaches them only through COM.

#include <string>
#include <vector>

#include "com/com.h"

namespace hosted {

inline constexpr CLSID CLSID_AudioEditor2 = com::guid("{FE1DDF1C-CAF7-479E-9DE2-B99057AAEEE6}");
inline constexpr IID DIID__IAudioEditor2Events = com::guid("{D8A2E8F0-98D0-40C8-B15D-80DD73B14B46}");
constexpr DISPID kPlaybackEndedEvent = 1;

inline constexpr CLSID CLSID_AudioSliderType2 = com::guid("{29494380-4952-42E4-A8C1-D5A66C2038F5}");
inline constexpr IID DIID__IAudioSliderType2Events = com::guid("{DB244C18-4BD5-4BF5-8F0A-5D2EBDDC227F}");
constexpr DISPID kSliderMouseDownEvent = 1;
constexpr DISPID kSliderMouseUpEvent = 2;
constexpr DISPID kSliderValueChangeEvent = 5;

inline constexpr CLSID CLSID_AudioTimeDisplayType1 = com::guid("{B2547932-E2DF-46A9-BB9F-B982797D7F8E}");
inline constexpr CLSID CLSID_AudioPlayButtonType2 = com::guid("{45920576-0D76-4F81-8E37-7591C526AF1A}");

// A hosted class and the library of the program's folder that serves it.
struct HostedClass {
    const char* name;
    CLSID clsid;
    const char* library;
};
inline constexpr HostedClass kAudioEditor2{"AudioEditor2", CLSID_AudioEditor2, "libAudioEditor2.so"};
inline constexpr HostedClass kAudioSliderType2{"AudioSliderType2", CLSID_AudioSliderType2, "libSondrel3.so"};
inline constexpr HostedClass kAudioPlayButtonType2{"AudioPlayButtonType2", CLSID_AudioPlayButtonType2,
                                                   "libSondrel3.so"};
inline constexpr HostedClass kAudioTimeDisplayType1{"AudioTimeDisplayType1", CLSID_AudioTimeDisplayType1,
                                                    "libSondrel3.so"};

// Registers the library at path for this user by its own registration entry point, as regsvr
// does; false when it cannot be loaded or its registration fails.
bool RegisterLibrary(const std::string& path);

// One line for each class that could not be created, naming the control and its library.
std::string NotLoadedMessage(const std::vector<HostedClass>& classes);

}  // namespace hosted
