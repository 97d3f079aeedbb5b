/*
 * Draws a signal check as one Qt chart per checked axis, both live in the window and offscreen as
 * an image. Both paths go through AxisChart: its constructor builds the axes, bands and envelope,
 * and its refresh copies in what the recorder holds now, comparing travel and version numbers with
 * those last drawn to skip needless work. SignalPlot keeps its charts between refreshes, while
 * renderSignalPlot builds new ones for each image. An AxisChart holds plain pointers into a chart
 * that a view or scene owns, so it must not be refreshed once that owner is gone.
 */
#include "ui/qt/signal_plot.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QGraphicsScene>
#include <QLineSeries>
#include <QPainter>
#include <QPen>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace ui {

namespace {

using device::AxisIndex;

QColor qColor(Rgba c) {
    return QColor(c.r, c.g, c.b, c.a);
}

// Gives " (mm)" for the unit "mm" and nothing for an empty one, so that no title shows empty
// brackets.
QString unitSuffix(const QString& unit) {
    return unit.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(unit);
}

QList<QPointF> points(const std::vector<PlotPoint>& line) {
    QList<QPointF> out;
    out.reserve(static_cast<qsizetype>(line.size()));
    for (const PlotPoint& p : line) out.append({p.x, p.y});
    return out;
}

}  // namespace

AxisChart::AxisChart(AxisIndex axis, const QString& unit) : m_axis(axis), m_chart(new QChart) {
    m_chart->setTitle(QStringLiteral("%1%2").arg(QChar(device::AXIS_NAME[axis])).arg(unitSuffix(unit)));
    m_chart->legend()->hide();
    m_chart->setAnimationOptions(QChart::NoAnimation);
    m_chart->setBackgroundBrush(Qt::white);
    m_chart->setBackgroundRoundness(0);

    m_xAxis = new QValueAxis;
    m_xAxis->setTitleText(QStringLiteral("Position%1").arg(unitSuffix(unit)));
    m_xAxis->setLabelFormat(QStringLiteral("%g"));
    // Ticks sit at whole multiples of the interval counted from position 0, wherever the range
    // begins: with an interval of 50, a range from -30 to 120 has ticks at 0, 50 and 100.
    m_xAxis->setTickType(QValueAxis::TicksDynamic);
    m_xAxis->setTickAnchor(0.0);
    m_yAxis = new QValueAxis;
    m_yAxis->setTitleText(QStringLiteral("Amplitude (%)"));
    m_yAxis->setRange(0, AMPLITUDE_MAX);
    m_yAxis->setTickCount(AMPLITUDE_TICKS);
    m_yAxis->setLabelFormat(QStringLiteral("%d"));
    m_chart->addAxis(m_xAxis, Qt::AlignBottom);
    m_chart->addAxis(m_yAxis, Qt::AlignLeft);

    // Qt attaches an axis only to a series in the same chart, so the series is added first; the
    // axes were added just above.
    auto attach = [this](QAbstractSeries* series) {
        m_chart->addSeries(series);
        series->attachAxis(m_xAxis);
        series->attachAxis(m_yAxis);
    };
    // The bands first, so that everything else is drawn over them.
    for (const PlotBand& band : plotBands()) {
        auto* lower = new QLineSeries;
        auto* upper = new QLineSeries;
        auto* area = new QAreaSeries(upper, lower);
        upper->setParent(area);  // the area does not own its edges
        lower->setParent(area);
        area->setPen(Qt::NoPen);
        area->setBrush(qColor(band.colour));
        // The points of an edge are replaced whenever the travel changes, so its fixed amplitude
        // is kept as a property, which setTravel reads back.
        lower->setProperty("level", band.low);
        upper->setProperty("level", band.high);
        m_bandEdges.emplace_back(lower, upper);
        attach(area);
    }
    m_upper = new QLineSeries;
    m_lower = new QLineSeries;
    auto* envelope = new QAreaSeries(m_upper, m_lower);
    m_upper->setParent(envelope);
    m_lower->setParent(envelope);
    envelope->setPen(QPen(qColor(ENVELOPE_LINE), ENVELOPE_LINE_WIDTH_PX));
    envelope->setBrush(qColor(ENVELOPE_FILL));
    attach(envelope);
    // Gives the bands their first points before there is any data; it uses the axes and
    // m_bandEdges, so it has to come after both.
    setTravel(0.0, 0.0);
}

// Fits the position axis to the travel and stretches the bands across it. A band from 40 to 60
// over a range from -5 to 105 gets the lower edge (-5, 40) to (105, 40) and the upper edge (-5,
// 60) to (105, 60).
void AxisChart::setTravel(double low, double high) {
    m_travelLow = low;
    m_travelHigh = high;
    double from = 0.0;
    double to = 0.0;
    plotRange(low, high, from, to);
    // The interval first: a range grown under the old, finer interval would lay out thousands of ticks.
    m_xAxis->setTickInterval(tickInterval(to - from));
    m_xAxis->setRange(from, to);
    for (auto& [lower, upper] : m_bandEdges) {
        const double bottom = lower->property("level").toDouble();
        const double top = upper->property("level").toDouble();
        lower->replace(QList<QPointF>{{from, bottom}, {to, bottom}});
        upper->replace(QList<QPointF>{{from, top}, {to, top}});
    }
}

