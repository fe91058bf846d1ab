// Control classes: the registry, the twelve method slots and their dispatchers.
#include <cstdlib>
#include <cstring>
#include <utility>

#include "iup/core/iup.h"
#include "iup/core/iupdrv.h"
#include "zr/kernel/zrmalloc.h"

// Keeps a registry of control classes by name and routes the operations on an element to the
// methods of its class. A class starts with default methods in its slots, and a control then
// overrides single slots by method name. The dispatchers at the end look at the element's iclass:
// without one they fall back to general handling or do nothing, with one they call the slot if it
// is filled. The registry must be set up by iupCpiInit before classes can be created or found.
#define CPI_ASSERT(cond, text) ((cond) ? (void)0 : _ZRassert(text, "iup/icpi", __LINE__))

namespace {

Itable* s_classes = nullptr;

// The slots in their order; the member pointers are reinterpreted by their true types.
Imethod* SlotOf(Iclass* ic, const char* method)
{
    // Names and slots are matched by index, so both arrays must keep the same order and length:
    // "GETSIZE" is entry 2 here and &ic->GetSize is entry 2 below.
    static const char* const kNames[12] = {
        "SETNATURALSIZE", "SETCURRENTSIZE", "GETSIZE", "SETPOSITION", "CREATE", "DESTROY",
        "MAP", "UNMAP", "SETATTR", "GETATTR", "GETDEFAULTATTR", "POPUP",
    };
    Imethod* slots[12] = {
        reinterpret_cast<Imethod*>(&ic->SetNaturalSize), reinterpret_cast<Imethod*>(&ic->SetCurrentSize),
        reinterpret_cast<Imethod*>(&ic->GetSize),        reinterpret_cast<Imethod*>(&ic->SetPosition),
        reinterpret_cast<Imethod*>(&ic->Create),         reinterpret_cast<Imethod*>(&ic->Destroy),
        reinterpret_cast<Imethod*>(&ic->Map),            reinterpret_cast<Imethod*>(&ic->Unmap),
        reinterpret_cast<Imethod*>(&ic->SetAttr),        reinterpret_cast<Imethod*>(&ic->GetAttr),
        reinterpret_cast<Imethod*>(&ic->GetDefaultAttr), reinterpret_cast<Imethod*>(&ic->Popup),
    };
    // The match is exact and case-sensitive; "map" finds no slot.
    for (int i = 0; i < 12; ++i)
        if (std::strcmp(kNames[i], method) == 0)
            return slots[i];
    return nullptr;
}

// The format string is not freed, because the class only borrows the caller's pointer.
void FreeClass(Iclass* ic)
{
    std::free(ic->name);
    std::free(ic);
}

}  // namespace

void iupCpiInit()
{
    if (!s_classes)
        s_classes = iupTableCreateDefault(IUPTABLE_STRINGINDEXED);
}

void iupCpiFinish()
{
    if (!s_classes)
        return;
    // The classes are reached through the table, so they are freed before the table itself goes.
    for (const void* key = iupTableFirst(s_classes); key; key = iupTableNext(s_classes))
        FreeClass(static_cast<Iclass*>(iupTableGetCurr(s_classes)));
    iupTableDestroy(s_classes);
    // With the pointer cleared, lookups answer null and a later iupCpiInit builds a new registry.
    s_classes = nullptr;
}

Iclass* iupCpiCreateClass(const char* name, const char* format)
{
    CPI_ASSERT(name != nullptr, "name != NULL");
    // A name can be registered once; a duplicate, or a call before iupCpiInit, yields null and
    // leaves the existing class untouched.
    if (!s_classes || iupTableGet(s_classes, name))
        return nullptr;
    auto* ic = static_cast<Iclass*>(std::calloc(1, sizeof(Iclass)));
    if (!ic)
        return nullptr;
    // The name is copied and owned by the class, while format is stored as passed and must outlive
    // it.
    ic->name = strdup(name);
    if (!ic->name) {
        std::free(ic);
        return nullptr;
    }
    ic->format = format;
    ic->SetNaturalSize = iupCpiDefaultSetNaturalSize;
    ic->SetCurrentSize = iupCpiDefaultSetCurrentSize;
    ic->GetSize = iupCpiDefaultGetSize;
    ic->SetPosition = iupCpiDefaultSetPosition;
    ic->Create = iupCpiDefaultCreate;
    ic->Destroy = iupCpiDefaultDestroy;
    ic->Map = iupCpiDefaultMap;
    ic->Unmap = iupCpiDefaultUnmap;
    ic->SetAttr = iupCpiDefaultSetAttr;
    ic->GetAttr = iupCpiDefaultGetAttr;
    ic->GetDefaultAttr = iupCpiDefaultGetDefaultAttr;
    // No default exists for popups, so iupCpiPopup answers 0 until a class sets this slot.
    ic->Popup = nullptr;
    iupTableSet(s_classes, name, ic, IUP_POINTER);
    iupLexRegisterClass(name, ic);
    return ic;
}

