// The port watcher on Windows: a device-change broadcast (as Windows sends when an adapter is plugged in
// or pulled) reaches it and calls its callback; it ends promptly with its object. Plain C++, as the
// other tests of the Windows build.
#include <windows.h>
#include <dbt.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "serial/port_watch.h"

namespace {

int failures = 0;

void check(bool ok, const std::string& what) {
    std::printf("%s: %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok)
        ++failures;
}

bool waitFor(const std::atomic<int>& calls, int atLeast) {
    for (int i = 0; i < 500 && calls.load() < atLeast; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return calls.load() >= atLeast;
}

}  // namespace

int main() {
    std::atomic<int> calls{0};
    {
        serial::PortWatcher watcher([&] { ++calls; });
        check(watcher.start(), "the watcher starts");
        DWORD_PTR result = 0;
        SendMessageTimeoutW(HWND_BROADCAST, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0, SMTO_ABORTIFHUNG, 2000,
                            &result);
        check(waitFor(calls, 1), "a device-change broadcast calls back");
        // Other device events (a query, a configuration change) are no port change.
        const int before = calls.load();
        SendMessageTimeoutW(HWND_BROADCAST, WM_DEVICECHANGE, DBT_CONFIGCHANGED, 0, SMTO_ABORTIFHUNG, 2000, &result);
        check(calls.load() == before, "a configuration change does not call back");
    }
    const int atEnd = calls.load();
    DWORD_PTR result = 0;
    SendMessageTimeoutW(HWND_BROADCAST, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0, SMTO_ABORTIFHUNG, 2000, &result);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    check(calls.load() == atEnd, "no call after the watcher has gone");
    return failures == 0 ? 0 : 1;
}
