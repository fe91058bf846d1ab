// ZRiupTree: the widget of a "tree" element: a window that holds the engine's tree list and
// turns its notifications into the element's callbacks. The keyboard focus goes to the list.
#pragma once

#include "zr/zriface/zrwnd.h"

struct Ihandle;
class ZRTree;
struct IupkrTreeData;

class ZRiupTree : public ZRWnd {
public:
    ZRiupTree(CmdTarget* owner, ZRWnd* parent);
    ~ZRiupTree() override;

    void SetFlags(uint32_t flags) override;
    void SetPos(float x, float y) override;
    void SetSize(float width, float height) override;
    void SetAttr(int id, ZRAttrValue* value) override;
    int GetAttr(int id, ZRAttrValue* value) override;
    int OnCommand(uint64_t id, int code, intptr_t value, float x, float y) override;
    CmdTarget* SetFocus() override;

    IupkrTreeData* m_record = nullptr;
    ZRTree* m_tree;
};

struct IupkrTreeData {
    Ihandle* self = nullptr;
    ZRiupTree* widget = nullptr;
    bool registered = false;  // the inner tree is in the window registry
};
