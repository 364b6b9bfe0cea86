#include "ui/win32/win32_list_accessible.h"

// After <windows.h>: the accessibility interfaces and COM.
#include <ole2.h>
#include <oleacc.h>

#include <string>

#include "ui/win32/win32_list_box.h"

namespace ui::win32 {

namespace {

// The list box's own window procedure, the same for every control of the class.
WNDPROC listBoxProc = nullptr;

ListBoxPeer* PeerOf(HWND list) {
  if (!IsWindow(list)) return nullptr;
  return reinterpret_cast<ListBoxPeer*>(GetWindowLongPtrW(list, GWLP_USERDATA));
}

// The control as a screen reader sees it: a list whose children are its lines (simple
// elements, child 1 being line 0). Everything that is not about the lines (the parent, the
// control's own place, its keyboard focus) comes from the system's standard object for it.
// It holds only the control's handle and reads the model at each question, so that it costs
// nothing while nobody asks, and answers "disconnected" once the control is gone.
class ListAccessible final : public IAccessible {
 public:
  ListAccessible(HWND list, IAccessible* standard) : list_(list), standard_(standard) {}

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
        IsEqualIID(riid, IID_IAccessible)) {
      *object = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  // IDispatch: no type information; clients use the IAccessible methods themselves.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }

  // IAccessible
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    if (Model() == nullptr) return RPC_E_DISCONNECTED;
    return standard_->get_accParent(parent);
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
    if (count == nullptr) return E_POINTER;
    const TListBox* model = Model();
    if (model == nullptr) return RPC_E_DISCONNECTED;
    *count = model->Count();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    int line = 0;
    const HRESULT checked = Line(child, line);
    if (FAILED(checked)) return checked;
    return line < 0 ? E_INVALIDARG : S_FALSE;  // a line is a simple element, not an object
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    if (name == nullptr) return E_POINTER;
    *name = nullptr;
    int line = 0;
    const HRESULT checked = Line(child, line);
    if (FAILED(checked)) return checked;
    if (line < 0) return standard_->get_accName(child, name);
    const std::wstring text = ListLineText(*Model(), line);
    *name = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *name != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    return Nothing(child, value);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
    return Nothing(child, text);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (role == nullptr) return E_POINTER;
    VariantInit(role);
    int line = 0;
    const HRESULT checked = Line(child, line);
    if (FAILED(checked)) return checked;
    role->vt = VT_I4;
    role->lVal = line < 0 ? ROLE_SYSTEM_LIST : ROLE_SYSTEM_LISTITEM;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    if (state == nullptr) return E_POINTER;
    VariantInit(state);
    int line = 0;
    const HRESULT checked = Line(child, line);
    if (FAILED(checked)) return checked;
    if (line < 0) return standard_->get_accState(child, state);
    long flags = STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_READONLY;
    if (line == Model()->ItemIndex()) {
      flags |= STATE_SYSTEM_SELECTED;
      if (GetFocus() == list_) flags |= STATE_SYSTEM_FOCUSED;
    }
    RECT box{};
    if (!LineBox(line, box)) flags |= STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN;
    state->vt = VT_I4;
    state->lVal = flags;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
    return Nothing(child, help);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, long* topic) override {
    if (file != nullptr) *file = nullptr;
    if (topic != nullptr) *topic = 0;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
    return Nothing(child, shortcut);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
    if (focus == nullptr) return E_POINTER;
    VariantInit(focus);
    const TListBox* model = Model();
    if (model == nullptr) return RPC_E_DISCONNECTED;
    if (GetFocus() != list_) return S_FALSE;
    focus->vt = VT_I4;
    focus->lVal = model->ItemIndex() + 1;  // the list itself (0) when no line is selected
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
    if (selection == nullptr) return E_POINTER;
    VariantInit(selection);
    const TListBox* model = Model();
    if (model == nullptr) return RPC_E_DISCONNECTED;
    if (model->ItemIndex() < 0) return S_FALSE;
    selection->vt = VT_I4;
    selection->lVal = model->ItemIndex() + 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    return Nothing(child, action);
  }
  // The player only watches: the lines are not chosen from outside either.
  HRESULT STDMETHODCALLTYPE accSelect(long, VARIANT) override { return DISP_E_MEMBERNOTFOUND; }
  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height,
                                        VARIANT child) override {
    if (left == nullptr || top == nullptr || width == nullptr || height == nullptr) {
      return E_POINTER;
    }
    int line = 0;
    const HRESULT checked = Line(child, line);
    if (FAILED(checked)) return checked;
    if (line < 0) return standard_->accLocation(left, top, width, height, child);
    RECT box{};
    if (!LineBox(line, box)) {
      *left = *top = *width = *height = 0;
      return S_FALSE;
    }
    POINT corner{box.left, box.top};
    ClientToScreen(list_, &corner);
    *left = corner.x;
    *top = corner.y;
    *width = box.right - box.left;
    *height = box.bottom - box.top;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
    if (end == nullptr) return E_POINTER;
    VariantInit(end);
    int line = 0;
    const HRESULT checked = Line(start, line);
    if (FAILED(checked)) return checked;
    const int count = Model()->Count();
    int to = -1;
    if (line < 0) {
      if (direction == NAVDIR_FIRSTCHILD) to = 0;
      if (direction == NAVDIR_LASTCHILD) to = count - 1;
      if (to < 0) return standard_->accNavigate(direction, start, end);
    } else if (direction == NAVDIR_NEXT || direction == NAVDIR_DOWN) {
      to = line + 1;
    } else if (direction == NAVDIR_PREVIOUS || direction == NAVDIR_UP) {
      to = line - 1;
    }
    if (to < 0 || to >= count) return S_FALSE;
    end->vt = VT_I4;
    end->lVal = to + 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* child) override {
    if (child == nullptr) return E_POINTER;
    VariantInit(child);
    const TListBox* model = Model();
    if (model == nullptr) return RPC_E_DISCONNECTED;
    POINT point{x, y};
    ScreenToClient(list_, &point);
    RECT client;
    GetClientRect(list_, &client);
    if (!PtInRect(&client, point)) return standard_->accHitTest(x, y, child);
    const LRESULT found = SendMessageW(list_, LB_ITEMFROMPOINT, 0, MAKELPARAM(point.x, point.y));
    const int line = LOWORD(found);
    child->vt = VT_I4;
    child->lVal = HIWORD(found) == 0 && line < model->Count() ? line + 1 : CHILDID_SELF;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT) override { return DISP_E_MEMBERNOTFOUND; }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

