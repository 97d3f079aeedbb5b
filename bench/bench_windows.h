#pragma once
// The two windows the window benchmarks compare: the window as it is (its session on a worker thread),
// and the design it replaced, where the handlers and the poll timer called the session on the window's
// own thread. The latter is rebuilt here from the same parts: the same device::Session operations, and
// the same dialog's display operations for what a tick shows, so that it costs what the old window did.
#include <QObject>
#include <QString>
#include <QTimerEvent>

#include <memory>

#include "device/session.h"
#include "device/settings_io.h"
#include "serial/serial_port.h"
#include "ui/control_ids.h"
#include "ui/qt/main_window.h"

namespace bench {

// What a benchmark does with a window. Each call returns once the operation is under way (the window)
// or done (the synchronous design, whose thread does the work inside the call).
class Window {
  public:
    virtual ~Window() = default;
    virtual void connect() = 0;
    virtual bool busy() const = 0;  // an operation is still on its way
    virtual bool connected() const = 0;
    // Ticks the three amplitude boxes: the ticks ask for amplitudes and show them.
    virtual void askAmplitudes() = 0;
    virtual void read() = 0;
    virtual void send(bool save) = 0;
    virtual void exit() = 0;
    virtual bool ended() const = 0;  // the program could end now: the port is closed
    virtual QWidget* widget() = 0;   // the window on the screen
};

class WorkerWindow : public Window {
  public:
    explicit WorkerWindow(int comNumber)
        : m_comNumber(comNumber), m_dialog(std::make_unique<ui::MainWindow>(m_link, m_state)) {
        m_dialog->OnInitDialog();
        m_dialog->show();
    }
    void connect() override {
        namespace id = ui::id;
        const std::string port = "COM" + std::to_string(m_comNumber);
        for (int i = 0; i < m_dialog->controls().comboCount(id::PORT_LIST); ++i)
            if (m_dialog->controls().comboItem(id::PORT_LIST, i) == port)
                m_dialog->controls().comboSelect(id::PORT_LIST, i);
        m_dialog->OnSelectComPort();
    }
    bool busy() const override { return m_dialog != nullptr && m_dialog->operationInFlight(); }
    bool connected() const override { return m_dialog != nullptr && m_dialog->pollTimerRunning() && !busy(); }
    void askAmplitudes() override {
        for (device::AxisIndex axis : {device::AXIS_X, device::AXIS_Y, device::AXIS_Z}) {
            m_dialog->controls().setChecked(ui::id::AMP_CHECK[axis], true);
            m_dialog->OnAmplitude(axis);
        }
    }
    void read() override { m_dialog->ReadSettingsFromDevice(true); }
    void send(bool save) override { save ? m_dialog->OnSaveSettings() : m_dialog->OnSendSettings(); }
    // The program ends as pelimorvant-config's does: the dialog is accepted and destroyed.
    void exit() override {
        m_dialog->OnExit();
        if (!m_dialog->closingAfterSave())
            m_dialog.reset();
    }
    bool ended() const override { return m_dialog == nullptr; }
    QWidget* widget() override { return m_dialog.get(); }

  private:
    int m_comNumber;
    serial::SerialPort m_link;
    device::DeviceState m_state;
    std::unique_ptr<ui::MainWindow> m_dialog;
};

// The design the window replaced: the handlers call the session on the window's own thread, and the poll
// timer's handler runs a whole tick and shows it, as the window's display operations do.
class SyncWindow : public QObject, public Window {
  public:
    explicit SyncWindow(int comNumber)
        : m_comNumber(comNumber),
          m_session(m_link, m_state),
          m_display(std::make_unique<ui::MainWindow>(m_displayLink, m_displayState)) {
        m_display->OnInitDialog();
        m_display->show();
    }
    void connect() override {
        if (!m_session.connect(m_comNumber).connected())
            return;
        m_timer = startTimer(device::POLL_PERIOD_MS);
        m_session.readSettings(true);
    }
    bool busy() const override { return false; }
    bool connected() const override { return m_timer != 0; }
    void askAmplitudes() override { m_amplitudeMask = 0b111; }
    void read() override { m_session.readSettings(true); }
    void send(bool save) override {
        device::SendInput input;
        for (int a = 0; a < device::AXIS_COUNT; ++a) {
            input.periodText[a] = device::fieldText(m_state.settings.encPeriod[a]);
            input.offsetText[a] = device::fieldText(m_state.settings.originOffset[a]);
        }
        save ? m_session.save(input) : m_session.send(input);
    }
    void exit() override {
        if (m_timer != 0)
            killTimer(m_timer);
        m_timer = 0;
        m_session.disconnect();
        m_display.reset();
    }
    bool ended() const override { return m_display == nullptr; }
    QWidget* widget() override { return m_display.get(); }

  protected:
    void timerEvent(QTimerEvent*) override {
        device::SessionTick polled;
        m_session.tick(m_amplitudeMask, polled);
        const device::TickResult& tick = polled.result;
        if (!tick.polled || m_display == nullptr)
            return;
        if (tick.positionsReplied)
            m_display->ShowPositions(tick.sample.position);
        m_display->ShowReferenceLamps(tick.lampOn);
        if (tick.amplitudesQueried) {
            for (device::AxisIndex axis : {device::AXIS_X, device::AXIS_Y, device::AXIS_Z})
                m_display->ShowAmplitude(axis, tick.sample.amplitude[axis]);
            m_display->repaintNow();
        }
        if (tick.errorReplied)
            m_display->ShowDeviceError(m_state.deviceErrorCode);
    }

  private:
    int m_comNumber;
    unsigned m_amplitudeMask = 0;
    serial::SerialPort m_link;
    device::DeviceState m_state;
    device::Session m_session;
    int m_timer = 0;
    // The window whose display operations show the ticks; never connected itself.
    serial::SerialPort m_displayLink;
    device::DeviceState m_displayState;
    std::unique_ptr<ui::MainWindow> m_display;
};

}  // namespace bench
