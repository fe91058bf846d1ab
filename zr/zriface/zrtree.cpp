/*
 * Stores the tree as a flat list in which each node is followed by its descendants, and depth
 * alone says who belongs to whom. Edits change m_nodes and set m_rebuild; the list-box rows are
 * remade by Rebuild, which Draw, OnKey, OnMouseButton and SetTopNode call when that flag is set.
 * After a rebuild, a visible node's row field and that row's data lead from one to the other. The
 * selection is a node index, so inserting and removing can require shifting it. Node 0 is made by
 * the constructor, and DeleteNodes spares it.
 */
#include "zr/zriface/zrtree.h"

#include <cmath>

#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/supervisor/core/srgb.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/zriface/textdraw.h"
#include "zr/zriface/zricon.h"

namespace {

constexpr uint32_t kImageFlags = 0xe8000110u;
constexpr float kWide = 1000000;

ZRTexture* Load(const char* name)
{
    return (name && name[0] && g_supervisor) ? g_supervisor->GetTexture(name, kImageFlags) : nullptr;
}

void Release(ZRTexture* t)
{
    if (t && g_supervisor)
        g_supervisor->ReleaseTexture(t);
}

// Each node holds its own count on a shared default image, so replacing the default leaves the
// nodes made before it with a live texture.
ZRTexture* Ref(ZRTexture* t)
{
    if (t)
        t->m_refcount++;
    return t;
}

gcolor Linear(float r, float g, float b)
{
    const float in[4] = {r, g, b, 1};
    float out[4] = {r, g, b, 1};
    SRGBToLinear(in, out);
    return gcolor(out[0], out[1], out[2], 1);
}

}  // namespace

ZRTree::ZRTree(CmdTarget* owner, ZRWnd* parent)
    : ZRListBox(owner, parent), m_selectedcolor(Linear(0, 0.67f, 0.7f)), m_unfocusedcolor(Linear(0.5f, 0.5f, 0.5f))
{
    m_inputflag = 1;
    SetRowSpacing(0);
    // The default images must be loaded before AddNode, which takes references to them.
    m_leafimage = Load("images/treeleaf.png");
    m_expandedimage = Load("images/treebranchexpanded.png");
    m_collapsedimage = Load("images/treebranchcollapsed.png");
    AddNode(0, "", false);
    m_selection = 0;
}

ZRTree::~ZRTree()
{
    // The rows go first, so that the list box no longer holds the windows deleted below.
    RemoveAllRows();
    for (Node& n : m_nodes) {
        delete n.label;
        delete n.icon;
        delete n.rowwindow;
        Release(n.image);
        Release(n.expandedimage);
    }
    m_nodes.clear();
    Release(m_leafimage);
    Release(m_expandedimage);
    Release(m_collapsedimage);
    m_updating = false;
}

// ---- nodes ----

int ZRTree::AddNode(int index, const char* title, bool leaf)
{
    // The node goes directly after the one at index: as the first child of a branch, or as the
    // next sibling of a leaf. So two calls with index 0 on a fresh tree leave the second title at
    // 1 and the first at 2. A negative index means the selection, or the last node if there is
    // none; one past the end means the last node.
    int after;
    int depth = 0;
    if (m_nodes.empty()) {
        after = -1;
    } else {
        if (index < 0)
            index = m_selection >= 0 ? m_selection : int(m_nodes.size()) - 1;
        if (index >= int(m_nodes.size()))
            index = int(m_nodes.size()) - 1;
        after = index;
        depth = m_nodes[size_t(index)].depth + ((m_nodes[size_t(index)].flags & kLeaf) ? 0 : 1);
    }
    Node n;
    n.depth = depth;
    n.flags = (leaf ? kLeaf : (m_newexpanded ? kExpanded : 0)) | kRefresh;
    n.color = m_textcolor;
    n.title = title ? title : "";
    if (leaf) {
        n.image = Ref(m_leafimage);
    } else {
        n.image = Ref(m_collapsedimage);
        n.expandedimage = Ref(m_expandedimage);
    }
    // Made without a parent: the node owns the window, and a rebuild puts it in the list only
    // while the node is visible.
    n.rowwindow = new ZRWnd(nullptr, nullptr);
    n.rowwindow->SetPos(0, 0);
    n.rowwindow->SetSize(kWide, m_fontsize);
    n.label = new ZRLabel(n.title.c_str(), nullptr, n.rowwindow);
    if (n.label->m_text)
        n.label->m_text->SetWordWrap(false);
    n.label->SetAlignment(1);
    n.label->SetFontSize(m_fontsize);
    n.label->SetSize(kWide, m_fontsize);
    if (n.label->m_text)
        n.label->m_text->SetColor(&n.color.r);
    n.icon = new ZRIcon(nullptr, nullptr, n.rowwindow);
    n.icon->SetSize(m_fontsize, m_fontsize);
    ZRAttrValue v{};
    v.i = 33;
    n.icon->SetAttr(71, &v);
    const int at = after + 1;
    // Later nodes move up by one. m_selection is not adjusted here; AddAndKeepSelection does that.
    m_nodes.insert(m_nodes.begin() + at, std::move(n));
    m_rebuild = true;
    return at;
}

