#include "ui/qt/signal_check_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/qt/resources.h"
#include "ui/qt/signal_plot.h"
#include "ui/qt/signal_plot_png.h"
#include "ui/signal_check_texts.h"

namespace ui {

namespace {

using device::AxisIndex;

constexpr int WINDOW_WIDTH_PX = 900;
constexpr int WINDOW_HEIGHT_PX = 760;
constexpr int SUMMARY_LINES = 12;

QString unitName(int dim) {
    return dim >= 0 && dim < device::UNIT_COUNT ? QString::fromUtf8(device::UnitList[dim]) : QString();
}

}  // namespace

SignalCheckDialog::SignalCheckDialog(int uiLanguage, QWidget* parent) : QDialog(parent), m_language(uiLanguage) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(text(SCT_TITLE));
    setWindowIcon(appIcon());
    resize(WINDOW_WIDTH_PX, WINDOW_HEIGHT_PX);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(text(SCT_AXES), this));
    for (int axis = 0; axis < device::AXIS_COUNT; ++axis) {
        m_axisBox[axis] = new QCheckBox(QString(QChar(device::AXIS_NAME[axis])), this);
        connect(m_axisBox[axis], &QCheckBox::toggled, this, [this] { updateControls(); });
        top->addWidget(m_axisBox[axis]);
    }
    top->addStretch();
    m_start = new QPushButton(text(SCT_START), this);
    m_stop = new QPushButton(text(SCT_STOP), this);
    m_save = new QPushButton(text(SCT_SAVE), this);
    for (QPushButton* button : {m_start, m_stop, m_save}) {
        button->setAutoDefault(false);
        top->addWidget(button);
    }
    connect(m_start, &QPushButton::clicked, this, &SignalCheckDialog::start);
    connect(m_stop, &QPushButton::clicked, this, &SignalCheckDialog::stop);
    connect(m_save, &QPushButton::clicked, this, &SignalCheckDialog::chooseDirectoryAndSave);

    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_plot = new SignalPlot(this);
    m_summary = new QPlainTextEdit(this);
    m_summary->setReadOnly(true);
    m_summary->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_summary->setFixedHeight(m_summary->fontMetrics().lineSpacing() * SUMMARY_LINES);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_status);
    layout->addWidget(m_plot, 1);
    layout->addWidget(m_summary);
    updateControls();
}

SignalCheckDialog::~SignalCheckDialog() = default;

QString SignalCheckDialog::text(int index) const {
    return QString::fromUtf8(SignalCheckText[m_language][index]);
}

QPushButton* SignalCheckDialog::button(int textIndex) const {
    return textIndex == SCT_START ? m_start : textIndex == SCT_STOP ? m_stop : textIndex == SCT_SAVE ? m_save : nullptr;
}

void SignalCheckDialog::setUnit(const SignalCheckUnit& unit) {
    m_unit = unit;
    m_connected = true;
    if (!m_running) {
        for (int axis = 0; axis < device::AXIS_COUNT; ++axis) {
            if ((unit.checkableAxes & (1u << axis)) == 0)
                m_axisBox[axis]->setChecked(false);
        }
        if (chosenAxes() == 0)
            chooseAxes(unit.checkableAxes);
        m_status->setText(text(unit.checkableAxes == 0 ? SCT_NO_AXIS : SCT_READY));
    }
    updateControls();
}

unsigned SignalCheckDialog::chosenAxes() const {
    unsigned mask = 0;
    for (int axis = 0; axis < device::AXIS_COUNT; ++axis) {
        if (m_axisBox[axis]->isChecked())
            mask |= 1u << axis;
    }
    return mask;
}

void SignalCheckDialog::chooseAxes(unsigned mask) {
    for (int axis = 0; axis < device::AXIS_COUNT; ++axis)
        m_axisBox[axis]->setChecked((mask & m_unit.checkableAxes & (1u << axis)) != 0);
}

void SignalCheckDialog::updateControls() {
    for (int axis = 0; axis < device::AXIS_COUNT; ++axis)
        m_axisBox[axis]->setEnabled(!m_running && (m_unit.checkableAxes & (1u << axis)) != 0);
    m_start->setEnabled(m_connected && !m_running && chosenAxes() != 0);
    m_stop->setEnabled(m_running);
    m_save->setEnabled(!m_running && m_recorder != nullptr && !m_recorder->samples().empty());
}

