# Writes the desktop entry at install time, naming the program by its installed link. In the
# Exec key a path is quoted, with '"', '`', '$' and '\' escaped within the quotes, and every '\'
# is doubled again as the key's text.
set(program "${CMAKE_INSTALL_PREFIX}/bin/tavimo")
string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" program "${program}")
string(REPLACE "\\" "\\\\" program "${program}")
set(entry "${CMAKE_INSTALL_PREFIX}/share/applications/tavimo.desktop")
message(STATUS "Installing: $ENV{DESTDIR}${entry}")
file(WRITE "$ENV{DESTDIR}${entry}" "[Desktop Entry]
Type=Application
Name=Tavimo
GenericName=Ringtone Maker
Comment=Make a ringtone of any piece of audio and have it sent to your phone
Exec=\"${program}\"
Icon=tavimo
Terminal=false
Categories=AudioVideo;Audio;
StartupWMClass=Tavimo
")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")
