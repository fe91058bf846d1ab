// The tree control "tree": a canvas element whose widget holds the engine's tree list; node
// attributes are a prefix followed by the node id in display order (0 the first node).
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "iup/core/iupdrv.h"
#include "iup/controls/iupkr_controls.h"
#include "iup/driver/iupkr_driver.h"
#include "iup/driver/iupkr_tables.h"
#include "iup/driver/iupkr_theme.h"
#include "iup/controls/zriuptree.h"
#include "zr/supervisor/core/srgb.h"
#include "zr/zriface/zrtree.h"

namespace {

constexpr const char* kData = "TREE_DATA";
IupkrTreeUserDataRelease s_release = nullptr;

IupkrTreeData* Data(Ihandle* self)
{
    return self ? static_cast<IupkrTreeData*>(static_cast<void*>(iupGetEnvLocal(self, kData))) : nullptr;
}

ZRTree* Tree(Ihandle* self)
{
    IupkrTreeData* d = Data(self);
    return d && d->widget ? d->widget->m_tree : nullptr;
}

// Tells the binding of every value whose node is gone (compared with the nodes before).
template <class Change>
void ReleasingGone(Ihandle* self, ZRTree* tree, Change change)
{
    if (!s_release) {
        change();
        return;
    }
    std::vector<void*> before;
    for (const ZRTree::Node& n : tree->m_nodes)
        if (n.userdata)
            before.push_back(n.userdata);
    change();
    for (void* u : before) {
        bool kept = false;
        for (const ZRTree::Node& n : tree->m_nodes)
            if (n.userdata == u) {
                kept = true;
                break;
            }
        if (!kept)
            s_release(self, u);
    }
}

int treeSetNaturalSize(Ihandle* self)
{
    int w = 0, h = 0;
    iupGetUserSize(self, &w, &h);
    iupSetNaturalWidth(self, w ? w : 200);
    iupSetNaturalHeight(self, h ? h : 100);
    return 3;
}

void treeSetPosition(Ihandle* self, int x, int y)
{
    IupkrTreeData* d = Data(self);
    if (auto* canvas = static_cast<ZRWnd*>(self->handle)) {
        int ox = 0, oy = 0;
        iupkrGetParentOrigin(canvas->m_parent, &ox, &oy);
        const float px = float(x + ox), py = float(y + oy);
        const float w = float(iupGetCurrentWidth(self)), h = float(iupGetCurrentHeight(self));
        canvas->SetPos(px, py);
        canvas->SetSize(w, h);
        if (d && d->widget) {
            d->widget->SetPos(px, py);
            d->widget->SetSize(w, h);
        }
    }
    iupSetPosX(self, x);
    iupSetPosY(self, y);
}

Ihandle* treeCreate(Iclass*, void**)
{
    Ihandle* self = IupCanvas("");
    auto* d = new IupkrTreeData;
    d->self = self;
    d->widget = new ZRiupTree(nullptr, nullptr);
    d->widget->m_record = d;
    iupSetEnv(self, kData, reinterpret_cast<const char*>(d));
    return self;
}

void treeDestroy(Ihandle* self)
{
    IupkrTreeData* d = Data(self);
    if (d && d->widget) {
        ZRiupTree* w = d->widget;
        if (d->registered)
            iupkrUnregisterWindow(w->m_tree);
        if (s_release)
            for (const ZRTree::Node& n : w->m_tree->m_nodes)
                if (n.userdata)
                    s_release(self, n.userdata);
        w->m_record = nullptr;
        iupkrDeleteControlWidget(w);
        delete d;
        iupSetEnv(self, kData, nullptr);
    }
}

int treeMap(Ihandle* self, Ihandle* parent)
{
    IupkrTreeData* d = Data(self);
    if (!d || !d->widget)
        return iupCpiDefaultMap(self, parent);
    ZRiupTree* w = d->widget;
    ZRTree* tree = w->m_tree;
    const char* border = iupGetEnv(self, "BORDERCOLOR");
    const IupkrColor bc = iupkrStringToColor(border ? border : iupkrTheme.frameColor);
    const float bcf[4] = {bc.r, bc.g, bc.b, bc.a};
    tree->SetBorderColor(bcf);
    if (iupCheck(self, "BORDER") != 1)
        w->SetFlags(w->m_flags & ~0x20u);
    if (const char* image = iupGetEnv(self, "IMAGE")) {
        ZRAttrValue v{};
        v.p = image;
        w->SetAttr(13, &v);
    }
    const char* mx = iupGetEnv(self, "MARGINX");
    const char* my = iupGetEnv(self, "MARGINY");
    if (mx || my) {
        tree->m_insetx = mx ? float(std::atof(mx)) : 0;
        tree->m_insety = my ? float(std::atof(my)) : 0;
        tree->Layout(tree->m_x, tree->m_y, tree->m_width, tree->m_height);
    }
    if (iupkrGetBoolAttribute(self, "ACTIVE") == 0)
        w->SetDisabled(1);
    if (const char* fg = iupGetEnv(self, "FGCOLOR"))
        iupkrSetWindowFgColor(w, fg);
    if (const char* bg = iupGetEnv(self, "BGCOLOR"))
        iupkrSetWindowBgColor(w, bg);
    if (iupGetEnv(self, "BEGINDRAG_CB"))
        w->SetFlags(w->m_flags | 0x20000000u);
    iupSetEnv(self, "BORDER", "NO");
    iupCpiDefaultMap(self, parent);
    int cw = 0, ch = 0;
    iupkrGetCharSize(self, &cw, &ch);
    tree->SetFontSize(float(ch));
    auto* canvas = static_cast<ZRWnd*>(self->handle);
    if (canvas) {
        canvas->AddChild(w);
        w->m_owner = canvas;
        if (!d->registered) {
            iupkrRegisterWindow(self, tree);
            d->registered = true;
        }
    }
    return 0;
}

// The id after a prefix: the decimal number, or -1 (the selected node) for the bare name.
bool Prefix(const char* name, const char* prefix, int* id)
{
    const size_t n = std::strlen(prefix);
    if (std::strncmp(name, prefix, n) != 0)
        return false;
    *id = name[n] ? std::atoi(name + n) : -1;
    return true;
}

bool IsFalse(const char* v) { return iupkrStringToBool(v) == 0; }

void treeSetAttr(Ihandle* self, const char* name, const char* value)
{
    if (!name)
        return;
    IupkrTreeData* d = Data(self);
    if (!self || !d || !d->widget) {
        iupCpiDefaultSetAttr(self, name, value);
        return;
    }
    ZRiupTree* w = d->widget;
    ZRTree* tree = w->m_tree;
    int id = -1;
    // The node attributes act on the node store; left in the element's table they would
    // answer later reads of nodes that have changed or gone.
    struct Forget {
        Ihandle* self;
        const char* name;
        bool on = false;
        ~Forget()
        {
            if (on)
                iupSetEnv(self, name, nullptr);
        }
    } forget{self, name};
    static const char* const kNodeAttributes[] = {"ADDLEAF", "ADDBRANCH", "DEPTH", "NAME", "DELNODE", "STATE", "COLOR"};
    for (const char* n : kNodeAttributes)
        if (std::strncmp(name, n, std::strlen(n)) == 0)
            forget.on = true;
    if (Prefix(name, "VISIBLE", &id)) {
        iupCpiDefaultSetAttr(self, name, value);
        w->SetVisible(IsFalse(value) ? 0 : 1);
    } else if (Prefix(name, "ACTIVE", &id)) {
        iupCpiDefaultSetAttr(self, name, value);
        w->SetDisabled(IsFalse(value) ? 1 : 0);
    } else if (Prefix(name, "ADDLEAF", &id)) {
        tree->AddLeaf(id, value);
    } else if (Prefix(name, "ADDBRANCH", &id)) {
        tree->AddBranch(id, value);
    } else if (Prefix(name, "DEPTH", &id)) {
        if (value)
            tree->SetNodeDepth(id, std::atoi(value));
    } else if (Prefix(name, "NAME", &id)) {
        tree->SetNodeTitle(id, value);
    } else if (std::strcmp(name, "VALUE") == 0) {
        if (!value)
            return;
        const char* f = iupGetEnv(self, "SELECTION_CB");
        auto cb = iupkrCallbackAs<int (*)(Ihandle*, int, int)>(f ? IupGetFunction(f) : nullptr);
        if (cb)
            cb(self, tree->GetSelection(), 0);
        tree->SetSelection(std::atoi(value), false);
        if (cb)
            cb(self, tree->GetSelection(), 1);
    } else if (Prefix(name, "DELNODE", &id)) {
        static const struct {
            const char* name;
            int mode;
        } kModes[] = {{"SELECTED", 1}, {"CHILDREN", 0}, {"MARKED", 2}, {"ALL", 3}};
        for (const auto& m : kModes)
            if (value && std::strcmp(value, m.name) == 0)
                ReleasingGone(self, tree, [&] { tree->DeleteNodes(id, m.mode); });
    } else if (Prefix(name, "STATE", &id)) {
        if (value && std::strcmp(value, "EXPANDED") == 0)
            tree->SetExpanded(id, 1);
        else if (value && std::strcmp(value, "COLLAPSED") == 0)
            tree->SetExpanded(id, 0);
    } else if (Prefix(name, "COLOR", &id)) {
        const IupkrColor c = iupkrStringToColor(value);
        const float cf[4] = {c.r, c.g, c.b, c.a};
        tree->SetNodeColor(id, cf);
    } else if (std::strcmp(name, "ADDEXPANDED") == 0) {
        const int b = iupkrStringToBool(value);
        if (b >= 0)
            tree->m_newexpanded = b == 1;
    } else if (std::strcmp(name, "IMAGELEAF") == 0) {
        tree->SetLeafImage(value ? value : "");
    } else if (std::strcmp(name, "SETTOP") == 0) {
        if (value)
            tree->SetTopNode(std::atoi(value));
    } else if (std::strcmp(name, "IMAGEBRANCHCOLLAPSED") == 0) {
        tree->SetBranchCollapsedImage(value ? value : "");
    } else if (std::strcmp(name, "IMAGEBRANCHEXPANDED") == 0) {
        tree->SetBranchExpandedImage(value ? value : "");
    } else if (Prefix(name, "IMAGEEXPANDED", &id)) {
        if (name[13]) {
            tree->SetNodeImageExpanded(id, value ? value : "");
            iupSetEnv(self, name, nullptr);
        }
    } else if (Prefix(name, "IMAGE", &id)) {
        if (name[5]) {
            tree->SetNodeImage(id, value ? value : "");
            iupSetEnv(self, name, nullptr);
        }
    } else {
        iupCpiDefaultSetAttr(self, name, value);
    }
}

char* Number(char* buffer, size_t size, int n)
{
    std::snprintf(buffer, size, "%d", n);
    return buffer;
}

char* treeGetAttr(Ihandle* self, const char* name)
{
    if (!self || !name)
        return nullptr;
    ZRTree* tree = Tree(self);
    if (!tree)
        return iupCpiDefaultGetAttr(self, name);
    static char value[16], depth[16], parent[16], color[64];
    int id = -1;
    if (std::strcmp(name, "VALUE") == 0)
        return Number(value, sizeof value, tree->GetSelection());
    if (Prefix(name, "NAME", &id))
        return const_cast<char*>(tree->GetNodeTitle(id));
    if (Prefix(name, "KIND", &id)) {
        const int leaf = tree->IsLeaf(id);
        return leaf < 0 ? nullptr : const_cast<char*>(leaf ? "LEAF" : "BRANCH");
    }
    if (Prefix(name, "DEPTH", &id))
        return Number(depth, sizeof depth, tree->GetNodeDepth(id));
    if (Prefix(name, "STATE", &id)) {
        const int e = tree->IsLeaf(id) == 0 ? tree->IsExpanded(id) : -1;
        return e < 0 ? nullptr : const_cast<char*>(e ? "EXPANDED" : "COLLAPSED");
    }
    if (Prefix(name, "PARENT", &id))
        return Number(parent, sizeof parent, tree->GetParent(id));
    if (Prefix(name, "COLOR", &id)) {
        if (tree->IsLeaf(id) < 0) {
            std::snprintf(color, sizeof color, "0 0 0 0");
            return color;
        }
        const gcolor c = tree->GetNodeColor(id);
        float in[4] = {c.r, c.g, c.b, c.a}, out[4];
        LinearToSRGB(in, out);
        std::snprintf(color, sizeof color, "%d %d %d %d", int(out[0] * 255), int(out[1] * 255), int(out[2] * 255),
                      int(out[3] * 255));
        return color;
    }
    if (std::strcmp(name, "ADDEXPANDED") == 0)
        return const_cast<char*>(tree->m_newexpanded ? "YES" : "NO");
    return iupCpiDefaultGetAttr(self, name);
}

char* Compose(char* buffer, size_t size, const char* name, int id)
{
    std::snprintf(buffer, size, "%s%d", name ? name : "", id);
    return buffer;
}

}  // namespace