int ZRTree::AddAndKeepSelection(int index, const char* title, bool leaf)
{
    const int at = AddNode(index, title, leaf);
    // With node 3 selected, an insertion at 2 moves the selection to 4; one at 4 leaves it alone.
    if (m_selection >= at)
        m_selection++;
    return at;
}

void ZRTree::PaintTitle(int index, const gcolor& color)
{
    if (Valid(index))
        m_nodes[size_t(index)].label->SetBackgroundColor(&color.r);
}

const gcolor& ZRTree::SelectionColor() const
{
    return GetFocus() == static_cast<const CmdTarget*>(this) ? m_selectedcolor : m_unfocusedcolor;
}

// Removes this one node, not its descendants, and repairs the selection. The rows must be gone
// already, as the node's window is deleted here.
void ZRTree::RemoveNode(int a)
{
    Node& n = m_nodes[size_t(a)];
    const int c = n.depth;
    const bool wasleaf = (n.flags & kLeaf) != 0;
    delete n.label;
    delete n.icon;
    delete n.rowwindow;
    Release(n.image);
    Release(n.expandedimage);
    m_nodes.erase(m_nodes.begin() + a);
    m_rebuild = true;
    int s = m_selection;
    if (s <= 0)
        return;
    const int count = int(m_nodes.size());
    // Finds the nearest node at or before `from` that is no deeper than the removed one, or 0.
    auto earlier = [&](int from) {
        for (int i = from; i >= 0; i--)
            if (m_nodes[size_t(i)].depth <= c)
                return i;
        return 0;
    };
    const int old = s;
    if (s >= count) {
        s = wasleaf ? count - 1 : earlier(count - 1);
    } else if (s == a) {
        // Slot a now holds the node that followed. If it has the removed node's depth, it takes
        // over the selection; otherwise the selection goes back to the node before a removed leaf,
        // or to an earlier node no deeper than a removed branch.
        if (m_nodes[size_t(a)].depth != c)
            s = wasleaf ? a - 1 : earlier(a - 1);
    } else if (s > a) {
        s = s - 1;
    }
    if (old < count && old != s)
        PaintTitle(old, m_normalcolor);
    m_selection = s;
    PaintTitle(s, SelectionColor());
    if (!m_rebuild)
        ScrollToNode(s);
}

