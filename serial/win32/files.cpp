// The file operations on Windows. A file is put in place with MoveFileEx (REPLACE_EXISTING,
// WRITE_THROUGH): rename() of the C runtime refuses to replace a file that exists.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <string>

#include "serial/os_files.h"

namespace serial::os {
namespace {

std::string reasonFor(DWORD error) {
    char* text = nullptr;
    const DWORD n = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), reinterpret_cast<char*>(&text), 0, nullptr);
    std::string words = n > 0 && text != nullptr ? std::string(text, n) : "error " + std::to_string(error);
    LocalFree(text);
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == '.'))
        words.pop_back();
    return words;
}

bool writeAll(HANDLE file, const std::string& content) {
    std::size_t done = 0;
    while (done < content.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, content.data() + done, chunk, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return true;
}

}  // namespace

bool replaceFileWhole(const std::string& path, const std::string& content, std::string& reason) {
    // A name of our own beside the file: the process id and a counter keep two writers apart.
    static unsigned counter = 0;
    const std::string temp = path + "." + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
    const HANDLE file = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        reason = reasonFor(GetLastError());
        return false;
    }
    bool ok = writeAll(file, content) && FlushFileBuffers(file);
    DWORD failure = ok ? 0 : GetLastError();
    if (!CloseHandle(file) && ok) {
        ok = false;
        failure = GetLastError();
    }
    if (ok && !MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ok = false;
        failure = GetLastError();
    }
    if (!ok) {
        DeleteFileA(temp.c_str());
        reason = reasonFor(failure);
    }
    return ok;
}

CreateOutcome createNewFile(const std::string& path, std::string& reason) {
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        reason = reasonFor(error);
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? CreateOutcome::Exists
                                                                          : CreateOutcome::Failed;
    }
    CloseHandle(file);
    return CreateOutcome::Created;
}

bool removeFile(const std::string& path) {
    return DeleteFileA(path.c_str()) != 0;
}

// Windows tells whether a folder takes files only by trying: a file made and removed at once.
DirectoryAccess checkDirectory(const std::string& directory, std::string& reason) {
    const DWORD attributes = GetFileAttributesA(directory.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return DirectoryAccess::Missing;
    const std::string probe = directory + "\\.pelimorvant-" + std::to_string(GetCurrentProcessId());
    const HANDLE file = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        reason = reasonFor(GetLastError());
        return DirectoryAccess::NotWritable;
    }
    CloseHandle(file);
    return DirectoryAccess::Writable;
}

void prepareStandardStreams() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
}

// %LOCALAPPDATA%\pelimorvant: data of this machine's user that does not roam with the profile.
std::string userDataDirectory() {
    const char* local = std::getenv("LOCALAPPDATA");
    if (local == nullptr || *local == '\0')
        return {};
    return std::string(local) + "\\pelimorvant";
}

std::tm localTime(std::time_t t) {
    std::tm result{};
    localtime_s(&result, &t);
    return result;
}

// Windows names a thread only from version 10 on (SetThreadDescription); the programs run on older
// versions too, and nothing here reads the names.
void nameThisThread(const char*) {}

}  // namespace serial::os