void iupkrSetTreeUserDataRelease(IupkrTreeUserDataRelease release) { s_release = release; }

Ihandle* IupTree() { return IupCreate("tree"); }

void IupTreeSetAttribute(Ihandle* self, const char* name, int id, const char* value)
{
    char n[128];
    IupSetAttribute(self, Compose(n, sizeof n, name, id), value);
}

void IupTreeStoreAttribute(Ihandle* self, const char* name, int id, const char* value)
{
    char n[128];
    IupStoreAttribute(self, Compose(n, sizeof n, name, id), value);
}

void IupTreeSetfAttribute(Ihandle* self, const char* name, int id, const char* format, ...)
{
    static char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    char n[128];
    IupStoreAttribute(self, Compose(n, sizeof n, name, id), buffer);
}

char* IupTreeGetAttribute(Ihandle* self, const char* name, int id)
{
    char n[128];
    return IupGetAttribute(self, Compose(n, sizeof n, name, id));
}

int IupTreeGetInt(Ihandle* self, const char* name, int id)
{
    char n[128];
    return IupGetInt(self, Compose(n, sizeof n, name, id));
}

float IupTreeGetFloat(Ihandle* self, const char* name, int id)
{
    char n[128];
    return IupGetFloat(self, Compose(n, sizeof n, name, id));
}

int IupTreeSetUserId(Ihandle* self, int id, void* userdata)
{
    if (ZRTree* tree = Tree(self))
        tree->SetNodeUserData(id, userdata);
    return 1;
}

void* IupTreeGetUserId(Ihandle* self, int id)
{
    ZRTree* tree = Tree(self);
    return tree ? tree->GetNodeUserData(id) : nullptr;
}

int IupTreeGetId(Ihandle* self, void* userdata)
{
    ZRTree* tree = Tree(self);
    if (!tree)
        return -1;
    for (int i = 0; i < tree->GetNodeCount(); ++i)
        if (tree->GetNodeUserData(i) == userdata)
            return i;
    return -1;
}

void IupTreeOpen()
{
    Iclass* ic = iupCpiCreateClass("tree", nullptr);
    if (!ic)
        return;
    iupCpiSetClassMethods(ic, {treeSetNaturalSize, iupCpiCurrentSizeExpand, treeSetPosition, treeCreate,
                               treeDestroy, treeGetAttr, treeSetAttr, treeMap});
}