// Mode 0 removes the descendants of index, 1 the node as well, 2 the nodes marked with kMark and 3
// everything; node 0 survives them all. Returns 0 for an unknown mode, or for an invalid index in
// modes 0 and 1.
int ZRTree::DeleteNodes(int index, int mode)
{
    index = Resolve(index);
    if (mode < 0 || mode > 3)
        return 0;
    if (mode <= 1 && !Valid(index))
        return 0;
    RemoveAllRows();
    switch (mode) {
    case 0:
    case 1: {
        const int depth = m_nodes[size_t(index)].depth;
        // The subtree is the run of deeper nodes that follows: with depths 0, 1, 2, 2, 1 and index
        // 1, end is 4 and nodes 3 and 2 go.
        int end = index + 1;
        while (end < int(m_nodes.size()) && m_nodes[size_t(end)].depth > depth)
            end++;
        // Descendants first (the deepest last ones first), then the node itself in mode 1.
        for (int i = end - 1; i > index; i--)
            RemoveNode(i);
        if (mode == 1 && index > 0)
            RemoveNode(index);
        break;
    }
    case 2:
        // Backwards, so that an erase doesn't shift nodes still to be looked at.
        for (int i = int(m_nodes.size()) - 1; i > 0; i--)
            if (m_nodes[size_t(i)].flags & kMark)
                RemoveNode(i);
        break;
    case 3:
        for (int i = int(m_nodes.size()) - 1; i > 0; i--)
            RemoveNode(i);
        break;
    }
    Rebuild();
    return 1;
}

int ZRTree::GetNodeDepth(int index) const
{
    index = Resolve(index);
    return Valid(index) ? m_nodes[size_t(index)].depth : -1;
}

// Only this node's depth changes; its descendants keep theirs and so may end up under another
// parent.
void ZRTree::SetNodeDepth(int index, int depth)
{
    index = Resolve(index);
    if (!Valid(index))
        return;
    m_nodes[size_t(index)].depth = depth;
    m_nodes[size_t(index)].flags |= kRefresh;
    m_rebuild = true;
}

int ZRTree::IsLeaf(int index) const
{
    index = Resolve(index);
    return Valid(index) ? ((m_nodes[size_t(index)].flags & kLeaf) ? 1 : 0) : -1;
}

int ZRTree::IsExpanded(int index) const
{
    index = Resolve(index);
    if (!Valid(index) || (m_nodes[size_t(index)].flags & kLeaf))
        return -1;
    return (m_nodes[size_t(index)].flags & kExpanded) ? 1 : 0;
}

int ZRTree::GetParent(int index) const
{
    index = Resolve(index);
    if (!Valid(index) || index <= 0)
        return -1;
    const int depth = m_nodes[size_t(index)].depth;
    // The nearest earlier node that is less deep is the parent: with depths 0, 1, 2, 2 node 3
    // belongs to node 1.
    for (int i = index - 1; i >= 0; i--)
        if (m_nodes[size_t(i)].depth < depth)
            return i;
    return -1;
}

// The pointer goes into the node's own string, so it may dangle once the title changes or nodes
// are added or removed.
const char* ZRTree::GetNodeTitle(int index) const
{
    index = Resolve(index);
    return Valid(index) ? m_nodes[size_t(index)].title.c_str() : nullptr;
}

void ZRTree::SetNodeTitle(int index, const char* title)
{
    index = Resolve(index);
    if (!Valid(index))
        return;
    m_nodes[size_t(index)].title = title ? title : "";
    m_nodes[size_t(index)].flags |= kRefresh;
    m_rebuild = true;
}

void ZRTree::SetNodeColor(int index, const float* color)
{
    index = Resolve(index);
    if (!Valid(index))
        return;
    Node& n = m_nodes[size_t(index)];
    n.color = gcolor(color[0], color[1], color[2], color[3]);
    if (n.label->m_text)
        n.label->m_text->SetColor(color);
}

gcolor ZRTree::GetNodeColor(int index) const
{
    index = Resolve(index);
    return Valid(index) ? m_nodes[size_t(index)].color : gcolor(-1, -1, -1, 1);
}

void ZRTree::SetNodeImage(int index, const char* name)
{
    index = Resolve(index);
    if (!Valid(index))
        return;
    Node& n = m_nodes[size_t(index)];
    ZRTexture* old = n.image;
    // Loaded before the old one is released, so a texture that is set again keeps a reference
    // throughout. A null or empty name leaves the node without this image.
    n.image = Load(name);
    Release(old);
    n.flags |= kRefresh;
    m_rebuild = true;
}

