/*
 * Fills a list with one item per history row and hands back the path of the entry the user loads.
 * Items are added in the order of m_rows and the list is not sorted, so an item's index is also
 * its row's index; select, selectedRow and loadSelected depend on that. The Load button and an
 * activated item both end in loadSelected, which stores the path and accepts the dialog. The
 * caller reads chosenPath afterwards, and it stays empty if the dialog was rejected.
 */
#include "ui/qt/settings_history_dialog.h"

#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/qt/resources.h"
#include "ui/settings_files_texts.h"

namespace ui {

namespace {

constexpr int WINDOW_WIDTH_PX = 640;
constexpr int WINDOW_HEIGHT_PX = 420;
constexpr int NOTE_LINES = 4;

// Neither index is checked; both must lie within the text table.
QString text(int language, int index) {
    return QString::fromUtf8(SettingsFilesText[language][index]);
}

}  // namespace

// The rows are copied because loadSelected and the accessors need them later; the rest of the
// listing is used only during construction.
SettingsHistoryDialog::SettingsHistoryDialog(const HistoryListing& listing, QWidget* parent)
    : QDialog(parent), m_rows(listing.rows) {
    const int language = listing.language;
    const std::vector<std::string>& notes = listing.notes;
    setWindowTitle(text(language, SFT_HISTORY_TITLE));
    setWindowIcon(appIcon());
    resize(WINDOW_WIDTH_PX, WINDOW_HEIGHT_PX);

    auto* unit = new QLabel(QString::fromStdString(listing.unit), this);
    unit->setTextFormat(Qt::PlainText);
    m_list = new QTreeWidget(this);
    m_list->setRootIsDecorated(false);
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({text(language, SFT_HISTORY_TIME), text(language, SFT_HISTORY_CHANGES)});
    m_list->setAccessibleName(QString::fromUtf8(AccessText[language][ACC_HISTORY_LIST]));
    m_list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    QTreeWidgetItem* firstEntry = nullptr;
    for (const HistoryRow& row : m_rows) {
        // Giving the list as parent appends the item and makes the list its owner.
        auto* item = new QTreeWidgetItem(
            m_list, {QString::fromStdString(row.time), QString::fromStdString(row.changes)});
        // The whole list of changes, where the column cuts it, and the file the entry is.
        item->setToolTip(1, QString::fromStdString(row.changes));
        if (row.notMadeHere) {
            // A break between two lines of the history: shown, never chosen.
            item->setFlags(Qt::ItemIsEnabled);
            QFont font = item->font(1);
            font.setItalic(true);
            item->setFont(1, font);
            continue;
        }
        item->setToolTip(0, QString::fromStdString(row.path));
        if (firstEntry == nullptr)
            firstEntry = item;
    }
    auto* empty = new QLabel(text(language, SFT_HISTORY_EMPTY), this);
    empty->setVisible(m_rows.empty());

    m_notes = new QPlainTextEdit(this);
    m_notes->setReadOnly(true);
    m_notes->setAccessibleName(QString::fromUtf8(AccessText[language][ACC_HISTORY_NOTES]));
    m_notes->setFixedHeight(m_notes->fontMetrics().lineSpacing() * NOTE_LINES);
    // The first line gives the number of notes and each note follows on a line of its own, so two
    // notes make three lines. Beyond the fixed height the box scrolls.
    if (!notes.empty()) {
        QString shown = text(language, SFT_HISTORY_SKIPPED).arg(notes.size());
        for (const std::string& note : notes) shown += QStringLiteral("\n") + QString::fromStdString(note);
        m_notes->setPlainText(shown);
    }
    m_notes->setVisible(!notes.empty());

    m_load = new QPushButton(text(language, SFT_HISTORY_LOAD), this);
    auto* close = new QPushButton(text(language, SFT_HISTORY_CLOSE), this);
    m_load->setDefault(true);
    m_load->setEnabled(false);
    // Connected before the first entry is selected further down: that selection is what enables
    // the button. With no entry to select, the button stays disabled.
    connect(m_list, &QTreeWidget::itemSelectionChanged, this,
            [this] { m_load->setEnabled(!m_list->selectedItems().isEmpty()); });
    // Activation covers Enter and a double click, and can come from a break row, which
    // loadSelected turns away.
    connect(m_list, &QTreeWidget::itemActivated, this, [this] { loadSelected(); });
    connect(m_load, &QPushButton::clicked, this, &SettingsHistoryDialog::loadSelected);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_load);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(unit);
    layout->addWidget(m_list, 1);
    layout->addWidget(empty);
    layout->addWidget(m_notes);
    layout->addLayout(buttons);

    // The newest entry is chosen as the window opens: Enter loads it.
    if (firstEntry != nullptr)
        m_list->setCurrentItem(firstEntry);
    // With the focus on the list, the arrow keys move through the entries as soon as the window
    // opens.
    m_list->setFocus();
}

// A break row can become the current item this way without being selected.
void SettingsHistoryDialog::select(int index) {
    m_list->setCurrentItem(m_list->topLevelItem(index));
}

void SettingsHistoryDialog::loadSelected() {
    const int index = m_list->indexOfTopLevelItem(m_list->currentItem());
    // The index is tested first because it is used on m_rows; it is -1 when there is no current
    // item, as in an empty list. The selection is tested too, since an item can be current without
    // being selected. In these cases the dialog stays open.
    if (index < 0 || m_list->selectedItems().isEmpty() || m_rows[static_cast<std::size_t>(index)].notMadeHere)
        return;
    // Stored before accept(), which ends the dialog and lets the caller read the path.
    m_chosen = m_rows[static_cast<std::size_t>(index)].path;
    accept();
}

// Goes by the selection, not the current item, so a break row that is merely current gives -1.
int SettingsHistoryDialog::selectedRow() const {
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    return selected.isEmpty() ? -1 : m_list->indexOfTopLevelItem(selected.front());
}

std::string SettingsHistoryDialog::notesText() const {
    return m_notes->toPlainText().toStdString();
}

}  // namespace ui
