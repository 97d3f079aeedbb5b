// The watcher of port changes on Windows: a hidden window on a thread of its own, told by the system
// when devices come and go. WM_DEVICECHANGE reaches it two ways: the broadcast to top-level windows that
// Windows sends when a port arrives or leaves (DBT_DEVTYP_PORT) or device nodes change, and the
// notifications of the COM-port device interface it registers for (adapters whose driver announces no
// port broadcast). Each one calls onChange; the caller lists the ports again. The folder of the file of
// remembered numbers is watched on the same thread (a change notification beside the window's messages):
// `ports --add` and `--forget` of another program change the ports as a plug does; while the folder
// does not exist, its parent is watched for it to appear.
#include "serial/port_watch.h"

#include <windows.h>
#include <dbt.h>

#include <string>

#include "serial/ports.h"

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

// The folder of "dir/name" or "dir\\name".
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// A change notification on the numbers file's folder, or (while it does not exist) on its parent.
struct MemoryFolderWatch {
    std::string folder;
    HANDLE change = INVALID_HANDLE_VALUE;
    bool onParent = false;

    explicit MemoryFolderWatch(std::string f) : folder(std::move(f)) { renew(); }
    ~MemoryFolderWatch() { close(); }
    MemoryFolderWatch(const MemoryFolderWatch&) = delete;
    MemoryFolderWatch& operator=(const MemoryFolderWatch&) = delete;

    void close() {
        if (change != INVALID_HANDLE_VALUE)
            FindCloseChangeNotification(change);
        change = INVALID_HANDLE_VALUE;
    }
    void renew() {
        close();
        if (folder.empty())
            return;
        change = FindFirstChangeNotificationA(folder.c_str(), FALSE,
                                              FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE);
        onParent = change == INVALID_HANDLE_VALUE;
        if (onParent && !folderOf(folder).empty())
            change =
                FindFirstChangeNotificationA(folderOf(folder).c_str(), FALSE, FILE_NOTIFY_CHANGE_DIR_NAME);
    }
    // After the notification: true when the numbers may have changed.
    bool next() {
        if (onParent) {
            renew();
            return !onParent;  // the folder is there now
        }
        if (!FindNextChangeNotification(change))
            renew();  // the folder went
        return true;
    }
};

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
        MemoryFolderWatch memory(folderOf(portMemoryFile()));
        for (;;) {
            const DWORD count = memory.change != INVALID_HANDLE_VALUE ? 1 : 0;
            const DWORD r = MsgWaitForMultipleObjects(count, &memory.change, FALSE, INFINITE, QS_ALLINPUT);
            if (count == 1 && r == WAIT_OBJECT_0) {
                if (memory.next())
                    onChange();
                continue;
            }
            MSG message;
            bool quit = false;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (message.message == WM_QUIT)
                    quit = true;
                else
                    DispatchMessageW(&message);
            }
            if (quit || r == WAIT_FAILED)
                break;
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