void ZRTree::SetNodeImageExpanded(int index, const char* name)
{
    index = Resolve(index);
    if (!Valid(index))
        return;
    Node& n = m_nodes[size_t(index)];
    ZRTexture* old = n.expandedimage;
    n.expandedimage = Load(name);
    Release(old);
    n.flags |= kRefresh;
    m_rebuild = true;
}

void ZRTree::SetNodeUserData(int index, void* data)
{
    index = Resolve(index);
    if (Valid(index))
        m_nodes[size_t(index)].userdata = data;
}

void* ZRTree::GetNodeUserData(int index) const
{
    index = Resolve(index);
    return Valid(index) ? m_nodes[size_t(index)].userdata : nullptr;
}

// Applies to leaves added from now on; existing nodes keep the image they hold.
void ZRTree::SetLeafImage(const char* name)
{
    ZRTexture* old = m_leafimage;
    m_leafimage = Load(name);
    Release(old);
}

void ZRTree::SetCollapsedImage(const char* name)
{
    ZRTexture* old = m_collapsedimage;
    m_collapsedimage = Load(name);
    Release(old);
}

void ZRTree::SetExpandedImage(const char* name)
{
    ZRTexture* old = m_expandedimage;
    m_expandedimage = Load(name);
    Release(old);
}

// The font size is also the row height, the icon's side and the indent per level, so every node
// has to be placed again.
void ZRTree::SetFontSize(float size)
{
    m_fontsize = size;
    for (Node& n : m_nodes) {
        n.label->SetFontSize(size);
        n.label->SetSize(kWide, size);
        n.icon->SetSize(size, size);
        n.rowwindow->SetSize(kWide, size);
        n.flags |= kRefresh;
    }
    m_rebuild = true;
}

// ---- rows ----

void ZRTree::UpdateNodeRow(Node& n)
{
    const bool expanded = (n.flags & kExpanded) && !(n.flags & kLeaf);
    ZRTexture* shown = expanded ? n.expandedimage : n.image;
    n.icon->SetTexture(shown);
    // An image of either kind reserves the icon's column. With font size 16, a node of depth 2 has
    // its icon 32 from the row's left and its title at 48, or at 32 without images.
    const bool hasimage = n.image || n.expandedimage;
    n.icon->SetVisible(hasimage ? 1 : 0);
    const float offset = hasimage ? m_fontsize : 0;
    n.label->SetText(n.title.c_str());
    const float rx = n.rowwindow->m_x, ry = n.rowwindow->m_y;
    n.icon->SetPos(rx + float(n.depth) * m_fontsize, ry);
    n.label->SetPos(rx + float(n.depth) * m_fontsize + offset, ry);
    n.flags &= ~kRefresh;
}

int ZRTree::AddVisibleRows(int from)
{
    // Walks the nodes from `from` at its depth; answers the first node not deeper than it.
    const int startdepth = Valid(from) ? m_nodes[size_t(from)].depth : 0;
    int i = from;
    while (i < int(m_nodes.size())) {
        Node& n = m_nodes[size_t(i)];
        if (i != from && n.depth <= startdepth)
            return i;
        if (n.flags & kRefresh)
            UpdateNodeRow(n);
        n.row = AddRow(n.rowwindow);
        if (ZRListBox::Row* r = GetRow(n.row))
            r->data = i;
        i++;
        if (!(n.flags & kLeaf)) {
            if (n.flags & kExpanded) {
                // Each call adds one child with its visible subtree and answers where the next
                // begins. With depths 0, 1, 2, 1 and node 1 collapsed, nodes 0, 1 and 3 get rows
                // 0, 1 and 2, and node 2 gets -1.
                while (i < int(m_nodes.size()) && m_nodes[size_t(i)].depth > n.depth)
                    i = AddVisibleRows(i);
            } else {
                while (i < int(m_nodes.size()) && m_nodes[size_t(i)].depth > n.depth) {
                    Node& hidden = m_nodes[size_t(i)];
                    hidden.row = -1;
                    if (hidden.rowwindow->m_parent)
                        hidden.rowwindow->m_parent->RemoveChild(hidden.rowwindow);
                    i++;
                }
            }
        }
    }
    return i;
}