 private:
  ~ListAccessible() { standard_->Release(); }

  const TListBox* Model() const {
    const ListBoxPeer* peer = PeerOf(list_);
    return peer != nullptr ? peer->model : nullptr;
  }

  // The line a child names: -1 for the list itself.
  HRESULT Line(const VARIANT& child, int& line) const {
    const TListBox* model = Model();
    if (model == nullptr) return RPC_E_DISCONNECTED;
    if (child.vt != VT_I4) return E_INVALIDARG;
    if (child.lVal == CHILDID_SELF) {
      line = -1;
      return S_OK;
    }
    if (child.lVal < 1 || child.lVal > model->Count()) return E_INVALIDARG;
    line = static_cast<int>(child.lVal) - 1;
    return S_OK;
  }

  // The part of the control's client area that shows `line`; false when it is out of view.
  bool LineBox(int line, RECT& box) const {
    RECT client;
    GetClientRect(list_, &client);
    RECT item{};
    if (SendMessageW(list_, LB_GETITEMRECT, static_cast<WPARAM>(line),
                     reinterpret_cast<LPARAM>(&item)) == LB_ERR) {
      return false;
    }
    return IntersectRect(&box, &item, &client) != FALSE;
  }

  // A text that neither the list nor its lines have.
  HRESULT Nothing(const VARIANT& child, BSTR* text) const {
    if (text == nullptr) return E_POINTER;
    *text = nullptr;
    int line = 0;
    const HRESULT checked = Line(child, line);
    return FAILED(checked) ? checked : S_FALSE;
  }

  LONG references_ = 1;
  HWND list_;
  IAccessible* standard_;  // owned
};

LRESULT AnswerQuery(HWND list, WPARAM wParam) {
  // A screen reader may ask at any moment; the object is handed over through COM, which this
  // thread joins as a single-threaded apartment, as windows' threads do (a second call only
  // counts up).
  const HRESULT joined = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(joined) && joined != RPC_E_CHANGED_MODE) return 0;
  IAccessible* standard = nullptr;
  if (FAILED(CreateStdAccessibleObject(list, OBJID_CLIENT, IID_IAccessible,
                                       reinterpret_cast<void**>(&standard))) ||
      standard == nullptr) {
    return 0;
  }
  auto* object = new ListAccessible(list, standard);
  const LRESULT answer = LresultFromObject(IID_IAccessible, wParam, object);
  object->Release();  // the answer holds its own reference
  return answer < 0 ? 0 : answer;
}

LRESULT CALLBACK ListBoxControlProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_GETOBJECT && static_cast<LONG>(lParam) == OBJID_CLIENT &&
      PeerOf(list) != nullptr) {
    return AnswerQuery(list, wParam);
  }
  return CallWindowProcW(listBoxProc, list, message, wParam, lParam);
}

}  // namespace

void MakeListBoxAccessible(ListBoxPeer& peer) {
  SetWindowLongPtrW(peer.hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&peer));
  const auto previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(peer.hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ListBoxControlProc)));
  if (listBoxProc == nullptr) listBoxProc = previous;
}

void ForgetListBoxPeer(ListBoxPeer& peer) {
  if (peer.hwnd != nullptr && IsWindow(peer.hwnd)) {
    SetWindowLongPtrW(peer.hwnd, GWLP_USERDATA, 0);
  }
}

void ListLineNameChanged(HWND list, int index) {
  NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, list, OBJID_CLIENT, index + 1);
}

}  // namespace ui::win32
