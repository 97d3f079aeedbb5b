// The Windows program as a WindowUnderTest: pelimorvant-config.exe under Wine, worked from outside by
// the window driver (tests/windows/window_driver.cpp), one command line and one answer line at a time.
// What only the screen shows (the lamps, a picture of the window) is read from the X server that Wine
// draws on, through Qt's screen grab (the test binary then runs on the xcb platform).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/ui/window_under_test.h"
#include "ui/control_ids.h"
#include "ui/qt/resources.h"
#include "ui/win32/dialog_template.h"

namespace window_test {
namespace {

// Wine under a loaded machine answers slowly; a driver that says nothing this long has gone wrong.
constexpr int ANSWER_WAIT_MS = 60000;
// A message beside the window comes once the operation behind it has come back: far less than this.
constexpr int NOTICE_WAIT_MS = 30000;

}  // namespace

std::string windowsPath(const std::string& path) {
    std::string out = "Z:" + path;
    for (char& c : out) {
        if (c == '/')
            c = '\\';
    }
    return out;
}

namespace {

class Win32Window : public WindowUnderTest {
  public:
    Win32Window(const std::string& wine, const std::string& driver, const std::string& program) {
        // A driver that has died must not end the test run at the next command written to it.
        signal(SIGPIPE, SIG_IGN);
        int toChild[2];
        int fromChild[2];
        if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(toChild[0], STDIN_FILENO);
            dup2(fromChild[1], STDOUT_FILENO);
            const std::string driverPath = windowsPath(driver);
            const std::string programPath = windowsPath(program);
            execl(wine.c_str(), wine.c_str(), driverPath.c_str(), programPath.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        m_to = toChild[1];
        m_from = fromChild[0];
        m_startAnswer = readLine();
        m_ready = m_startAnswer == "ready";
    }

    ~Win32Window() override {
        if (m_pid <= 0)
            return;
        if (m_ready && !ended()) {
            // The close box, as a user ends the program; a question about changes not sent (or a save
            // still being finished) is answered with its first button, so that the program ends as it
            // does for a user. Whatever is left is stopped by the driver.
            ask("close");
            for (int i = 0; i < 100 && !ended(); ++i) {
                if (ask("popup").size() > 3 && ask("target popup") == "ok") {
                    ask("click 1");
                    ask("target main");
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        writeLine("quit");
        close(m_to);
        close(m_from);
        for (int i = 0; i < 100; ++i) {
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }

    bool ready() const { return m_ready; }
    // The driver's first line: "ready", or why the window did not come up.
    const std::string& startAnswer() const { return m_startAnswer; }

    std::string text(int id) override { return unescaped(value("text " + std::to_string(id))); }
    bool enabled(int id) override { return value("enabled " + std::to_string(id)) == "1"; }
    bool checked(int id) override { return value("checked " + std::to_string(id)) == "1"; }
    int count(int id) override { return number(value("count " + std::to_string(id))); }
    std::string item(int id, int index) override {
        return unescaped(value("item " + std::to_string(id) + " " + std::to_string(index)));
    }
    int selection(int id) override { return number(value("selection " + std::to_string(id))); }
    int bar(int id) override { return number(value("bar " + std::to_string(id))); }
    device::Rgb barColour(int id) override {
        std::istringstream in(value("barcolour " + std::to_string(id)));
        int r = 0, g = 0, b = 0;
        in >> r >> g >> b;
        return device::Rgb{static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                           static_cast<unsigned char>(b)};
    }
    bool lampOn(int id) override {
        // The lamp's centre, as the X server shows it: the lit lamp's colour or the dark one's.
        const QImage image = grab(value("rect " + std::to_string(id)));
        if (image.isNull())
            return false;
        const QRgb centre = image.pixel(image.width() / 2, image.height() / 2) | 0xFF000000u;
        EXPECT_TRUE(centre == ui::LAMP_CENTRE_ON || centre == ui::LAMP_CENTRE_OFF)
            << "lamp " << id << " shows neither lamp colour: " << std::hex << centre;
        return centre == ui::LAMP_CENTRE_ON;
    }

    std::string accessibleName(int id) override { return unescaped(value("accname " + std::to_string(id))); }
    std::string accessibleDescription(int id) override {
        return unescaped(value("accdescription " + std::to_string(id)));
    }
    std::string accessibleFieldName(int id) override {
        return unescaped(value("accname " + std::to_string(id) + " field"));
    }

    void click(int id) override { ASSERT_EQ(ask("click " + std::to_string(id)), "ok"); }
    void choose(int id, int index) override {
        ASSERT_EQ(ask("choose " + std::to_string(id) + " " + std::to_string(index)), "ok");
    }
    void type(int id, const std::string& text) override {
        ASSERT_EQ(ask("type " + std::to_string(id) + " " + text), "ok");
    }
    void press(int id) override { ASSERT_EQ(ask("press " + std::to_string(id)), "ok"); }
    void key(int id, Key key) override {
        ASSERT_EQ(ask("key " + std::to_string(id) + (key == Key::Enter ? " return" : " escape")), "ok");
    }
    void closeBox() override { ASSERT_EQ(ask("close"), "ok"); }
    std::string question() override {
        const std::string caption = ask("popup");
        if (caption.size() <= 3 || ask("target popup") != "ok")
            return {};
        const std::string children = value("children");
        ask("target main");
        return childText(children, "Static", QUESTION_TEXT);
    }
    void answer(const std::string& button) override {
        ASSERT_EQ(ask("target popup"), "ok") << "no question is open";
        const std::string children = value("children");
        const int id = childId(children, "Button", button);
        EXPECT_NE(id, 0) << "the question has no button " << button << ":" << children;
        if (id != 0) {
            EXPECT_EQ(ask("click " + std::to_string(id)), "ok");
        }
        ASSERT_EQ(ask("target main"), "ok");
    }
    // The common file chooser, as a user fills it in.
    void loadSettingsFile(const std::string& path) override {
        ASSERT_EQ(ask("command " + std::to_string(ui::id::LOAD_FROM_FILE_COMMAND_ID)), "ok");
        std::string caption;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ANSWER_WAIT_MS);
        while ((caption = ask("popup")).size() <= 3 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_GT(caption.size(), 3u) << "no file chooser opened";
        ASSERT_EQ(ask("target popup"), "ok");
        ASSERT_EQ(ask("type " + std::to_string(FILE_NAME_FIELD) + " " + windowsPath(path)), "ok");
        ASSERT_EQ(ask("click 1"), "ok");
        ASSERT_EQ(ask("target main"), "ok");
    }
    void putText(int id, const std::string& text) override {
        ASSERT_EQ(ask("settext " + std::to_string(id) + " " + text), "ok");
    }
    // The signal check window is the window open over the main one while nothing else is.
    void openSignalCheck() override {
        ASSERT_EQ(ask("command " + std::to_string(ui::id::SIGNAL_CHECK_COMMAND_ID)), "ok");
        ASSERT_TRUE(popupOnceOpen([](const std::string& caption) { return !caption.empty(); }))
            << "no signal check window";
        m_checkCaption = unescaped(value("popup"));
    }
    void chooseCheckAxes(unsigned mask) override {
        for (int axis = 0; axis < 3; ++axis) {
            const int box = ui::win32::signal_check_item::AXIS_BOX[axis];
            if (onCheck("checked " + std::to_string(box)) != ((mask & (1u << axis)) != 0 ? "ok 1" : "ok 0")) {
                EXPECT_EQ(onCheck("click " + std::to_string(box)), "ok");
            }
        }
    }
    void pressCheck(CheckButton button) override {
        const int id = button == CheckButton::Start ? ui::win32::signal_check_item::START
                                                    : ui::win32::signal_check_item::STOP;
        EXPECT_EQ(onCheck("click " + std::to_string(id)), "ok");
    }
    std::string checkStatus() override {
        return unescaped(
            answerValue(onCheck("text " + std::to_string(ui::win32::signal_check_item::STATUS))));
    }
    std::string checkSummary() override {
        std::string text =
            unescaped(answerValue(onCheck("text " + std::to_string(ui::win32::signal_check_item::SUMMARY))));
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        return text;
    }
    // Save opens the system's folder chooser over the check window (posted: it is modal); the folder is
    // typed into its edit field.
    void saveCheckReport(const std::string& folder) override {
        ASSERT_EQ(onCheck("press " + std::to_string(ui::win32::signal_check_item::SAVE)), "ok");
        ASSERT_TRUE(popupOnceOpen([&](const std::string& caption) {
            return !caption.empty() && caption != m_checkCaption;
        })) << "no folder chooser";
        ASSERT_EQ(ask("target popup"), "ok");
        const std::string children = value("children");
        const std::size_t edit = children.find(" Edit ");
        ASSERT_NE(edit, std::string::npos) << children;
        const int field = number(children.substr(children.rfind('[', edit) + 1));
        ASSERT_EQ(ask("type " + std::to_string(field) + " " + windowsPath(folder)), "ok");
        ASSERT_EQ(ask("click 1"), "ok");
        ASSERT_EQ(ask("target main"), "ok");
        ASSERT_TRUE(popupOnceOpen([&](const std::string& caption) { return caption == m_checkCaption; }))
            << "the folder chooser did not close";
    }
    void closeSignalCheck() override { EXPECT_EQ(onCheck("key 0 escape"), "ok"); }
    bool showsWhole(int id) override { return value("fits " + std::to_string(id)) == "1"; }
    std::string takeNotice() override {
        // The message box over the main window: its controls' texts, then closed with its OK button.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(NOTICE_WAIT_MS);
        while (ask("popup").size() <= 3) {
            if (std::chrono::steady_clock::now() > deadline)
                return {};
            pump(20);
        }
        if (ask("target popup") != "ok")
            return {};
        const std::string children = unescaped(value("children"));
        ask("click 1");
        ask("target main");
        return children;
    }
    void pump(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    bool ended() override { return value("ended").rfind('1', 0) == 0; }
    std::string drive(const std::string& command) override { return ask(command); }
    bool screenshot(const std::string& path) override {
        const QImage image = grab(value("rect"));
        return !image.isNull() && image.save(QString::fromStdString(path), "PNG");
    }

  private:
    static constexpr int QUESTION_TEXT = 102;     // the question's text in its window (question_item::TEXT)
    static constexpr int FILE_NAME_FIELD = 1148;  // the common file chooser's name field (cmb13)

    static int number(const std::string& text) { return std::atoi(text.c_str()); }

    // Of the driver's "children" answer (" [ID class text]" one after the other): the ID of the child of
    // `windowClass` showing `text`, or the text of the one with `id`.
    // A command to the signal check window's controls.
    std::string onCheck(const std::string& command) {
        if (ask("target popup") != "ok")
            return "error no signal check window";
        const std::string answer = ask(command);
        ask("target main");
        return answer;
    }
    static std::string answerValue(const std::string& answer) {
        return answer.size() > 3 ? answer.substr(3) : "";
    }
    // Waits until the window open over the main one has a caption that `wanted` takes.
    bool popupOnceOpen(const std::function<bool(const std::string&)>& wanted) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ANSWER_WAIT_MS);
        while (std::chrono::steady_clock::now() < deadline) {
            if (wanted(unescaped(value("popup"))))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    static int childId(const std::string& children, const std::string& windowClass, const std::string& text) {
        const std::string tail = " " + windowClass + " " + text + "]";
        const std::size_t end = children.find(tail);
        const std::size_t start = end == std::string::npos ? end : children.rfind('[', end);
        return start == std::string::npos ? 0 : number(children.substr(start + 1, end - start - 1));
    }
    static std::string childText(const std::string& children, const std::string& windowClass, int id) {
        const std::string head = "[" + std::to_string(id) + " " + windowClass + " ";
        const std::size_t start = children.find(head);
        if (start == std::string::npos)
            return {};
        const std::size_t end = children.find(']', start);
        return unescaped(children.substr(start + head.size(), end - start - head.size()));
    }

    static std::string unescaped(const std::string& text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\\' && i + 1 < text.size()) {
                const char next = text[++i];
                out += next == 'r' ? '\r' : next == 'n' ? '\n' : next;
            } else {
                out += text[i];
            }
        }
        return out;
    }

    // A region of the X screen, given as the driver's "LEFT TOP WIDTH HEIGHT".
    static QImage grab(const std::string& rect) {
        std::istringstream in(rect);
        int x = 0, y = 0, w = 0, h = 0;
        if (!(in >> x >> y >> w >> h) || QGuiApplication::primaryScreen() == nullptr)
            return {};
        return QGuiApplication::primaryScreen()->grabWindow(0, x, y, w, h).toImage();
    }

    // The value of an "ok VALUE" answer; a failed check and an empty value otherwise.
    std::string value(const std::string& command) {
        const std::string answer = ask(command);
        if (answer.rfind("ok ", 0) == 0)
            return answer.substr(3);
        EXPECT_EQ(answer, "ok") << "to " << command;
        return {};
    }

    std::string ask(const std::string& command) {
        if (!writeLine(command))
            return "error the driver is gone";
        return readLine();
    }

    bool writeLine(const std::string& line) {
        const std::string bytes = line + "\n";
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(m_to, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    std::string readLine() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ANSWER_WAIT_MS);
        for (;;) {
            const std::size_t end = m_buffer.find('\n');
            if (end != std::string::npos) {
                std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                    std::chrono::steady_clock::now());
            pollfd p{m_from, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return "error no answer from the driver";
            char chunk[4096];
            const ssize_t n = read(m_from, chunk, sizeof chunk);
            if (n <= 0)
                return "error the driver is gone";
            m_buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }

    pid_t m_pid = -1;
    int m_to = -1;
    int m_from = -1;
    bool m_ready = false;
    std::string m_startAnswer;
    std::string m_checkCaption;  // the signal check window's, once it was opened
    std::string m_buffer;
};

}  // namespace

std::unique_ptr<WindowUnderTest> openWin32Window(std::string& whyNot) {
    const char* wine = std::getenv("PELI_WINE64");
    const char* driver = std::getenv("PELI_WINDOW_DRIVER");
    const char* program = std::getenv("PELI_WIN32_WINDOW");
    if (wine == nullptr || driver == nullptr || program == nullptr) {
        whyNot = "no Windows window to test (PELI_WINE64, PELI_WINDOW_DRIVER, PELI_WIN32_WINDOW unset)";
        return nullptr;
    }
    auto window = std::make_unique<Win32Window>(wine, driver, program);
    if (!window->ready()) {
        whyNot = "the Windows window did not come up under Wine (" + window->startAnswer() + ")";
        return nullptr;
    }
    return window;
}

}  // namespace window_test