void SignalCheckDialog::start() {
    const unsigned mask = chosenAxes() & m_unit.checkableAxes;
    if (m_running || !m_connected || mask == 0)
        return;
    device::SignalCheckSetup setup;
    setup.axisMask = mask;
    std::copy(std::begin(m_unit.dim), std::end(m_unit.dim), setup.dim);
    m_recorder = std::make_unique<device::SignalRecorder>(setup);
    m_recordedUnit = m_unit;
    m_startedAt = std::chrono::steady_clock::now();
    const std::time_t now = std::time(nullptr);
    localtime_r(&now, &m_startedLocal);
    m_saved.clear();
    QString units[device::AXIS_COUNT];
    for (int axis = 0; axis < device::AXIS_COUNT; ++axis) units[axis] = unitName(m_unit.dim[axis]);
    m_plot->reset(mask, units);
    m_summary->clear();
    m_running = true;
    showProgress();
    updateControls();
    emit checkStarted(mask);
}

void SignalCheckDialog::addTick(const device::TickResult& tick) {
    if (!m_running)
        return;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                               m_startedAt);
    const auto outcome = m_recorder->addTick(tick, static_cast<std::uint32_t>(elapsed.count()));
    if (outcome == device::SignalRecorder::Outcome::Full) {
        finish(SCT_FULL);
        return;
    }
    if (outcome == device::SignalRecorder::Outcome::Recorded) {
        m_plot->refresh(*m_recorder);
        showProgress();
    }
}

void SignalCheckDialog::showProgress() {
    const std::string travel = device::travelText(*m_recorder, m_recordedUnit.decimals);
    m_status->setText(text(SCT_RECORDING)
                          .arg(m_recorder->samples().size())
                          .arg(travel.empty() ? QString() : QStringLiteral("; ") + QString::fromStdString(travel)));
}

void SignalCheckDialog::stop() {
    if (m_running)
        finish(SCT_STOPPED);
}

void SignalCheckDialog::bringToFront() {
    show();
    raise();
    activateWindow();
}

void SignalCheckDialog::connectionEnded() {
    m_connected = false;
    if (m_running)
        finish(SCT_CONNECTION_ENDED);
    updateControls();
}

void SignalCheckDialog::finish(int statusTextIndex) {
    const unsigned mask = m_recorder->setup().axisMask;
    m_running = false;
    m_plot->refresh(*m_recorder);
    const std::string summary =
        device::signalSummaryText(m_recorder->summary(), reportInfo(), signalSummaryLabels(m_language));
    m_summary->setPlainText(QString::fromStdString(summary));
    m_status->setText(text(statusTextIndex));
    updateControls();
    emit checkStopped(mask);
}

device::SignalReportInfo SignalCheckDialog::reportInfo() const {
    device::SignalReportInfo info;
    info.firmware = m_recordedUnit.firmware;
    info.started = m_startedLocal;
    info.decimals = m_recordedUnit.decimals;
    for (int axis = 0; axis < device::AXIS_COUNT; ++axis)
        info.unit[axis] = unitName(m_recordedUnit.dim[axis]).toStdString();
    return info;
}

void SignalCheckDialog::chooseDirectoryAndSave() {
    const QString directory = QFileDialog::getExistingDirectory(
        this, text(SCT_CHOOSE_DIRECTORY), m_lastDirectory.isEmpty() ? QDir::homePath() : m_lastDirectory);
    if (!directory.isEmpty())
        saveTo(directory);
}

bool SignalCheckDialog::saveTo(const QString& directory) {
    if (m_running || m_recorder == nullptr)
        return false;
    m_lastDirectory = directory;
    const device::SignalReportInfo info = reportInfo();
    std::string error;
    std::string png = signalPlotPng(*m_recorder, info.unit, error);
    if (png.empty()) {
        m_status->setText(text(SCT_SAVE_FAILED).arg(QString::fromStdString(error)));
        return false;
    }
    const device::ReportWriteResult result =
        device::saveSignalReport(directory.toStdString(), *m_recorder, info, std::move(png));
    if (!result.ok) {
        m_status->setText(text(SCT_SAVE_FAILED).arg(QString::fromStdString(result.error)));
        return false;
    }
    m_saved = result.paths;
    QStringList names;
    for (const std::string& path : result.paths) names << QString::fromStdString(path);
    m_status->setText(text(SCT_SAVED).arg(names.join(QStringLiteral(", "))));
    return true;
}

QString SignalCheckDialog::statusText() const {
    return m_status->text();
}

QString SignalCheckDialog::summaryText() const {
    return m_summary->toPlainText();
}

void SignalCheckDialog::reject() {
    stop();
    QDialog::reject();
}

void SignalCheckDialog::closeEvent(QCloseEvent* event) {
    // A check nobody sees would go on ticking the amplitude boxes: closing the window stops it.
    stop();
    QDialog::closeEvent(event);
}

}  // namespace ui
