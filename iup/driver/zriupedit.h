// The toolkit's text entries ("text" and "multiline" elements): an engine edit whose keys,
// characters and clicks the toolkit turns into the element's ACTION callback and the scripts'
// click hooks. The list of controls lives in zriuplist.h.
#pragma once

#include <cstdint>

#include "iup/driver/zriuplist.h"
#include "zr/zriface/zredit.h"

class ZRiupEdit : public ZREdit {
public:
    ZRiupEdit(const char* caption, CmdTarget* owner, ZRWnd* parent);
    ~ZRiupEdit() override;

    int GetAttr(int id, ZRAttrValue* value) override;
    void OnChar(unsigned char ch, unsigned modifiers) override;
    int OnKey(int key, int down, unsigned modifiers) override;
    int OnMouseButton(unsigned flags, unsigned modifiers, float x, float y) override;

    // A protected entry keeps its text from the player's edits.
    bool m_protected = false;

    // The widget's own password switch. Only the constructor writes it (0), so the three
    // places that test it never take effect; the masked display is the base edit's.
    uint8_t m_iuppassword = 0;
};

// The construction entry the mapping uses for texts and multilines.
ZRiupEdit* iupkrCreateEditWidget(const char* caption, CmdTarget* owner, ZRWnd* parent);