void ZRTree::Rebuild()
{
    m_rebuild = false;
    // Saved across the removal of the rows and put back only after UpdateLayout has laid out the
    // new ones.
    const float y = m_scrolly;
    RemoveAllRows();
    // Rows from an earlier build lose their place in the content first.
    for (Node& n : m_nodes)
        if (n.rowwindow->m_parent)
            n.rowwindow->m_parent->RemoveChild(n.rowwindow);
    int i = 0;
    while (i < int(m_nodes.size()))
        i = AddVisibleRows(i);
    UpdateLayout();
    SetScrollY(y);
    // The rows may have moved under the pointer, so the hover mark is taken back; the next mouse
    // move can set it again.
    if (g_vrMode && Valid(m_hovernode)) {
        PaintTitle(m_hovernode, m_hovernode == m_selection ? SelectionColor() : m_normalcolor);
        m_hovernode = -1;
    }
}

void ZRTree::Draw(ZRGL* gl)
{
    // Many edits between two frames cost one rebuild.
    if (m_rebuild)
        Rebuild();
    ZRListBox::Draw(gl);
}

// ---- selection ----

void ZRTree::ScrollToNode(int index)
{
    if (Valid(index) && m_nodes[size_t(index)].row >= 0)
        ScrollToCell(m_nodes[size_t(index)].row, 0);
}

void ZRTree::SetTopNode(int index)
{
    index = Resolve(index);
    if (!Valid(index))
        return;
    if (m_rebuild)
        Rebuild();
    ScrollToNode(index);
}

// A negative index clears the selection; one past the end changes nothing. The owner hears 161
// with the previous index while m_selection still holds it, then 162 with the new one, which is
// left out when nothing is selected.
void ZRTree::SetSelection(int index, bool notify)
{
    if (index >= int(m_nodes.size()))
        return;
    const int previous = m_selection;
    PaintTitle(previous, m_normalcolor);
    if (notify && m_owner)
        m_owner->OnCommand(m_id, 161, previous, 0, 0);
    m_selection = index;
    if (Valid(index)) {
        PaintTitle(index, SelectionColor());
        // With a rebuild pending the row numbers are out of date, so there is no scrolling.
        if (!m_rebuild)
            ScrollToNode(index);
        if (notify && m_owner)
            m_owner->OnCommand(m_id, 162, index, 0, 0);
    }
}

void ZRTree::SelectWithNotice(int index) { SetSelection(index, true); }

// A negative state toggles. A leaf, or a branch already in the wanted state, returns before any
// notice. Branches below keep their own state for when this one opens again.
void ZRTree::SetExpanded(int index, int state)
{
    const int given = index;
    index = Resolve(index);
    if (!Valid(index) || (m_nodes[size_t(index)].flags & kLeaf))
        return;
    Node& n = m_nodes[size_t(index)];
    const bool now = (n.flags & kExpanded) != 0;
    const bool want = state < 0 ? !now : state != 0;
    if (want == now)
        return;
    n.flags = want ? (n.flags | kExpanded) : (n.flags & ~kExpanded);
    n.icon->SetTexture(want ? n.expandedimage : n.image);
    m_rebuild = true;
    if (m_owner)
        m_owner->OnCommand(m_id, want ? 166 : 167, given, 0, 0);
}

CmdTarget* ZRTree::SetFocus()
{
    // Painted before the focus moves, so the color is named here instead of asked from
    // SelectionColor.
    PaintTitle(m_selection, m_selectedcolor);
    return CmdTarget::SetFocus();
}

void ZRTree::OnLoseFocus()
{
    m_updating = false;
    PaintTitle(m_selection, m_unfocusedcolor);
}

// ---- input ----

int ZRTree::NodeOfRow(int row) const
{
    const ZRListBox::Row* r = const_cast<ZRTree*>(this)->GetRow(row);
    return r ? int(r->data) : -1;
}

