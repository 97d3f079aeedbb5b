// The watcher of port changes on Windows: a hidden window on a thread of its own, told by the system
// when devices come and go. WM_DEVICECHANGE reaches it two ways: the broadcast to top-level windows that
// Windows sends when a port arrives or leaves (DBT_DEVTYP_PORT) or device nodes change, and the
// notifications of the COM-port device interface it registers for (adapters whose driver announces no
// port broadcast). Each one calls onChange; the caller lists the ports again.
#include "serial/port_watch.h"

#include <windows.h>
#include <dbt.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace serial {

namespace {

// The COM-port device interface class {86E0D1E0-8089-11D0-9CE4-08003E301F73}.
constexpr GUID COM_PORT_INTERFACE = {0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};
constexpr wchar_t WINDOW_CLASS[] = L"PelimorvantPortWatch";

bool isPortChange(WPARAM event) {
    return event == DBT_DEVICEARRIVAL || event == DBT_DEVICEREMOVECOMPLETE || event == DBT_DEVNODES_CHANGED;
}

}  // namespace

struct PortWatcher::Impl {
    std::function<void()> onChange;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable changed;
    bool ready = false;  // the thread has made its window (or failed to)
    HWND window = nullptr;
    DWORD threadId = 0;

    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        } else if (message == WM_DEVICECHANGE && isPortChange(wParam)) {
            if (auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
                self->onChange();
            return TRUE;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    void run() {
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = windowProc;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = WINDOW_CLASS;
        RegisterClassW(&windowClass);  // fails harmlessly when a second watcher registered it already
        // A top-level window that is never shown: the port broadcasts reach top-level windows only.
        HWND made = CreateWindowExW(WS_EX_TOOLWINDOW, WINDOW_CLASS, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                    instance, this);
        HDEVNOTIFY registration = nullptr;
        if (made != nullptr) {
            DEV_BROADCAST_DEVICEINTERFACE_W filter{};
            filter.dbcc_size = sizeof filter;
            filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
            filter.dbcc_classguid = COM_PORT_INTERFACE;
            registration = RegisterDeviceNotificationW(made, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
        }
        {
            const std::lock_guard<std::mutex> lock(mutex);
            window = made;
            threadId = GetCurrentThreadId();
            ready = true;
        }
        changed.notify_all();
        if (made == nullptr)
            return;
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            DispatchMessageW(&message);
        }
        if (registration != nullptr)
            UnregisterDeviceNotification(registration);
        DestroyWindow(made);
    }
};

PortWatcher::PortWatcher(std::function<void()> onChange) : m_impl(std::make_unique<Impl>()) {
    m_impl->onChange = std::move(onChange);
}

PortWatcher::~PortWatcher() {
    if (!m_impl->thread.joinable())
        return;
    // The thread's loop ends with WM_QUIT; its window goes with it.
    // (Its queue exists: the window was made on it before start() returned.)
    if (m_impl->window != nullptr)
        PostThreadMessageW(m_impl->threadId, WM_QUIT, 0, 0);
    m_impl->thread.join();
}

bool PortWatcher::start() {
    if (m_impl->thread.joinable())
        return m_impl->window != nullptr;
    m_impl->thread = std::thread([impl = m_impl.get()] { impl->run(); });
    std::unique_lock<std::mutex> lock(m_impl->mutex);
    m_impl->changed.wait(lock, [&] { return m_impl->ready; });
    return m_impl->window != nullptr;
}

}  // namespace serial
