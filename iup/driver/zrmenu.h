// ZRMenu: the toolkit's menus. A dialog's menu bar (entries side by side, wrapping into more
// rows) or a pop-up menu or submenu (entries one under the other, with check marks and ">"
// markers). A chosen item travels up through the owners with 1337; the top menu without an
// owner closes itself and runs the item's ACTION.
#pragma once

#include <cstdint>
#include <list>

#include "zr/zriface/zricon.h"

struct Ihandle;
class ZRButton;

// Entry flags of AddItem and AddBarItem.
enum : uint32_t {
    ZRMENU_INACTIVE_SUBMENU = 16,
    ZRMENU_SUBMENU = 256,
    ZRMENU_SEPARATOR = 0x200,
    ZRMENU_ITEM = 1024,
};

// The notification of a chosen item (value: the item's element) and the request to lay out again.
enum { ZRMENU_CHOSEN = 1337, ZRMENU_RELAYOUT = 1338 };

class ZRMenu : public ZRIcon {
public:
    struct Entry {
        ZRLabel* label = nullptr;
        ZRMenu* submenu = nullptr;
        Ihandle* element = nullptr;
        int id = 0;
        uint32_t flags = 0;
        int checked = 0;
        ZRButton* check = nullptr;
        ZRLabel* marker = nullptr;
    };

    ZRMenu(CmdTarget* owner, ZRWnd* parent);
    ~ZRMenu() override;

    void SetPos(float x, float y) override;
    void SetSize(float w, float h) override;
    int OnCommand(uint64_t id, int code, intptr_t value, float x, float y) override;
    int OnMouseMove(unsigned flags, float x, float y) override;
    int OnMouseButton(unsigned button, unsigned modifiers, float x, float y) override;
    // Hidden (when it and its ancestors were shown) and off the overlay list; its open submenu
    // closed too; no highlight; the mouse capture given up when it holds it.
    virtual void Close();

    void AddItem(Ihandle* element, uint32_t flags, int id, const char* text, ZRMenu* submenu);
    void AddBarItem(Ihandle* element, uint32_t flags, int id, const char* text, ZRMenu* submenu);
    void LayoutItems(int horizontal);
    Entry* FindEntry(int id);
    void SetItemActive(int id, int active);
    void SetItemCheck(int id, int value);
    int GetItemCheck(int id);
    void SetItemText(int id, const char* text);
    // Shown, on the overlay list, with the keyboard focus (and the mouse capture when asked).
    void Open(int capture);
    int OpenSubmenu(Entry* entry);

    float m_itemheight = 16;
    std::list<Entry> m_entries;
    int m_horizontal = 0;
    float m_widest = 0;
    Entry* m_open = nullptr;
    ZRLabel* m_highlighted = nullptr;

private:
    void LayoutVertical(float w);
    void LayoutHorizontal(float w);
    ZRLabel* LabelAt(float x, float y);
    Entry* EntryOf(ZRLabel* label);
    void CloseSubmenu();
    // Gives the mouse capture up when this menu holds it.
    void LetCaptureGo();
    void Unhighlight();
    void MakeCheck(Entry& e);
    // The top of a choice: closes this menu and calls the element's ACTION.
    void RunAction(Ihandle* element);
};

ZRMenu* iupkrCreateMenuWidget(CmdTarget* owner, ZRWnd* parent);
// The widgets of a menu element: a vertical menu without owner or parent with one entry per
// item, submenu (its menu built too) and separator; numbers from the one menu counter.
ZRMenu* iupkrCreateMenuWidgets(Ihandle* self);
