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

const QColor ENVELOPE_LINE(20, 40, 120);
const QColor ENVELOPE_FILL(20, 40, 120, 140);
const QColor MARK_LINE(90, 0, 140);
// Some room around the travel, and a width for a travel of (nearly) nothing.
constexpr double TRAVEL_MARGIN = 0.02;
constexpr double MIN_SPAN = 1e-3;

QColor bandColor(device::AmplitudeBand band) {
    const device::Rgb rgb = device::bandColour(band);
    return QColor(rgb.r, rgb.g, rgb.b, BAND_ALPHA);
}

// Ticks at round numbers (1, 2 or 5 times a power of ten), about TICKS_PER_AXIS of them, anchored at 0:
// the range itself stays the travel's, not widened to the next round numbers.
constexpr double TICKS_PER_AXIS = 8.0;
double tickInterval(double span) {
    const double raw = span / TICKS_PER_AXIS;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 5.0}) {
        if (factor * magnitude >= raw)
            return factor * magnitude;
    }
    return 10.0 * magnitude;
}

QString unitSuffix(const QString& unit) {
    return unit.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(unit);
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
    m_xAxis->setTickType(QValueAxis::TicksDynamic);
    m_xAxis->setTickAnchor(0.0);
    m_yAxis = new QValueAxis;
    m_yAxis->setTitleText(QStringLiteral("Amplitude (%)"));
    m_yAxis->setRange(0, 100);
    m_yAxis->setTickCount(11);
    m_yAxis->setLabelFormat(QStringLiteral("%d"));
    m_chart->addAxis(m_xAxis, Qt::AlignBottom);
    m_chart->addAxis(m_yAxis, Qt::AlignLeft);

    auto attach = [this](QAbstractSeries* series) {
        m_chart->addSeries(series);
        series->attachAxis(m_xAxis);
        series->attachAxis(m_yAxis);
    };
    // The bands first, so that everything else is drawn over them. A band covers its integer
    // percentages: 30..39 is drawn from 29.5 to 39.5.
    for (const device::AmplitudeBandRange& range : device::AMPLITUDE_BANDS) {
        auto* lower = new QLineSeries;
        auto* upper = new QLineSeries;
        auto* area = new QAreaSeries(upper, lower);
        upper->setParent(area);  // the area does not own its edges
        lower->setParent(area);
        area->setPen(Qt::NoPen);
        area->setBrush(bandColor(range.band));
        lower->setProperty("level", std::max(0.0, range.low - 0.5));
        upper->setProperty("level", std::min(100.0, range.high + 0.5));
        m_bandEdges.emplace_back(lower, upper);
        attach(area);
    }
    m_upper = new QLineSeries;
    m_lower = new QLineSeries;
    auto* envelope = new QAreaSeries(m_upper, m_lower);
    m_upper->setParent(envelope);
    m_lower->setParent(envelope);
    envelope->setPen(QPen(ENVELOPE_LINE, 1.5));
    envelope->setBrush(ENVELOPE_FILL);
    attach(envelope);
    setTravel(0.0, 0.0);
}

void AxisChart::setTravel(double low, double high) {
    m_travelLow = low;
    m_travelHigh = high;
    const double span = std::max(high - low, MIN_SPAN);
    const double from = low - span * TRAVEL_MARGIN - (high - low < MIN_SPAN ? span / 2 : 0.0);
    const double to = from + span * (1.0 + 2 * TRAVEL_MARGIN);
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
    if (low != m_travelLow || high != m_travelHigh) {
        setTravel(low, high);
        changed = true;
    }
    if (profile.plotVersion() != m_plotVersion) {
        m_plotVersion = profile.plotVersion();
        QList<QPointF> upper;
        QList<QPointF> lower;
        const auto& bins = profile.bins();
        for (int i = 0; i < device::PROFILE_BIN_COUNT; ++i) {
            if (bins[i].count == 0)
                continue;
            const double x = profile.binCentre(i);
            upper.append({x, static_cast<double>(bins[i].amplitudeHigh)});
            lower.append({x, static_cast<double>(bins[i].amplitudeLow)});
        }
        m_upper->replace(upper);
        m_lower->replace(lower);
        changed = true;
    }
    if (recorder.marksVersion(m_axis) != m_marksVersion) {
        m_marksVersion = recorder.marksVersion(m_axis);
        // One line per mark, kept from update to update: adding and removing series would rebuild the
        // chart's items each time a lamp run begins or ends.
        const std::vector<device::ReferenceMark> marks = recorder.marks(m_axis);
        const std::size_t shown = std::min<std::size_t>(marks.size(), MAX_PLOTTED_MARKS);
        while (m_marks.size() < shown) {
            auto* line = new QLineSeries;
            line->setPen(QPen(MARK_LINE, 2, Qt::DashLine));
            m_chart->addSeries(line);
            line->attachAxis(m_xAxis);
            line->attachAxis(m_yAxis);
            m_marks.push_back(line);
        }
        for (std::size_t i = 0; i < m_marks.size(); ++i) {
            if (i < shown)
                m_marks[i]->replace(QList<QPointF>{{marks[i].position, 0.0}, {marks[i].position, 100.0}});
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

QChartView* SignalPlot::view(AxisIndex axis) const {
    return m_views[axis];
}

QImage renderSignalPlot(const device::SignalRecorder& recorder, const QString unit[device::AXIS_COUNT],
                        QSize axisSize) {
    int count = 0;
    for (int axis = 0; axis < device::AXIS_COUNT; ++axis) count += recorder.checked(static_cast<AxisIndex>(axis));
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
        scene.addItem(chart.chart());
        const QRectF place(0, row * axisSize.height(), axisSize.width(), axisSize.height());
        chart.chart()->setGeometry(place);
        ++row;
    }
    scene.setSceneRect(0, 0, image.width(), image.height());
    scene.render(&painter, QRectF(image.rect()), scene.sceneRect());
    painter.end();
    return image;
}

}  // namespace ui
