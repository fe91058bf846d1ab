/*
 * Wraps a tree list in a window and passes size, flags, attributes and focus on to it.
 * Notifications that carry the list's id become calls to functions the element names in its
 * attributes; others go to the base window. No callback runs until m_record is set, since the
 * element handle comes from it.
 */
#include "iup/controls/zriuptree.h"

#include "iup/core/iup.h"
#include "iup/controls/iupkr_controls.h"
#include "iup/core/iupkr_screen.h"
#include "zr/zriface/zrtree.h"

ZRiupTree::ZRiupTree(CmdTarget* owner, ZRWnd* parent) : ZRWnd(owner, parent, 14)
{
    m_tree = new ZRTree(this, this);
    m_tree->SetFontSize(g_iupkrCharHeight);
    // The list starts as the tab stop and the outer window does not, so tabbing meets one stop
    // instead of two.
    m_flags = m_tree->m_flags & ~ZRWND_TABSTOP;
    m_tree->SetFlags(m_tree->m_flags | ZRWND_TABSTOP);
}

ZRiupTree::~ZRiupTree()
{
    delete m_tree;
    m_tree = nullptr;
}

void ZRiupTree::SetFlags(uint32_t flags)
{
    ZRWnd::SetFlags(flags);
    if (m_tree)
        m_tree->SetFlags(flags | ZRWND_TABSTOP);
}

void ZRiupTree::SetPos(float x, float y) { ZRWnd::SetPos(x, y); }

void ZRiupTree::SetSize(float width, float height)
{
    ZRWnd::SetSize(width, height);
    m_tree->SetSize(width, height);
}

void ZRiupTree::SetAttr(int id, ZRAttrValue* value) { m_tree->SetAttr(id, value); }

int ZRiupTree::GetAttr(int id, ZRAttrValue* value)
{
    return id == 57 ? ZRWnd::GetAttr(id, value) : m_tree->GetAttr(id, value);
}

CmdTarget* ZRiupTree::SetFocus() { return m_tree->SetFocus(); }

namespace {

// Finds a callback in two steps: the attribute holds a function's name, and that name gives the
// pointer. If either is missing the result is IUP_DEFAULT. withStatus selects the signature, which
// must match the registered function.
int Call(Ihandle* self, const char* name, int id, int status, bool withStatus)
{
    const char* f = iupGetEnv(self, name);
    Icallback cb = f ? IupGetFunction(f) : nullptr;
    if (!cb)
        return IUP_DEFAULT;
    if (withStatus)
        return iupkrCallbackAs<int (*)(Ihandle*, int, int)>(cb)(self, id, status);
    return iupkrCallbackAs<int (*)(Ihandle*, int)>(cb)(self, id);
}

}  // namespace

int ZRiupTree::OnCommand(uint64_t id, int code, intptr_t value, float x, float y)
{
    if (!m_record || !m_tree || id != m_tree->m_id) {
        return ZRWnd::OnCommand(id, code, value, x, y);
    }
    Ihandle* self = m_record->self;
    switch (code) {
    // 161 and 162 differ only in the status, 0 or 1; the node is the list's selection at this
    // moment, not value.
    case 161: Call(self, "SELECTION_CB", m_tree->GetSelection(), 0, true); break;
    case 162: Call(self, "SELECTION_CB", m_tree->GetSelection(), 1, true); break;
    case 163: Call(self, "RIGHTCLICK_CB", int(value), 0, false); break;
    case 164: {
        const char* f = iupGetEnv(self, "RENAMENODE_CB");
        if (Icallback cb = f ? IupGetFunction(f) : nullptr) {
            const int s = m_tree->GetSelection();
            const char* title = m_tree->GetNodeTitle(s);
            iupkrCallbackAs<int (*)(Ihandle*, int, char*)>(cb)(self, s, const_cast<char*>(title ? title : ""));
        }
        break;
    }
    case 166: Call(self, "BRANCHOPEN_CB", int(value), 0, false); break;
    case 167: Call(self, "BRANCHCLOSE_CB", int(value), 0, false); break;
    case 168: Call(self, "BEGINDRAG_CB", int(value), 0, false); break;
    default: ZRWnd::OnCommand(id, code, value, x, y); break;
    }
    return 0;
}
