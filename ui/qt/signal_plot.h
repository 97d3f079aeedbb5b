#pragma once
// The plot of a signal check in Qt Charts, from its plain data (ui/signal_plot_data.h): per checked axis
// one chart of amplitude (percent) against position, the bands, the envelope and the reference marks.
//
// The window shows it live (SignalPlot); the report's PNG is drawn by the same charts offscreen
// (renderSignalPlot). An update costs at most PROFILE_BIN_COUNT points per axis however long the check
// has run, and nothing when the profile, the travel and the marks are as they were.
#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

#include "device/signal_check.h"
#include "ui/signal_plot_data.h"

QT_BEGIN_NAMESPACE
class QChart;
class QChartView;
class QLineSeries;
class QValueAxis;
class QVBoxLayout;
QT_END_NAMESPACE

namespace ui {

// One axis's chart. The chart is owned by whoever it is handed to (a view or a scene).
class AxisChart {
  public:
    // `unit`: the axis's unit name, shown in the titles ("" when unknown).
    AxisChart(device::AxisIndex axis, const QString& unit);
    QChart* chart() const { return m_chart; }
    // Brings the chart up to date with the recorder; false when nothing had changed.
    bool refresh(const device::SignalRecorder& recorder);

  private:
    void setTravel(double low, double high);

    device::AxisIndex m_axis;
    QChart* m_chart;
    QValueAxis* m_xAxis;
    QValueAxis* m_yAxis;
    std::vector<std::pair<QLineSeries*, QLineSeries*>> m_bandEdges;  // lower and upper line of each band
    QLineSeries* m_upper;
    QLineSeries* m_lower;
    std::vector<QLineSeries*> m_marks;
    std::uint64_t m_plotVersion = ~0ull;
    std::uint64_t m_marksVersion = ~0ull;
    double m_travelLow = 0.0;
    double m_travelHigh = 0.0;
};

// The live plot in the window: a chart view per checked axis, one above the other.
class SignalPlot : public QWidget {
  public:
    explicit SignalPlot(QWidget* parent = nullptr);
    ~SignalPlot() override;
    // Starts over with empty charts for the axes of `mask`.
    void reset(unsigned mask, const QString unit[device::AXIS_COUNT]);
    // Number of charts that changed.
    int refresh(const device::SignalRecorder& recorder);
    QChartView* view(device::AxisIndex axis) const;

  private:
    QVBoxLayout* m_layout;
    std::unique_ptr<AxisChart> m_charts[device::AXIS_COUNT];
    QChartView* m_views[device::AXIS_COUNT] = {};
};

// The plot of every checked axis as an image, the charts one above the other, each `axisSize` big.
// Needs a QApplication (the charts are graphics items).
QImage renderSignalPlot(const device::SignalRecorder& recorder, const QString unit[device::AXIS_COUNT],
                        QSize axisSize = QSize(PLOT_IMAGE_WIDTH_PX, PLOT_IMAGE_AXIS_HEIGHT_PX));

}  // namespace ui