// Returns 0 when the slot was set and 1 for an unknown method name. The function must really have
// the slot's type, since it is later called through that type. A null func empties the slot, which
// the dispatchers tolerate.
int iupCpiSetClassMethod(Iclass* ic, const char* method, Imethod func)
{
    CPI_ASSERT(ic != nullptr, "iupCpiclass != NULL");
    CPI_ASSERT(method != nullptr, "method != NULL");
    Imethod* slot = SlotOf(ic, method);
    if (!slot)
        return 1;
    *slot = func;
    return 0;
}

void iupCpiSetClassMethods(Iclass* ic, const IclassMethods& m)
{
    // GETSIZE, UNMAP, GETDEFAULTATTR and POPUP have no row here and need iupCpiSetClassMethod.
    const std::pair<const char*, Imethod> rows[] = {
        {"SETNATURALSIZE", reinterpret_cast<Imethod>(m.naturalSize)},
        {"SETCURRENTSIZE", reinterpret_cast<Imethod>(m.currentSize)},
        {"SETPOSITION", reinterpret_cast<Imethod>(m.position)},
        {"CREATE", reinterpret_cast<Imethod>(m.create)},
        {"DESTROY", reinterpret_cast<Imethod>(m.destroy)},
        {"GETATTR", reinterpret_cast<Imethod>(m.getAttr)},
        {"SETATTR", reinterpret_cast<Imethod>(m.setAttr)},
        {"MAP", reinterpret_cast<Imethod>(m.map)},
    };
    // A null entry keeps what the slot already holds, normally the default.
    for (const auto& [method, func] : rows)
        if (func)
            iupCpiSetClassMethod(ic, method, func);
}

// Takes the offered size whatever the expand flags say, unlike iupCpiDefaultSetCurrentSize.
int iupCpiCurrentSizeExpand(Ihandle* self, int w, int h)
{
    iupSetCurrentWidth(self, w);
    iupSetCurrentHeight(self, h);
    return int(self->expand);
}

Imethod iupCpiGetClassMethod(Iclass* ic, const char* method)
{
    CPI_ASSERT(ic != nullptr, "ic != NULL");
    CPI_ASSERT(method != nullptr, "method != NULL");
    Imethod* slot = SlotOf(ic, method);
    // Null means either an unknown name or an empty slot.
    return slot ? *slot : nullptr;
}

Iclass* iupCpiGetClass(const char* name)
{
    if (!s_classes || !name)
        return nullptr;
    return static_cast<Iclass*>(iupTableGet(s_classes, name));
}

const char* iupCpiGetClassName(Iclass* ic) { return ic ? ic->name : nullptr; }

const char* iupCpiGetClassFormat(Iclass* ic) { return ic ? ic->format : nullptr; }

void iupCpiDestroyClass(Iclass* ic)
{
    CPI_ASSERT(ic != nullptr, "a");
    // The pointer comparison keeps another class registered under the same name in place. Removal
    // comes before FreeClass because the name serves as the key.
    if (s_classes && iupTableGet(s_classes, ic->name) == ic)
        iupTableRemove(s_classes, ic->name);
    FreeClass(ic);
}

// ---- Defaults ----

int iupCpiDefaultSetNaturalSize(Ihandle* self)
{
    // Asking through the slot lets a class that overrides only GETSIZE get its natural size from
    // there.
    if (self->iclass && self->iclass->GetSize)
        self->iclass->GetSize(self, &self->naturalwidth, &self->naturalheight);
    return int(self->expand);
}

int iupCpiDefaultSetCurrentSize(Ihandle* self, int w, int h)
{
    // Each axis is decided separately: natural 80 x 20, offered 200 x 50 with only
    // IUP_EXPAND_WIDTH set, gives 200 x 20.
    self->currentwidth = (self->expand & (IUP_EXPAND_HFREE | IUP_EXPAND_WIDTH)) ? w : self->naturalwidth;
    self->currentheight = (self->expand & (IUP_EXPAND_HEIGHT | IUP_EXPAND_VFREE)) ? h : self->naturalheight;
    return int(self->expand);
}

