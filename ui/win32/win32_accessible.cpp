#include "ui/win32/win32_accessible.h"

#include <commctrl.h>
#include <oleacc.h>

#include <iterator>

namespace ui::win32 {

namespace {

constexpr UINT_PTR SUBCLASS_ID = 34;
// The control's texts hang on its window as this property.
constexpr wchar_t TEXTS_PROPERTY[] = L"PelimorvantAccessibleTexts";

struct Texts {
    std::wstring name;
    std::wstring description;
};

// The texts of a control whose WM_GETOBJECT is answered here; nullptr for another control, or one gone.
Texts* textsOf(HWND control) {
    return static_cast<Texts*>(GetPropW(control, TEXTS_PROPERTY));
}

bool isSelf(const VARIANT& child) {
    return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

// The system's object for a control, with the name and description of the control's texts. Everything
// else is the system's: what it says, and its children's names.
class NamedObject : public IAccessible {
  public:
    NamedObject(HWND control, IAccessible* standard) : m_control(control), m_standard(standard) {}
    virtual ~NamedObject() { m_standard->Release(); }
    NamedObject(const NamedObject&) = delete;
    NamedObject& operator=(const NamedObject&) = delete;

    // The system's object answers for the interfaces a client asks of it besides (its children to walk,
    // its window).
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr)
            return E_POINTER;
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IDispatch) || iid == __uuidof(IAccessible)) {
            *object = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        if (iid == __uuidof(IEnumVARIANT) || iid == __uuidof(IOleWindow))
            return m_standard->QueryInterface(iid, object);
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        return static_cast<ULONG>(InterlockedIncrement(&m_references));
    }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&m_references);
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }

    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        const Texts* texts = textsOf(m_control);
        if (name != nullptr && isSelf(child) && texts != nullptr && !texts->name.empty())
            return answer(texts->name, name);
        return m_standard->get_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
        const Texts* texts = textsOf(m_control);
        if (description != nullptr && isSelf(child) && texts != nullptr && !texts->description.empty())
            return answer(texts->description, description);
        return m_standard->get_accDescription(child, description);
    }

    // The rest as the system's object has it.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        return m_standard->GetTypeInfoCount(count);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
        return m_standard->GetTypeInfo(index, locale, info);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) override {
        return m_standard->GetIDsOfNames(iid, names, count, locale, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argumentError) override {
        return m_standard->Invoke(id, iid, locale, flags, params, result, exception, argumentError);
    }
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        return m_standard->get_accParent(parent);
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
        return m_standard->get_accChildCount(count);
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
        return m_standard->get_accChild(child, object);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        return m_standard->get_accValue(child, value);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        return m_standard->get_accRole(child, role);
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        return m_standard->get_accState(child, state);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
        return m_standard->get_accHelp(child, help);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
        return m_standard->get_accHelpTopic(file, child, topic);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
        return m_standard->get_accKeyboardShortcut(child, shortcut);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override {
        return m_standard->get_accFocus(child);
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override {
        return m_standard->get_accSelection(children);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        return m_standard->get_accDefaultAction(child, action);
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
        return m_standard->accSelect(flags, child);
    }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                          VARIANT child) override {
        return m_standard->accLocation(left, top, width, height, child);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
        return m_standard->accNavigate(direction, start, end);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* child) override {
        return m_standard->accHitTest(x, y, child);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        return m_standard->accDoDefaultAction(child);
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
        return m_standard->put_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
        return m_standard->put_accValue(child, value);
    }

  private:
    static HRESULT answer(const std::wstring& text, BSTR* out) {
        *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return *out != nullptr ? S_OK : E_OUTOFMEMORY;
    }

    HWND m_control;  // its texts are looked up at each question: the object may outlive the control
    IAccessible* m_standard;
    LONG m_references = 1;
};

LRESULT CALLBACK answerGetObject(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                 DWORD_PTR) {
    // The object asked for comes as a 32-bit value in lParam.
    if (message == WM_GETOBJECT && static_cast<DWORD>(lParam) == static_cast<DWORD>(OBJID_CLIENT)) {
        IAccessible* standard = nullptr;
        if (SUCCEEDED(CreateStdAccessibleObject(control, OBJID_CLIENT, __uuidof(IAccessible),
                                                reinterpret_cast<void**>(&standard)))) {
            auto* named = new NamedObject(control, standard);
            const LRESULT result = LresultFromObject(__uuidof(IAccessible), wParam, named);
            named->Release();  // the client holds it now, if it got it
            return result;
        }
    } else if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(control, answerGetObject, SUBCLASS_ID);
        delete static_cast<Texts*>(RemovePropW(control, TEXTS_PROPERTY));
    }
    return DefSubclassProc(control, message, wParam, lParam);
}

void keep(HWND control, const std::wstring& name, const std::wstring& description) {
    Texts* texts = textsOf(control);
    if (texts == nullptr) {
        texts = new Texts;
        if (SetPropW(control, TEXTS_PROPERTY, texts) == FALSE) {
            delete texts;
            return;
        }
        if (SetWindowSubclass(control, answerGetObject, SUBCLASS_ID, 0) == FALSE) {
            delete static_cast<Texts*>(RemovePropW(control, TEXTS_PROPERTY));
            return;
        }
    }
    if (texts->name != name) {
        texts->name = name;
        NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, control, OBJID_CLIENT, CHILDID_SELF);
    }
    if (texts->description != description) {
        texts->description = description;
        NotifyWinEvent(EVENT_OBJECT_DESCRIPTIONCHANGE, control, OBJID_CLIENT, CHILDID_SELF);
    }
}

}  // namespace

void setAccessibleTexts(HWND control, const std::wstring& name, const std::wstring& description) {
    if (control == nullptr)
        return;
    keep(control, name, description);
    wchar_t windowClass[16] = {};
    GetClassNameW(control, windowClass, static_cast<int>(std::size(windowClass)));
    COMBOBOXINFO parts{};
    parts.cbSize = sizeof parts;
    if (lstrcmpiW(windowClass, L"ComboBox") == 0 && GetComboBoxInfo(control, &parts) != FALSE &&
        parts.hwndItem != nullptr && parts.hwndItem != control)
        keep(parts.hwndItem, name, description);
}

}  // namespace ui::win32
