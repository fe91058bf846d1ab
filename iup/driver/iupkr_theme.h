// The driver's default look: one record of colours, images and the full UV rectangle, read by
// the dialog, edit, canvas, tree, menu, matrix, list and tabs widgets. It is set once, before
// any widget exists, and never changed afterwards.
#pragma once

struct IupkrTheme {
    // The four button images (button attributes 13 to 16); empty names mean none.
    const char* buttonImages[4];
    // Colour texts, parsed as every colour attribute is (sRGB, then to linear light).
    const char* frameColor;         // frames and border lines
    const char* titleColor;         // the dialog's title piece
    const char* dialogColor;        // the dialog's background piece
    const char* menuColor;          // menu backgrounds
    const char* editColor;          // edit frames without the focus
    const char* editFocusColor;     // edit frames with the focus
    const char* selColor;           // the default of "SELCOLOR"
    const char* unfocusedSelColor;  // the default of "UNFOCUSEDSELCOLOR"
    // Plain colours (red, green, blue, alpha in 0..1, sRGB).
    float textColor[4];
    float titleTextColor[4];
    float highlightColor[4];  // the menu entry under the pointer
    float disabledColor[4];   // inactive menu entries
    // The whole texture: left, top, right, bottom.
    float fullUV[4];
};

extern const IupkrTheme iupkrTheme;
