#pragma once
// Where the files the program writes live: beside the program when its folder can be written
// (as the build's), else in a folder of the user's own ($XDG_DATA_HOME/tavimo), as for an
// installed program. Read-only files it ships stay beside the program (ProgramFolder).

#include <optional>
#include <string>

// The folder of the program's written files, decided once for the program folder.
std::string UserFilesFolder();
std::string UserFile(const std::string& name);
// A file the program ships and the user's runs replace: the user's copy once there is one, else
// the one shipped beside the program.
std::string UserFileOrShipped(const std::string& name);

// A folder of this process's own among the written files, for files that no other copy of the
// program may read, move or replace; it goes when the process ends. Empty, with errno set, when
// it cannot be made.
std::string ProcessFolder();

// Why a file could not be written: the file and the system's reason.
struct WriteFailure {
    std::string path;
    int error = 0;
    std::string text() const;
};

// Replaces the file whole (written in the process's folder, then moved over it in one rename), so
// that a copy of the program reading it, or writing it at the same time, sees one whole version.
std::optional<WriteFailure> ReplaceFileWhole(const std::string& path, const std::string& bytes);