// Without m_passkeys, a key the tree can't use counts as handled and goes no further.
bool ZRTree::PassOn(int key, int down, unsigned modifiers)
{
    if (m_passkeys)
        return ZRListBox::OnKey(key, down, modifiers) != 0;
    return true;
}

int ZRTree::OnKey(int key, int down, unsigned modifiers)
{
    if (!down)
        return ZRListBox::OnKey(key, down, modifiers);
    // The steps from row to row below need current row numbers.
    if (m_rebuild)
        Rebuild();
    const int s = m_selection;
    const bool valid = Valid(s);
    switch (key) {
    case 8:
        if (valid)
            SelectWithNotice(s == 0 ? 0 : GetParent(s));
        return 1;
    case 13: case 3869: case 7958: case 7959: case 8032:
        // The first press opens a closed branch; the next steps to its first child, which is the
        // following node if that is deeper.
        if (valid && !(m_nodes[size_t(s)].flags & kLeaf) && !(m_nodes[size_t(s)].flags & kExpanded)) {
            SetExpanded(s, 1);
            return 1;
        }
        if (valid && s + 1 < int(m_nodes.size()) && m_nodes[size_t(s + 1)].depth > m_nodes[size_t(s)].depth) {
            SelectWithNotice(s + 1);
            return 1;
        }
        return PassOn(key, down, modifiers) ? 1 : 0;
    case 3868: case 7957: case 8033:
        // The reverse: closes an open branch first, and only then goes to the parent.
        if (valid && !(m_nodes[size_t(s)].flags & kLeaf) && (m_nodes[size_t(s)].flags & kExpanded)) {
            SetExpanded(s, 0);
            return 1;
        }
        if (valid && s > 0) {
            SelectWithNotice(GetParent(s));
            return 1;
        }
        return PassOn(key, down, modifiers) ? 1 : 0;
    case 3870: case 7955: {
        if (!valid || s == 0)
            return PassOn(key, down, modifiers) ? 1 : 0;
        const int row = m_nodes[size_t(s)].row;
        SelectWithNotice(row <= 0 ? 0 : NodeOfRow(row - 1));
        return 1;
    }
    case 3871: case 7956: {
        if (!valid)
            return PassOn(key, down, modifiers) ? 1 : 0;
        const int row = m_nodes[size_t(s)].row;
        // A node hidden in a closed branch has row -1; the step then goes to row 1, the one under
        // node 0.
        const int below = row < 0 ? 1 : row + 1;
        const int node = NodeOfRow(below);
        if (below >= GetRowCount() || node <= 0)
            return PassOn(key, down, modifiers) ? 1 : 0;
        SelectWithNotice(node);
        return 1;
    }
    case 3841:
        SelectWithNotice(0);
        return 1;
    case 3844:
        SelectWithNotice(int(m_nodes.size()) - 1);
        return 1;
    case 3958:
        if (valid && m_owner)
            m_owner->OnCommand(m_id, 164, s, 0, 0);
        return 1;
    default:
        return ZRListBox::OnKey(key, down, modifiers);
    }
}

