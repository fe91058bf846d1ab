// ZRiupTabs: the widget of a "tabs" element: a window over the element's canvas that holds
// the tab bar and lays it out along the side the element names; a tab picked by the user
// switches the element's page and calls its TABCHANGE_CB.
#pragma once

#include "zr/zriface/zrwnd.h"

class ZRTabControl;
struct IupkrTabsData;

class ZRiupTabs : public ZRWnd {
public:
    ZRiupTabs(CmdTarget* owner, ZRWnd* parent);
    ~ZRiupTabs() override;

    void SetPos(float x, float y) override;
    void SetSize(float width, float height) override;
    int OnCommand(uint64_t id, int code, intptr_t value, float x, float y) override;

    // Places the tab bar on its side of the widget's rectangle.
    void Layout();

    ZRTabControl* m_tabs;
    float m_barthickness = 32.0f;
    float m_tabcolor[4];
    float m_lastwidth = 0;
    float m_barsize = 32.0f;
    int m_position = 1;
    IupkrTabsData* m_data = nullptr;
};
