#include "ui/open_failure_tip.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <memory>
#include <mutex>
#include <thread>

#include "device/port_list.h"
#include "doctor/doctor.h"
#include "ui/texts.h"

namespace ui {
namespace {

// Where the doctor's thread leaves its finding. The thread holds it as long as it runs; the request
// (below) clears `receiver` when it goes, so that a finding that comes late is dropped, never sent to
// an object that is gone.
struct Mailbox {
    std::mutex mutex;
    QObject* receiver = nullptr;
};

// One question to the doctor, a child of the tooltip's widget: it dies with the widget, and a newer
// question on the same widget replaces it.
class DoctorRequest : public QObject {
public:
    static constexpr char OBJECT_NAME[] = "portDoctorRequest";

    DoctorRequest(QWidget* target, QString shown)
        : QObject(target), m_target(target), m_shown(std::move(shown)), m_mailbox(std::make_shared<Mailbox>()) {
        setObjectName(QString::fromLatin1(OBJECT_NAME));
        m_mailbox->receiver = this;
    }
    ~DoctorRequest() override {
        const std::lock_guard<std::mutex> lock(m_mailbox->mutex);
        m_mailbox->receiver = nullptr;
    }
    DoctorRequest(const DoctorRequest&) = delete;
    DoctorRequest& operator=(const DoctorRequest&) = delete;

    void start(int portNumber, device::TextLanguage language) {
        // Everything the doctor needs is taken here, on the window's thread (the options hold the port
        // mapping as it is now): the thread shares nothing with the window but the mailbox.
        doctor::Options options;
        std::thread([mailbox = m_mailbox, portNumber, language, options = std::move(options)] {
            const std::string finding = doctor::explainPortFailure(portNumber, options, language);
            const std::lock_guard<std::mutex> lock(mailbox->mutex);
            if (mailbox->receiver == nullptr)
                return;
            auto* request = static_cast<DoctorRequest*>(mailbox->receiver);
            QMetaObject::invokeMethod(
                request, [request, text = QString::fromStdString(finding)] { request->deliver(text); },
                Qt::QueuedConnection);
        }).detach();
    }

private:
    // On the window's thread. Only while the tooltip still shows this request's words: a connection
    // attempt since then has its own.
    void deliver(const QString& finding) {
        if (m_target != nullptr && m_target->toolTip() == m_shown)
            m_target->setToolTip(m_shown + QStringLiteral("\n\n") + finding);
        deleteLater();
    }

    QPointer<QWidget> m_target;
    QString m_shown;
    std::shared_ptr<Mailbox> m_mailbox;
};

}  // namespace

void explainFailedOpen(QWidget* target, int portNumber, const serial::OpenFailure& failure, int uiLanguage) {
    if (target == nullptr)
        return;
    const device::TextLanguage language =
        uiLanguage == LANG_GERMAN ? device::TextLanguage::German : device::TextLanguage::English;
    const QString shown = QString::fromStdString(device::explainOpenFailure(failure, portNumber, language));
    target->setToolTip(shown);
    // A network port's doctor would only connect to the server again and say the same words, while the
    // window's reconnection tries it every second.
    if (device::isNetworkPortNumber(portNumber))
        return;
    const QString name = QString::fromLatin1(DoctorRequest::OBJECT_NAME);
    for (QObject* older : target->findChildren<QObject*>(name, Qt::FindDirectChildrenOnly)) delete older;
    (new DoctorRequest(target, shown))->start(portNumber, language);
}

}  // namespace ui
