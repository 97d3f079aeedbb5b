#include "ui/signal_plot_png.h"

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <clocale>
#include <memory>

#include "ui/signal_plot.h"

namespace ui {

std::string signalPlotPng(const device::SignalRecorder& recorder, const std::string unit[device::AXIS_COUNT],
                          std::string& error) {
    // The charts are graphics items of the widget toolkit: they need an application object. A program
    // without one gets a temporary one that never talks to a display.
    std::unique_ptr<QApplication> app;
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 3;
        static char name[] = "pelimorvant";
        static char option[] = "-platform";
        static char platform[] = "offscreen";
        static char* argv[] = {name, option, platform, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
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
