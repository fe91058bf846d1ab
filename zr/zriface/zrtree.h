// ZRTree: a hierarchy of nodes shown as the rows of a one-column list box. Each node is a
// row window holding an icon and a title label, indented by its depth; branches expand and
// collapse, a node can be selected, activated, right-clicked and dragged. The owner hears
// 161 (lost the selection), 162 (selected), 163 (right-button release), 164 (activated),
// 166/167 (expanded/collapsed) and 168 (a drag began), each with the node index.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zr/math/gcolor.h"
#include "zr/zriface/zrlistbox.h"

class ZRIcon;
class ZRLabel;
struct ZRTexture;

class ZRTree : public ZRListBox {
public:
    enum : int32_t { kLeaf = 1, kMark = 2, kExpanded = 4, kRefresh = 8 };
    // The window flag that makes a one-second press start a drag.
    static constexpr uint32_t kLongPressFlag = 0x20000000u;
    struct Node {
        int32_t depth = 0;
        int32_t flags = 0;
        int32_t row = -1;
        gcolor color{1, 1, 1, 1};
        void* userdata = nullptr;
        ZRTexture* image = nullptr;
        ZRTexture* expandedimage = nullptr;
        ZRLabel* label = nullptr;
        ZRIcon* icon = nullptr;
        ZRWnd* rowwindow = nullptr;
        std::string title;
    };

    ZRTree(CmdTarget* owner, ZRWnd* parent);
    ~ZRTree() override;

    void Animate(float dt) override;
    void Draw(ZRGL* gl) override;
    int OnKey(int key, int down, unsigned modifiers) override;
    int OnMouseMove(unsigned flags, float x, float y) override;
    int OnMouseButton(unsigned flags, unsigned modifiers, float x, float y) override;
    void OnMouseLeave() override;
    void OnLoseFocus() override;
    CmdTarget* SetFocus() override;

    int AddNode(int index, const char* title, bool leaf);
    int AddLeaf(int index, const char* title) { return AddAndKeepSelection(index, title, true); }
    int AddBranch(int index, const char* title) { return AddAndKeepSelection(index, title, false); }
    int DeleteNodes(int index, int mode);
    int GetNodeCount() const { return int(m_nodes.size()); }
    int GetNodeDepth(int index) const;
    void SetNodeDepth(int index, int depth);
    int IsLeaf(int index) const;
    int IsExpanded(int index) const;
    int GetParent(int index) const;
    const char* GetNodeTitle(int index) const;
    void SetNodeTitle(int index, const char* title);
    void SetNodeColor(int index, const float* color);
    gcolor GetNodeColor(int index) const;
    void SetNodeImage(int index, const char* name);
    void SetNodeImageExpanded(int index, const char* name);
    void SetNodeUserData(int index, void* data);
    void* GetNodeUserData(int index) const;
    void SetLeafImage(const char* name);
    void SetCollapsedImage(const char* name);
    void SetExpandedImage(const char* name);
    // The default branch images under the names the toolkit's tree uses.
    void SetBranchCollapsedImage(const char* name) { SetCollapsedImage(name); }
    void SetBranchExpandedImage(const char* name) { SetExpandedImage(name); }
    void SetFontSize(float size);

    int GetSelection() const { return m_selection; }
    void SetSelection(int index, bool notify);
    void SetExpanded(int index, int state);
    void ScrollToNode(int index);
    // Scrolls the node's row into view (a negative id: the selected node).
    void SetTopNode(int index);
    void Rebuild();
    bool WantsUpdates() const { return m_updating; }

    std::vector<Node> m_nodes;
    float m_fontsize = 16;
    int32_t m_hovernode = -1;
    int32_t m_selection = -1;
    bool m_rebuild = true;
    gcolor m_selectedcolor;
    gcolor m_unfocusedcolor;
    gcolor m_normalcolor{0, 0, 0, 0};
    gcolor m_textcolor{1, 1, 1, 1};
    bool m_newexpanded = true;
    bool m_passkeys = true;
    ZRTexture* m_leafimage = nullptr;
    ZRTexture* m_expandedimage = nullptr;
    ZRTexture* m_collapsedimage = nullptr;
    uint8_t m_dragbits = 0;  // 1 a drag began for this press, 2 the long press fired
    float m_longpress = 0;

private:
    int Resolve(int index) const { return index < 0 ? m_selection : index; }
    bool Valid(int index) const { return index >= 0 && index < int(m_nodes.size()); }
    int AddAndKeepSelection(int index, const char* title, bool leaf);
    void UpdateNodeRow(Node& n);
    int AddVisibleRows(int from);
    void RemoveNode(int a);
    void PaintTitle(int index, const gcolor& color);
    const gcolor& SelectionColor() const;
    int NodeOfRow(int row) const;
    void SelectWithNotice(int index);
    bool PassOn(int key, int down, unsigned modifiers);
    bool m_updating = false;
};