int ZRTree::OnMouseButton(unsigned flags, unsigned modifiers, float x, float y)
{
    // An event with bit 8 during capture ends the pending press and its countdown before anything
    // else is done with it.
    if ((flags & 8) && GetCapture() == this) {
        ReleaseCapture();
        m_updating = false;
        m_longpress = 0;
        if (m_dragbits & 2)
            return 1;
    }
    SetFocus();
    if (flags & 0xC0)
        return ZRListBox::OnMouseButton(flags, modifiers, x, y);
    if (m_rebuild)
        Rebuild();
    const int row = RowFromPoint(x, y);
    if (row == -2 || row == -3)
        return ZRListBox::OnMouseButton(flags, modifiers, x, y);
    const int node = NodeOfRow(row);
    if (row >= 0 && Valid(node)) {
        Node& n = m_nodes[size_t(node)];
        // With 0x800000, the icon of a branch toggles it; the title, or the icon of a leaf, sends
        // 164.
        if ((flags & 8) && (flags & 1) && (flags & 0x800000)) {
            const bool onicon = n.icon->IsShown() && n.icon->HitTest(x, y);
            const bool ontitle = n.label->HitTest(x, y) && x >= n.label->m_x;
            if (onicon && !(n.flags & kLeaf))
                SetExpanded(node, -1);
            else if (ontitle || onicon) {
                if (m_owner)
                    m_owner->OnCommand(m_id, 164, node, 0, 0);
            }
        } else if ((flags & 8) && (flags & 1)) {
            // The press point is kept because OnMouseMove measures the drag from it and Animate
            // looks up the node there.
            m_press[0] = x;
            m_press[1] = y;
            m_dragbits = 0;
            SetCapture();
            if (m_flags & kLongPressFlag) {
                m_longpress = 1;
                m_updating = true;
            }
            if (m_selection != node)
                SelectWithNotice(node);
        } else if ((flags & 0x20) && !(flags & 1)) {
            if (m_owner)
                m_owner->OnCommand(m_id, 163, node, 0, 0);
        }
        return 1;
    }
    // In the viewport but on no row, the selection is cleared. Unlike in SetSelection, 161 goes
    // out after m_selection has become -1, and it carries the pointer's position.
    if (row == -1 && m_viewport.HitTest(x, y) && Valid(m_selection)) {
        const int old = m_selection;
        PaintTitle(old, m_normalcolor);
        m_selection = -1;
        if (m_owner)
            m_owner->OnCommand(m_id, 161, old, x, y);
    }
    return ZRListBox::OnMouseButton(flags, modifiers, x, y);
}

int ZRTree::OnMouseMove(unsigned flags, float x, float y)
{
    if (GetCapture() == this && !(m_dragbits & 1)) {
        // Each axis counts by itself: from x 100, 105 is still a click and 106 starts a drag.
        if (std::fabs(x - m_press[0]) > 5 || std::fabs(y - m_press[1]) > 5) {
            m_dragbits |= 1;
            ReleaseCapture();
            m_updating = false;
            m_longpress = 0;
            // The node under the press point is dragged, not the one the pointer has reached.
            const int node = NodeOfRow(RowFromPoint(m_press[0], m_press[1]));
            if (Valid(node)) {
                if (m_selection != node)
                    SelectWithNotice(node);
                if (m_owner)
                    m_owner->OnCommand(m_id, 168, node, 0, 0);
            }
        }
        return 1;
    }
    if (g_vrMode && GetCapture() != this) {
        const int node = NodeOfRow(RowFromPoint(x, y));
        if (node != m_hovernode) {
            if (Valid(m_hovernode))
                PaintTitle(m_hovernode, m_hovernode == m_selection ? SelectionColor() : m_normalcolor);
            m_hovernode = Valid(node) ? node : -1;
            if (Valid(m_hovernode))
                PaintTitle(m_hovernode, SelectionColor());
        }
    }
    return ZRListBox::OnMouseMove(flags, x, y);
}

void ZRTree::OnMouseLeave()
{
    ZRListBox::OnMouseLeave();
    if (g_vrMode && Valid(m_hovernode)) {
        PaintTitle(m_hovernode, m_hovernode == m_selection ? SelectionColor() : m_normalcolor);
        m_hovernode = -1;
    }
}

void ZRTree::Animate(float dt)
{
    if (m_longpress > 0)
        m_longpress -= dt;
    // A press held until the countdown ends starts the drag without movement. Clearing m_updating
    // keeps this from running again for the same press, and the drag bit of value 1 keeps
    // OnMouseMove from starting a second drag.
    if (!(m_dragbits & 2) && m_longpress <= 0 && m_updating) {
        m_dragbits |= 3;
        ReleaseCapture();
        m_updating = false;
        if (m_owner) {
            const int node = NodeOfRow(RowFromPoint(m_press[0], m_press[1]));
            if (Valid(node)) {
                if (m_selection != node)
                    SelectWithNotice(node);
                m_owner->OnCommand(m_id, 168, node, 0, 0);
            }
        }
    }
}
