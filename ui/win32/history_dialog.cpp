/*
 * Shows the rows of a history listing in a modal list window and returns the path of the one the
 * user loads. chooseFromHistoryWindow builds the dialog in memory and passes the address of its
 * own State through lParam; historyProc keeps that pointer in DWLP_USER, and fill puts the rows
 * in. A list item's index equals its index in listing.rows, and every lookup from the list back to
 * the listing rests on that. Only loadSelected sets the chosen path, so a window closed in another
 * way gives an empty string.
 */
#include "ui/win32/history_dialog.h"

#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "ui/settings_files_texts.h"
#include "ui/settings_views.h"
#include "ui/win32/dialog_template.h"
#include "ui/win32/win32_accessible.h"
#include "ui/win32/win32_controls.h"

namespace ui::win32 {

namespace {

constexpr int TIME_COLUMN = 0;
constexpr int CHANGES_COLUMN = 1;

// Lives on the stack of chooseFromHistoryWindow for as long as the modal loop runs. The listing is
// borrowed and must outlive the window.
struct State {
    const HistoryListing* listing;
    std::string chosen;
};

const char* text(const HistoryListing& listing, int index) {
    // A language out of range falls back to the nearest one in the table: -1 reads row 0, and
    // UI_LANGUAGE_COUNT reads the last row. The text index is not checked.
    const int language = std::clamp(listing.language, 0, UI_LANGUAGE_COUNT - 1);
    return SettingsFilesText[language][index];
}

void addColumn(HWND list, int column, const std::wstring& title, int width) {
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    // The structure's text pointer is writable because the same structure also reads columns back;
    // an insert only reads it.
    c.pszText = const_cast<wchar_t*>(title.c_str());
    c.cx = width;
    c.iSubItem = column;
    SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&c));
}

// The list and the notes have no text of their own that would name them to a screen reader.
void nameForScreenReaders(HWND dialog, const HistoryListing& listing) {
    const int language = std::clamp(listing.language, 0, UI_LANGUAGE_COUNT - 1);
    setAccessibleTexts(GetDlgItem(dialog, history_item::LIST), widen(AccessText[language][ACC_HISTORY_LIST]),
                       {});
    setAccessibleTexts(GetDlgItem(dialog, history_item::NOTES),
                       widen(AccessText[language][ACC_HISTORY_NOTES]), {});
}

void fill(HWND dialog, const HistoryListing& listing) {
    nameForScreenReaders(dialog, listing);
    HWND list = GetDlgItem(dialog, history_item::LIST);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP,
                 LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP);
    RECT inside{};
    GetClientRect(list, &inside);
    // The time takes a quarter of the width, and the changes take the rest less a vertical scroll
    // bar, so that no horizontal one is needed when the rows overflow. With 400 pixels inside and
    // a 17-pixel bar, the columns are 100 and 283 wide.
    const int timeWidth = (inside.right - inside.left) / 4;
    addColumn(list, TIME_COLUMN, widen(text(listing, SFT_HISTORY_TIME)), timeWidth);
    addColumn(list, CHANGES_COLUMN, widen(text(listing, SFT_HISTORY_CHANGES)),
              inside.right - inside.left - timeWidth - GetSystemMetrics(SM_CXVSCROLL));
    int index = 0;
    // Stays -1 when the listing is empty or holds nothing but breaks; then no row is selected and
    // Load is disabled.
    int firstEntry = -1;
    for (const HistoryRow& row : listing.rows) {
        if (!row.notMadeHere && firstEntry < 0)
            firstEntry = index;
        std::wstring time = widen(row.time);
        std::wstring changes = widen(row.changes);
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = index;
        item.pszText = time.data();
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        // The item made above is used again for its second column: LVM_SETITEMTEXTW takes the row
        // from wParam and the column from iSubItem.
        item.iSubItem = CHANGES_COLUMN;
        item.pszText = changes.data();
        SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
        ++index;
    }
    ShowWindow(GetDlgItem(dialog, history_item::EMPTY), listing.rows.empty() ? SW_SHOW : SW_HIDE);
    // The newest entry is chosen as the window opens, with the keyboard on the list: Enter loads it.
    if (firstEntry >= 0) {
        LVITEMW state{};
        // The mask names the bits to change, the state their new values. This selection passes
        // through LVN_ITEMCHANGING too, which lets it by because the row is an entry.
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        state.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(firstEntry),
                     reinterpret_cast<LPARAM>(&state));
    }
    EnableWindow(GetDlgItem(dialog, IDOK), firstEntry >= 0);
    SetFocus(list);

    HWND notes = GetDlgItem(dialog, history_item::NOTES);
    if (listing.notes.empty()) {
        ShowWindow(notes, SW_HIDE);
    } else {
        // The first line is made from the number of notes, and each note follows on a line of its
        // own. The line for an empty list is hidden after that, even if there are no rows, so the
        // two are not shown together.
        std::string shown =
            withValues(text(listing, SFT_HISTORY_SKIPPED), {std::to_string(listing.notes.size())});
        for (const std::string& note : listing.notes) shown += "\r\n" + note;
        SetWindowTextW(notes, widen(shown).c_str());
        ShowWindow(GetDlgItem(dialog, history_item::EMPTY), SW_HIDE);
    }
}

