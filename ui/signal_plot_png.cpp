#include "ui/signal_plot_png.h"

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <clocale>
#include <memory>

#include "ui/signal_plot.h"

namespace ui {

namespace {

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
    std::unique_ptr<OffscreenApplication> app;
    if (QCoreApplication::instance() == nullptr) {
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
        return {};
    }
    return bytes.toStdString();
}

}  // namespace ui
