// The port list on Windows: COM1 to COM40 by their own names, and the probe that tells which of them
// is there. Windows numbers its ports itself, so COMn here is the system's COMn.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "serial/os_port.h"
#include "serial/ports.h"
#include "serial/win32/error_codes.h"

namespace serial::os {
namespace {

// "\\.\COMn": the device namespace form, the only one that reaches COM10 and above, and as good below.
std::string devicePath(int n) {
    return "\\\\.\\COM" + std::to_string(n);
}

// Opens the port as the probe of the port list does: for reading and writing, without sharing, only
// if it exists, without overlapped I/O. ERROR_ACCESS_DENIED is a port another program holds: listed.
OpenFailure probeOne(const std::string& path, HANDLE& opened) {
    OpenFailure failure;
    SetLastError(0);
    opened = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        failure.cause = win32::causeOfOpenError(error);
        failure.systemError = static_cast<int>(error);
        return failure;
    }
    // Something opened under the name that is no serial port (a COMn name mapped to another device).
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (GetFileType(opened) != FILE_TYPE_CHAR || !GetCommState(opened, &dcb)) {
        failure.cause = OpenError::NotSerial;
        failure.systemError = static_cast<int>(GetLastError());
    }
    return failure;
}

}  // namespace

std::vector<ProbeResult> probePorts(const std::vector<std::string>& paths) {
    std::vector<ProbeResult> results;
    std::vector<HANDLE> opened;
    for (const std::string& path : paths) {
        HANDLE h = INVALID_HANDLE_VALUE;
        results.push_back(ProbeResult{path, probeOne(path, h)});
        if (h != INVALID_HANDLE_VALUE)
            opened.push_back(h);
    }
    // Held until every port was tried, as the port list's probe does.
    for (HANDLE h : opened) CloseHandle(h);
    return results;
}

// COM1 to COM40 as far as they exist: the names the system knows as devices (QueryDosDevice), and the
// others that open or fail as an existing port does (a name Wine maps to a device only in its
// dosdevices folder is not known to QueryDosDevice). Which of them can be used is the probe's business.
std::vector<SerialDevice> listSerialDevices() {
    std::vector<SerialDevice> devices;
    wchar_t target[512];
    for (int n = 1; n <= MAX_PORT_NUMBER; ++n) {
        const std::wstring name = L"COM" + std::to_wstring(n);
        const bool known = QueryDosDeviceW(name.c_str(), target, sizeof target / sizeof target[0]) != 0 ||
                           GetLastError() == ERROR_INSUFFICIENT_BUFFER;
        if (!known) {
            HANDLE h = INVALID_HANDLE_VALUE;
            const OpenFailure failure = probeOne(devicePath(n), h);
            if (h != INVALID_HANDLE_VALUE)
                CloseHandle(h);
            if (failure.cause == OpenError::NoSuchPort || failure.cause == OpenError::NotSerial)
                continue;
        }
        // The system keeps a COM number with its adapter: the name is the identity.
        SerialDevice device;
        device.path = devicePath(n);
        device.name = "COM" + std::to_string(n);
        device.number = n;
        device.identity = device.name;
        devices.push_back(std::move(device));
    }
    return devices;
}

bool pathExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool isDirectory(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Windows grants a COM port to whoever opens it first; there is no group to join. (A port another
// program holds fails with ERROR_ACCESS_DENIED, which the open reports as Busy, so the permission
// explanation that names a group is not reached here.)
std::string accessGroupOf(const std::string&) {
    return {};
}

std::string systemErrorText(int systemError) {
    char* text = nullptr;
    const DWORD n = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(systemError), MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), reinterpret_cast<char*>(&text),
        0, nullptr);
    std::string words = n > 0 && text != nullptr ? std::string(text, n) : std::string();
    LocalFree(text);
    // The system ends its messages with a period and a line break; the callers add their own.
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' || words.back() == '.'))
        words.pop_back();
    if (words.empty())
        words = "system error " + std::to_string(systemError);
    return words;
}

}  // namespace serial::os

namespace serial::os {

// Windows lists a port by trying it, as the port probe always has there: a COM port is no board that
// resets on open.
OpenFailure lookAtPort(const std::string& path) { return probePorts({path}).front().failure; }

// %APPDATA%\pelimorvant; empty when the variable is not set.
std::string userConfigDirectory() {
    const char* appData = std::getenv("APPDATA");
    if (appData == nullptr || *appData == '\0')
        return {};
    return std::string(appData) + "\\pelimorvant";
}

}  // namespace serial::os
