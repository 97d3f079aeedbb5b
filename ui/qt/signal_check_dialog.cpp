/*
 * Shows the signal check's controls, plot and summary, and leaves the decisions to m_handlers,
 * which is given this window as its view. Ticks and closing are passed on to the handlers, and the
 * view's functions set the boxes, buttons, texts and plot. Sets of axes travel as bit masks in
 * which bit n stands for axis n. Closing hides the window without deleting it, so its widgets and
 * handlers remain for the next time it is shown.
 */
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

constexpr int WINDOW_WIDTH_PX = 900;
constexpr int WINDOW_HEIGHT_PX = 760;
constexpr int SUMMARY_LINES = 12;

}  // namespace

// The handlers are built before the body runs because text() asks them for the labels. No widget
// exists at that moment, so their constructor must not call back into the view.
SignalCheckDialog::SignalCheckDialog(int uiLanguage, QWidget* parent)
    : QDialog(parent), m_handlers(uiLanguage, *this) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(text(SCT_TITLE));
    setWindowIcon(appIcon());
    resize(WINDOW_WIDTH_PX, WINDOW_HEIGHT_PX);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(text(SCT_AXES), this));
    for (int axis = 0; axis < device::AXIS_COUNT; ++axis) {
        m_axisBox[axis] = new QCheckBox(QString(QChar(device::AXIS_NAME[axis])), this);
        // toggled is emitted for changes made in code as well as for clicks, so tickAxes reaches
        // the handlers through this connection too.
        connect(m_axisBox[axis], &QCheckBox::toggled, this, [this] { m_handlers.axesChanged(); });
        top->addWidget(m_axisBox[axis]);
    }
    top->addStretch();
    m_start = new QPushButton(text(SCT_START), this);
    m_stop = new QPushButton(text(SCT_STOP), this);
    m_save = new QPushButton(text(SCT_SAVE), this);
    for (QPushButton* button : {m_start, m_stop, m_save}) {
        // Buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
        // one of them unintentionally.
        button->setAutoDefault(false);
        top->addWidget(button);
    }
    connect(m_start, &QPushButton::clicked, this, [this] { start(); });
    connect(m_stop, &QPushButton::clicked, this, [this] { stop(); });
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
    // Comes last, when every control has been made. No box has been toggled yet, so without this
    // call the handlers would not have been told of the initial choice, no axis ticked.
    m_handlers.axesChanged();
}

SignalCheckDialog::~SignalCheckDialog() = default;

QString SignalCheckDialog::text(int index) const {
    return QString::fromStdString(m_handlers.text(index));
}

// Gives null for any text index other than these three, so the caller must pass one of them or
// check the result.
QPushButton* SignalCheckDialog::button(int textIndex) const {
    return textIndex == SCT_START ? m_start : textIndex == SCT_STOP ? m_stop : textIndex == SCT_SAVE ? m_save : nullptr;
}

// Axes 0 and 2 ticked give 1 | 4 = 5. A box that is ticked but disabled still counts.
unsigned SignalCheckDialog::tickedAxes() const {
    unsigned mask = 0;
    for (int axis = 0; axis < device::AXIS_COUNT; ++axis) {
        if (m_axisBox[axis]->isChecked())
            mask |= 1u << axis;
    }
    return mask;
}

// Each box that changes calls axesChanged at once, while later boxes still have their old state.
// Going from 0 to 5 makes two calls, and the first finds tickedAxes() at 1.
void SignalCheckDialog::tickAxes(unsigned mask) {
    for (int axis = 0; axis < device::AXIS_COUNT; ++axis)
        m_axisBox[axis]->setChecked((mask & (1u << axis)) != 0);
}

// Unlike tickAxes, ticks only boxes that are enabled: a mask of 7 with axes 0 and 1 enabled
// becomes 3. A disabled box that was ticked is unticked.
void SignalCheckDialog::chooseAxes(unsigned mask) {
    unsigned checkable = 0;
    for (int axis = 0; axis < device::AXIS_COUNT; ++axis)
        checkable |= m_axisBox[axis]->isEnabled() ? 1u << axis : 0u;
    tickAxes(mask & checkable);
}

// Changes no tick, so an axis disabled here can remain in tickedAxes().
void SignalCheckDialog::enableAxes(unsigned mask) {
    for (int axis = 0; axis < device::AXIS_COUNT; ++axis)
        m_axisBox[axis]->setEnabled((mask & (1u << axis)) != 0);
}

void SignalCheckDialog::enableButtons(bool start, bool stop, bool save) {
    m_start->setEnabled(start);
    m_stop->setEnabled(stop);
    m_save->setEnabled(save);
}

void SignalCheckDialog::setStatus(const std::string& text) {
    m_status->setText(QString::fromStdString(text));
}

void SignalCheckDialog::setSummary(const std::string& text) {
    m_summary->setPlainText(QString::fromStdString(text));
}

// The array parameter is really a pointer, so its length is not checked: the caller must supply
// AXIS_COUNT units, including those of axes outside the mask.
void SignalCheckDialog::resetPlot(unsigned mask, const std::string unit[device::AXIS_COUNT]) {
    QString units[device::AXIS_COUNT];
    for (int axis = 0; axis < device::AXIS_COUNT; ++axis) units[axis] = QString::fromStdString(unit[axis]);
    m_plot->reset(mask, units);
}

void SignalCheckDialog::refreshPlot(const device::SignalRecorder& recorder) {
    m_plot->refresh(recorder);
}

// The picture is made from the recorder and units passed in, not from the plot widget, so it does
// not depend on what the window shows.
std::string SignalCheckDialog::plotPng(const device::SignalRecorder& recorder,
                                       const std::string unit[device::AXIS_COUNT], std::string& error) {
    return signalPlotPng(recorder, unit, error);
}

// show() comes first because a hidden window can be neither raised nor activated.
void SignalCheckDialog::bringToFront() {
    show();
    raise();
    activateWindow();
}

void SignalCheckDialog::chooseDirectoryAndSave() {
    const QString directory = QFileDialog::getExistingDirectory(
        this, text(SCT_CHOOSE_DIRECTORY),
        m_handlers.lastDirectory().empty() ? QDir::homePath()
                                           : QString::fromStdString(m_handlers.lastDirectory()));
    // A cancelled chooser gives an empty path, and nothing is saved.
    if (!directory.isEmpty())
        saveTo(directory);
}

QString SignalCheckDialog::statusText() const {
    return m_status->text();
}

QString SignalCheckDialog::summaryText() const {
    return m_summary->toPlainText();
}

// Esc comes here without a close event, so the handlers have to be told here as well as in
// closeEvent.
void SignalCheckDialog::reject() {
    m_handlers.closing();
    QDialog::reject();
}

// QDialog's own close event calls reject() while the window is visible, so closing() can run twice
// for one close and must tolerate that.
void SignalCheckDialog::closeEvent(QCloseEvent* event) {
    m_handlers.closing();
    QDialog::closeEvent(event);
}

}  // namespace ui