bool AxisChart::refresh(const device::SignalRecorder& recorder) {
    const device::AmplitudeProfile& profile = recorder.profile(m_axis);
    const double low = recorder.travelLow(m_axis);
    const double high = recorder.travelHigh(m_axis);
    bool changed = false;
    // Exact comparison of doubles is enough here, as the stored values are plain copies of what
    // was last drawn.
    if (low != m_travelLow || high != m_travelHigh) {
        setTravel(low, high);
        changed = true;
    }
    // The stored versions start at the largest 64-bit number, so a new chart takes any other
    // version as a change and draws both parts on its first refresh.
    const bool plotChanged = profile.plotVersion() != m_plotVersion;
    const bool marksChanged = recorder.marksVersion(m_axis) != m_marksVersion;
    if (!plotChanged && !marksChanged)
        return changed;
    const AxisPlot plot = axisPlot(recorder, m_axis, {});
    if (plotChanged) {
        m_plotVersion = profile.plotVersion();
        m_upper->replace(points(plot.upper));
        m_lower->replace(points(plot.lower));
        changed = true;
    }
    if (marksChanged) {
        m_marksVersion = recorder.marksVersion(m_axis);
        // One line per mark, kept from update to update: adding and removing series would rebuild the
        // chart's items each time a lamp run begins or ends.
        const std::vector<double>& marks = plot.marks;
        const std::size_t shown = marks.size();
        while (m_marks.size() < shown) {
            auto* line = new QLineSeries;
            line->setPen(QPen(qColor(MARK_LINE), MARK_LINE_WIDTH_PX, Qt::DashLine));
            m_chart->addSeries(line);
            line->attachAxis(m_xAxis);
            line->attachAxis(m_yAxis);
            m_marks.push_back(line);
        }
        for (std::size_t i = 0; i < m_marks.size(); ++i) {
            if (i < shown)
                m_marks[i]->replace(QList<QPointF>{{marks[i], 0.0}, {marks[i], AMPLITUDE_MAX}});
            else
                m_marks[i]->clear();
        }
        changed = true;
    }
    return changed;
}

SignalPlot::SignalPlot(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
}

// The AxisChart objects go first, then QWidget deletes the child views and their charts;
// AxisChart's destructor touches none of its pointers, so this order works.
SignalPlot::~SignalPlot() = default;

void SignalPlot::reset(unsigned mask, const QString unit[device::AXIS_COUNT]) {
    for (int axis = 0; axis < device::AXIS_COUNT; ++axis) {
        delete m_views[axis];  // with the chart it owns
        m_views[axis] = nullptr;
        m_charts[axis].reset();
        if ((mask & (1u << axis)) == 0)
            continue;
        m_charts[axis] = std::make_unique<AxisChart>(static_cast<AxisIndex>(axis), unit[axis]);
        m_views[axis] = new QChartView(m_charts[axis]->chart(), this);
        m_views[axis]->setRenderHint(QPainter::Antialiasing);
        m_layout->addWidget(m_views[axis]);
    }
}

int SignalPlot::refresh(const device::SignalRecorder& recorder) {
    int changed = 0;
    for (auto& chart : m_charts) {
        if (chart && chart->refresh(recorder))
            ++changed;
    }
    return changed;
}

// Null for an axis outside the last mask and before the first reset; the next reset deletes the
// view returned here.
QChartView* SignalPlot::view(AxisIndex axis) const {
    return m_views[axis];
}

QImage renderSignalPlot(const device::SignalRecorder& recorder, const QString unit[device::AXIS_COUNT],
                        QSize axisSize) {
    int count = 0;
    for (int axis = 0; axis < device::AXIS_COUNT; ++axis) count += recorder.checked(static_cast<AxisIndex>(axis));
    // Two checked axes at 800 x 300 give an image of 800 x 600, with rows at y = 0 and 300. With
    // no axis checked, one blank row keeps the image from having no height, which would make it
    // null.
    QImage image(axisSize.width(), axisSize.height() * std::max(count, 1), QImage::Format_RGB32);
    image.fill(Qt::white);
    QGraphicsScene scene;  // owns the charts once they are added
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    int row = 0;
    for (int axis = 0; axis < device::AXIS_COUNT; ++axis) {
        if (!recorder.checked(static_cast<AxisIndex>(axis)))
            continue;
        AxisChart chart(static_cast<AxisIndex>(axis), unit[axis]);
        chart.refresh(recorder);
        // The scene now owns the chart, which therefore outlives the local AxisChart that filled
        // it.
        scene.addItem(chart.chart());
        const QRectF place(0, row * axisSize.height(), axisSize.width(), axisSize.height());
        chart.chart()->setGeometry(place);
        ++row;
    }
    // Scene and image have the same size, so the charts are drawn at scale 1; without a set
    // rectangle the scene would take its extent from its items.
    scene.setSceneRect(0, 0, image.width(), image.height());
    scene.render(&painter, QRectF(image.rect()), scene.sceneRect());
    painter.end();
    return image;
}

}  // namespace ui