int iupCpiDefaultGetSize(Ihandle* self, int* w, int* h) { return iupdrvCanvasNaturalSize(self, w, h); }

void iupCpiDefaultSetPosition(Ihandle* self, int x, int y)
{
    self->posx = x;
    self->posy = y;
}

Ihandle* iupCpiDefaultCreate(Iclass*, void**) { return IupCanvas(""); }

void iupCpiDefaultDestroy(Ihandle*) {}

int iupCpiDefaultMap(Ihandle* self, Ihandle*) { return iupdrvCreateObjects(self); }

void iupCpiDefaultUnmap(Ihandle*) {}

void iupCpiDefaultSetAttr(Ihandle* self, const char* name, const char* value)
{
    iupdrvSetAttribute(self, name, value);
}

char* iupCpiDefaultGetAttr(Ihandle* self, const char* name) { return iupdrvGetAttribute(self, name); }

char* iupCpiDefaultGetDefaultAttr(Ihandle* self, const char* name)
{
    return iupdrvGetDefaultAttribute(self, name);
}

// ---- Dispatchers ----

int iupCpiSetNaturalSize(Ihandle* self)
{
    if (!self->iclass)
        return iupSetNaturalSize(self);
    // An empty slot answers 0 and does not fall back to the classless path.
    return self->iclass->SetNaturalSize ? self->iclass->SetNaturalSize(self) : 0;
}

int iupCpiSetCurrentSize(Ihandle* self, int w, int h)
{
    if (!self->iclass) {
        iupSetCurrentSize(self, w, h);
        return 0;
    }
    return self->iclass->SetCurrentSize ? self->iclass->SetCurrentSize(self, w, h) : 0;
}

void iupCpiSetPosition(Ihandle* self, int x, int y)
{
    if (!self->iclass) {
        iupSetPosition(self, x, y);
        return;
    }
    if (self->iclass->SetPosition)
        self->iclass->SetPosition(self, x, y);
}

int iupCpiGetSize(Ihandle* self, int* w, int* h)
{
    if (!self->iclass)
        return iupdrvCanvasNaturalSize(self, w, h);
    // With an empty slot, *w and *h stay unwritten, so callers should initialise them.
    return self->iclass->GetSize ? self->iclass->GetSize(self, w, h) : 0;
}

Ihandle* iupCpiCreate(Iclass* ic, void** params)
{
    if (!ic || !ic->Create)
        return nullptr;
    Ihandle* self = ic->Create(ic, params);
    // The class is attached only after Create returns, so a Create method can't count on iclass
    // being set on its new element.
    if (self)
        self->iclass = ic;
    return self;
}

void iupCpiDestroy(Ihandle* self)
{
    // The Lua side is released first, and for classless elements too, while the class's Destroy
    // has not yet run.
    iuplua_freeobject(self);
    if (self->iclass && self->iclass->Destroy)
        self->iclass->Destroy(self);
}

int iupCpiMap(Ihandle* self, Ihandle* parent)
{
    // A parent that is already set is kept, though the Map method still receives the one passed
    // in.
    if (!self->parent)
        self->parent = parent;
    if (!self->iclass)
        return iupdrvCreateChild(self, parent);
    return self->iclass->Map ? self->iclass->Map(self, parent) : 0;
}

void iupCpiUnmap(Ihandle* self)
{
    if (self->iclass && self->iclass->Unmap)
        self->iclass->Unmap(self);
}

void iupCpiSetAttr(Ihandle* self, const char* name, const char* value)
{
    if (!self->iclass) {
        iupdrvSetAttribute(self, name, value);
        return;
    }
    if (self->iclass->SetAttr)
        self->iclass->SetAttr(self, name, value);
}

char* iupCpiGetAttr(Ihandle* self, const char* name)
{
    if (!self->iclass)
        return iupdrvGetAttribute(self, name);
    return self->iclass->GetAttr ? self->iclass->GetAttr(self, name) : nullptr;
}

char* iupCpiGetDefaultAttr(Ihandle* self, const char* name)
{
    if (!self->iclass)
        return iupdrvGetDefaultAttribute(self, name);
    return self->iclass->GetDefaultAttr ? self->iclass->GetDefaultAttr(self, name) : nullptr;
}

int iupCpiPopup(Ihandle* self, int x, int y)
{
    if (self->iclass && self->iclass->Popup)
        return self->iclass->Popup(self, x, y);
    return 0;
}