int selectedRow(HWND dialog) {
    // The search starts before the first row and gives -1 when nothing is selected, which isEntry
    // turns down.
    return static_cast<int>(SendMessageW(GetDlgItem(dialog, history_item::LIST), LVM_GETNEXTITEM,
                                         static_cast<WPARAM>(-1), LVNI_SELECTED));
}

// A row of the listing that is an entry, not a break between two lines of the history.
bool isEntry(const HistoryListing& listing, int row) {
    // The range is tested before the row is read, so that -1 or an index past the end never
    // reaches the vector.
    return row >= 0 && row < static_cast<int>(listing.rows.size()) &&
           !listing.rows[static_cast<std::size_t>(row)].notMadeHere;
}

void loadSelected(HWND dialog, State& state) {
    const int row = selectedRow(dialog);
    if (!isEntry(*state.listing, row))
        return;
    // The path is copied into the caller's State before the dialog ends, since the list is gone
    // once the modal call returns.
    state.chosen = state.listing->rows[static_cast<std::size_t>(row)].path;
    EndDialog(dialog, IDOK);
}

INT_PTR CALLBACK historyProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG has stored the pointer, hence the tests below; WM_INITDIALOG itself
    // has to go by lParam.
    auto* state = reinterpret_cast<State*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG:
            // Stored before fill runs, because inserting and selecting rows already sends
            // WM_NOTIFY here.
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            fill(dialog, *reinterpret_cast<State*>(lParam)->listing);
            return FALSE;  // the focus is on the list already
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (state == nullptr || header->idFrom != static_cast<UINT_PTR>(history_item::LIST))
                return FALSE;
            if (header->code == LVN_ITEMCHANGING) {
                // A break between two lines of the history is shown, never chosen.
                const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
                const bool selects =
                    (change->uChanged & LVIF_STATE) != 0 && (change->uNewState & LVIS_SELECTED) != 0;
                // TRUE in DWLP_MSGRESULT refuses the change; the procedure's own return value only
                // says that the message was handled. A click on a break sets LVIS_SELECTED on a
                // row that is no entry and is refused, while losing a selection always passes.
                SetWindowLongPtrW(dialog, DWLP_MSGRESULT,
                                  selects && !isEntry(*state->listing, change->iItem) ? TRUE : FALSE);
                return TRUE;
            }
            // The list is asked for its selection, not the notification: moving from one row to
            // another reports both rows, and the last report leaves Load in the right state.
            if (header->code == LVN_ITEMCHANGED)
                EnableWindow(GetDlgItem(dialog, IDOK), isEntry(*state->listing, selectedRow(dialog)));
            else if (header->code == LVN_ITEMACTIVATE)  // a double click, Enter
                loadSelected(dialog, *state);
            else if (header->code == LVN_GETINFOTIPW) {
                // The file an entry is, as the Linux window's tooltip shows it.
                auto* tip = reinterpret_cast<NMLVGETINFOTIPW*>(lParam);
                if (tip->iItem >= 0 && tip->iItem < static_cast<int>(state->listing->rows.size()) &&
                    tip->cchTextMax > 0) {
                    const std::wstring path =
                        widen(state->listing->rows[static_cast<std::size_t>(tip->iItem)].path);
                    // Copies at most cchTextMax - 1 characters and ends them with a null, so a
                    // longer path is cut to fit the control's buffer.
                    lstrcpynW(tip->pszText, path.c_str(), tip->cchTextMax);
                }
            }
            return TRUE;
        }
        case WM_COMMAND:
            if (state == nullptr)
                return FALSE;
            if (LOWORD(wParam) == IDOK) {
                loadSelected(dialog, *state);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

std::string chooseFromHistoryWindow(HINSTANCE instance, HWND owner, const HistoryListing& listing) {
    INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES};
    // The list view's class must be registered before the dialog is made, or the template's list
    // cannot be created.
    InitCommonControlsEx(&classes);
    const HistoryTexts texts{text(listing, SFT_HISTORY_TITLE), listing.unit, text(listing, SFT_HISTORY_EMPTY),
                             text(listing, SFT_HISTORY_LOAD), text(listing, SFT_HISTORY_CLOSE)};
    const std::vector<std::uint32_t> aligned = alignedTemplateBytes(historyTemplate(texts));
    State state{&listing, {}};
    DialogBoxIndirectParamW(instance, reinterpret_cast<LPCDLGTEMPLATEW>(aligned.data()), owner, historyProc,
                            reinterpret_cast<LPARAM>(&state));
    return state.chosen;
}

}  // namespace ui::win32
