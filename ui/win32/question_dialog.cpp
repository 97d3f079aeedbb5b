/*
 * Asks a question in a modal dialog and tells whether its acting button was pressed. The address
 * of the caller's window pointer goes to questionProc through lParam; the procedure writes the
 * dialog's handle there as it opens and clears it as it is destroyed. Other code on the thread can
 * thus find the open question and end it.
 */
#include "ui/win32/question_dialog.h"

#include <vector>

#include "ui/win32/dialog_template.h"

namespace ui::win32 {

namespace {

INT_PTR CALLBACK questionProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            auto** open = reinterpret_cast<HWND**>(lParam);
            // Kept for WM_DESTROY, which brings no such parameter.
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            // The caller may pass no place for the handle; the outer pointer is valid, the inner
            // one null.
            if (*open != nullptr)
                **open = dialog;
            const HICON icon = LoadIconW(nullptr, MAKEINTRESOURCEW(32515));  // IDI_WARNING
            SendDlgItemMessageW(dialog, question_item::ICON, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
            // The focus on the default button, Cancel: a key meant for the main window never acts here.
            SetFocus(GetDlgItem(dialog, IDCANCEL));
            return FALSE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, LOWORD(wParam));
                return TRUE;
            }
            return FALSE;
        case WM_DESTROY: {
            auto** open = reinterpret_cast<HWND**>(GetWindowLongPtrW(dialog, DWLP_USER));
            if (open != nullptr && *open != nullptr)
                **open = nullptr;
            return FALSE;
        }
        default:
            return FALSE;
    }
}

}  // namespace

bool askQuestionWindow(HINSTANCE instance, HWND owner, const Question& question, HWND* open) {
    const std::vector<std::uint32_t> aligned = alignedTemplateBytes(
        questionTemplate(QuestionTexts{question.caption, question.text, question.act, question.cancel}));
    HWND* where = open;
    const INT_PTR chosen =
        DialogBoxIndirectParamW(instance, reinterpret_cast<LPCDLGTEMPLATEW>(aligned.data()), owner,
                                questionProc, reinterpret_cast<LPARAM>(&where));
    // Also covers a dialog that could not be created.
    if (open != nullptr)
        *open = nullptr;
    // A failed call gives another value than IDOK and so counts as a refusal.
    return chosen == IDOK;
}

}  // namespace ui::win32
