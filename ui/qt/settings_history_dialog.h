#pragma once
// The history window: a port's kept settings, newest first, each with the time it was kept and what
// changed at that step, a row where settings were not made here, the notes about files skipped, and
// "Load into the panel" (the default button; the newest entry is selected as it opens). It only chooses:
// the main window loads the entry chosen as it loads a file.
#include <QDialog>
#include <string>
#include <vector>

#include "ui/history_listing.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace ui {

class SettingsHistoryDialog : public QDialog {
  public:
    SettingsHistoryDialog(const HistoryListing& listing, QWidget* parent);

    int rowCount() const { return static_cast<int>(m_rows.size()); }
    const HistoryRow& row(int index) const { return m_rows[static_cast<std::size_t>(index)]; }
    // Selects a row, as a click on it does; the index of the row selected, -1 when none is.
    void select(int index);
    int selectedRow() const;
    // The entry of the row loaded ("Load into the panel", or a double click); empty until then.
    const std::string& chosenPath() const { return m_chosen; }
    std::string notesText() const;
    QPushButton* loadButton() const { return m_load; }

  private:
    void loadSelected();

    std::vector<HistoryRow> m_rows;
    QTreeWidget* m_list;
    QPlainTextEdit* m_notes;
    QPushButton* m_load;
    std::string m_chosen;
};

}  // namespace ui
