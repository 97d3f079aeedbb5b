#include "ui/qt/signal_plot_png.h"

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QtGlobal>
#include <clocale>
#include <memory>
#include <mutex>
#include <utility>

#include "ui/qt/signal_plot.h"

namespace ui {

namespace {

// What the toolkit says while the temporary application lives ("QStandardPaths: XDG_RUNTIME_DIR not
// set ..." on a machine without a desktop session): a command-line program's streams carry its own
// words only, so the toolkit's are kept here and told only when the plot cannot be drawn.
struct ToolkitMessages {
    std::mutex mutex;
    std::string first;

    static ToolkitMessages& instance() {
        static ToolkitMessages messages;
        return messages;
    }
    static void keep(QtMsgType, const QMessageLogContext&, const QString& text) {
        ToolkitMessages& m = instance();
        const std::lock_guard lock(m.mutex);
        if (m.first.empty())
            m.first = text.toStdString();
    }
    std::string take() {
        const std::lock_guard lock(mutex);
        return std::exchange(first, std::string());
    }
};

// Routes the toolkit's messages to ToolkitMessages for its life, and back to where they went before.
class RoutedToolkitMessages {
  public:
    RoutedToolkitMessages() : m_previous(qInstallMessageHandler(&ToolkitMessages::keep)) {}
    ~RoutedToolkitMessages() { qInstallMessageHandler(m_previous); }
    RoutedToolkitMessages(const RoutedToolkitMessages&) = delete;
    RoutedToolkitMessages& operator=(const RoutedToolkitMessages&) = delete;

  private:
    QtMessageHandler m_previous;
};

// An application object that never talks to a display. Its arguments live as long as it does and are
// fresh for each one: QApplication takes the options it knows out of argv (and lowers argc).
struct OffscreenApplication {
    int argc = 3;
    char name[12] = "pelimorvant";
    char option[10] = "-platform";
    char platform[10] = "offscreen";
    char* argv[4] = {name, option, platform, nullptr};
    QApplication app{argc, argv};
};

}  // namespace

std::string signalPlotPng(const device::SignalRecorder& recorder, const std::string unit[device::AXIS_COUNT],
                          std::string& error) {
    // The charts are graphics items of the widget toolkit: they need an application object. A program
    // without one gets a temporary one that never talks to a display.
    // The routing outlives the application, whose end may have words of its own.
    std::unique_ptr<RoutedToolkitMessages> routed;
    std::unique_ptr<OffscreenApplication> app;
    if (QCoreApplication::instance() == nullptr) {
        routed = std::make_unique<RoutedToolkitMessages>();
        ToolkitMessages::instance().take();
        app = std::make_unique<OffscreenApplication>();
        // Its constructor has switched the process to the user's locale; numbers keep the period.
        std::setlocale(LC_NUMERIC, "C");
    }
    QString units[device::AXIS_COUNT];
    for (int axis = 0; axis < device::AXIS_COUNT; ++axis) units[axis] = QString::fromStdString(unit[axis]);
    const QImage image = renderSignalPlot(recorder, units);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG")) {
        error = "the plot could not be drawn as PNG";
        if (const std::string said = ToolkitMessages::instance().take(); routed && !said.empty())
            error += " (the window toolkit said: " + said + ")";
        return {};
    }
    return bytes.toStdString();
}

}  // namespace ui
