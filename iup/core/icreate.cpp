// Constructors of the built-in kinds and creation by class name.
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "iup/core/iup.h"
#include "zr/kernel/zrmalloc.h"

namespace {

// The kind pointer is stored as it is, with no copy, because other code such as the layout
// compares types with == on the pointer. So kind has to be one of the shared kind constants; an
// equal text at another address would not match. Null comes back when no element could be made.
Ihandle* Make(const char* kind)
{
    Ihandle* self = iupElementCreate(nullptr);
    if (self)
        self->type = kind;
    return self;
}

// A null value leaves the attribute unset, so a later read can still fall through to a class
// default. The value is stored as a copy, so the caller's text may be temporary.
void StoreIf(Ihandle* self, const char* name, const char* value)
{
    if (value)
        IupStoreAttribute(self, name, value);
}

Ihandle* WithTitleAction(const char* kind, const char* title, const char* action)
{
    Ihandle* self = Make(kind);
    if (!self)
        return nullptr;
    StoreIf(self, "TITLE", title);
    StoreIf(self, "ACTION", action);
    return self;
}

// ACTION is copied, but the alignment is set by pointer, so it must be a text that outlives the
// element. The callers here pass literals or null.
Ihandle* WithAction(const char* kind, const char* action, const char* alignment)
{
    Ihandle* self = Make(kind);
    if (!self)
        return nullptr;
    StoreIf(self, "ACTION", action);
    if (alignment)
        IupSetAttribute(self, "ALIGNMENT", alignment);
    return self;
}

// The child is linked by hand, without the test for an existing parent that BoxOf gets from
// iupTreeAppend, so pass one that is not in a tree yet. A null child gives an empty container.
Ihandle* AroundChild(const char* kind, Ihandle* child)
{
    Ihandle* self = Make(kind);
    if (!self)
        return nullptr;
    if (child) {
        self->firstchild = child;
        child->parent = self;
    }
    return self;
}

// The array must end with a null pointer; a null array gives an empty box. Children are appended
// in array order, which is the order the layout walks them in.
Ihandle* BoxOf(const char* kind, Ihandle** children, const char* alignment)
{
    Ihandle* self = Make(kind);
    if (!self)
        return nullptr;
    if (children)
        for (Ihandle** c = children; *c; ++c)
            iupTreeAppend(self, *c);  // a child with a parent is skipped
    if (alignment)
        IupSetAttribute(self, "ALIGNMENT", alignment);
    return self;
}

// The caller's argument list must end with a null Ihandle*. The arguments (a, b, null) give {a, b,
// null}, and a null first gives just the terminator without touching args. After the return the
// caller may do nothing with args but va_end it.
std::vector<Ihandle*> Collect(Ihandle* first, va_list args)
{
    std::vector<Ihandle*> children;
    for (Ihandle* c = first; c; c = va_arg(args, Ihandle*))
        children.push_back(c);
    // BoxOf stops at this null, so the vector can be passed on as a plain array.
    children.push_back(nullptr);
    return children;
}

}  // namespace

Ihandle* IupButton(const char* title, const char* action) { return WithTitleAction(BUTTON_, title, action); }

Ihandle* IupCanvas(const char* action) { return WithAction(CANVAS_, action, nullptr); }

Ihandle* IupDialog(Ihandle* child)
{
    Ihandle* self = AroundChild(DIALOG_, child);
    iupDlgListAdd(self);
    return self;
}

Ihandle* IupFill() { return Make(FILL_); }

Ihandle* IupFrame(Ihandle* child) { return AroundChild(FRAME_, child); }

Ihandle* IupUser() { return Make(USER_); }

// The variadic form only gathers its arguments and calls the array form, so both build a box the
// same way. The vector lives until that call returns, which keeps data() valid while the children
// are appended.
#define BOX_CONSTRUCTORS(fn, fnv, kind, alignment)                  \
    Ihandle* fnv(Ihandle** children) { return BoxOf(kind, children, alignment); } \
    Ihandle* fn(Ihandle* first, ...)                                \
    {                                                               \
        va_list args;                                               \
        va_start(args, first);                                      \
        std::vector<Ihandle*> children = Collect(first, args);      \
        va_end(args);                                               \
        return fnv(children.data());                                \
    }
// PlaceBox has no test for ATOP in an hbox or ALEFT in a vbox: both end in its default mode, the
// start edge. NE puts the children of a zbox in the top right corner. A menu gets no alignment.
BOX_CONSTRUCTORS(IupHbox, IupHboxv, HBOX_, "ATOP")
BOX_CONSTRUCTORS(IupVbox, IupVboxv, VBOX_, "ALEFT")
BOX_CONSTRUCTORS(IupZbox, IupZboxv, ZBOX_, "NE")
BOX_CONSTRUCTORS(IupMenu, IupMenuv, MENU_, nullptr)
#undef BOX_CONSTRUCTORS

Ihandle* IupItem(const char* title, const char* action) { return WithTitleAction(ITEM_, title, action); }

Ihandle* IupSubmenu(const char* title, Ihandle* menu)
{
    Ihandle* self = AroundChild(SUBMENU_, menu);
    if (self)
        StoreIf(self, "TITLE", title);
    return self;
}

Ihandle* IupSeparator() { return Make(SEPARATOR_); }

Ihandle* IupLabel(const char* title)
{
    Ihandle* self = Make(LABEL_);
    if (!self)
        return nullptr;
    StoreIf(self, "TITLE", title);
    IupSetAttribute(self, "ALIGNMENT", "ALEFT");
    return self;
}

Ihandle* IupList(const char* action) { return WithAction(LIST_, action, nullptr); }

Ihandle* IupText(const char* action) { return WithAction(TEXT_, action, "ALEFT"); }

Ihandle* IupMultiLine(const char* action) { return WithAction(MULTILINE_, action, "ALEFT"); }

Ihandle* IupToggle(const char* title, const char* action) { return WithTitleAction(TOGGLE_, title, action); }

Ihandle* IupRadio(Ihandle* child) { return AroundChild(RADIO_, child); }

// The table pointer is kept without a copy, so the table has to stay valid for as long as the
// element is used.
Ihandle* IupKeyAction(void* keyTable)
{
    Ihandle* self = Make(KEYACTION_);
    if (self)
        self->data = keyTable;
    return self;
}

// The attribute names are themselves colour texts, and IupGetRGB reads the parts back by the same
// three names. IupColor(10, 20, 30) stores "10" under "255 0 0", "20" under "0 255 0" and "30"
// under "0 0 255". No range is checked.
Ihandle* IupColor(unsigned red, unsigned green, unsigned blue)
{
    Ihandle* self = Make(COLOR_);
    if (!self)
        return nullptr;
    IupSetfAttribute(self, "255 0 0", "%u", red);
    IupSetfAttribute(self, "0 255 0", "%u", green);
    IupSetfAttribute(self, "0 0 255", "%u", blue);
    return self;
}

// The pixels are copied at one byte each, so the caller keeps its own array, which must hold width
// * height bytes. A null array gives a buffer of zeros.
Ihandle* IupImage(unsigned width, unsigned height, const unsigned char* pixels)
{
    Ihandle* self = Make(IMAGE_);
    if (!self)
        return nullptr;
    IupSetfAttribute(self, "WIDTH", "%u", width);
    IupSetfAttribute(self, "HEIGHT", "%u", height);
    self->imagewidth = width;
    self->imageheight = height;
    // The product in full width: a size that does not fit makes no buffer.
    const uint64_t size = uint64_t(width) * uint64_t(height);
    // A 16 by 8 image takes 128 bytes. With a zero side, an oversized product or a failed malloc
    // the element is still returned with its dimensions, but this function gives it no buffer and
    // no datasize.
    if (size && size <= SIZE_MAX / 2) {
        self->data = std::malloc(size_t(size));
        if (self->data) {
            self->datasize = size_t(size);
            if (pixels)
                std::memcpy(self->data, pixels, size_t(size));
            else
                std::memset(self->data, 0, size_t(size));
        }
    }
    return self;
}

// ---- Creation by name ----

Ihandle* IupCreate(const char* name) { return IupCreatev(name, nullptr); }

// The name is lower-cased and compared with the built-in kinds first, then looked up among the
// classes, so a class that shares a built-in name is not reached from here. Only the containers
// and the classes receive params; the other kinds are made with null texts.
Ihandle* IupCreatev(const char* name, void** params)
{
    if (!name)
        _ZRassert("name", "iup/icreate", __LINE__);
    const size_t size = std::strlen(name);
    // The longest name that passes this test has 28 characters, which with the terminator takes 29
    // of the 32 bytes in lower.
    if (size >= 29)
        _ZRassert("size < 30 && size > 0", "iup/icreate", __LINE__);
    char lower[32];
    // The loop runs to i == size so that the terminator is copied too; strcmp below needs it.
    for (size_t i = 0; i <= size; ++i) {
        const char c = name[i];
        lower[i] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    auto is = [&](const char* kind) { return std::strcmp(lower, kind) == 0; };
    // A container of one child takes the first entry and ignores the rest.
    auto child0 = [&]() { return params ? static_cast<Ihandle*>(params[0]) : nullptr; };
    // The box constructors walk this same array up to its null entry, so params must be
    // null-terminated when it is given.
    auto children = [&]() { return reinterpret_cast<Ihandle**>(params); };

    if (is(BUTTON_))
        return IupButton(nullptr, nullptr);
    if (is(TOGGLE_))
        return IupToggle(nullptr, nullptr);
    if (is(ITEM_))
        return IupItem(nullptr, nullptr);
    if (is(CANVAS_))
        return IupCanvas(nullptr);
    if (is(LIST_))
        return IupList(nullptr);
    if (is(LABEL_))
        return IupLabel(nullptr);
    if (is(TEXT_))
        return IupText(nullptr);
    if (is(MULTILINE_))
        return IupMultiLine(nullptr);
    if (is(DIALOG_))
        return IupDialog(child0());
    if (is(FRAME_))
        return IupFrame(child0());
    if (is(RADIO_))
        return IupRadio(child0());
    if (is(SUBMENU_))
        return IupSubmenu(nullptr, child0());
    if (is(HBOX_))
        return IupHboxv(children());
    if (is(VBOX_))
        return IupVboxv(children());
    if (is(ZBOX_))
        return IupZboxv(children());
    if (is(MENU_))
        return IupMenuv(children());
    if (is(FILL_))
        return IupFill();
    if (is(SEPARATOR_))
        return IupSeparator();
    if (is(USER_))
        return IupUser();
    return iupCpiCreate(iupCpiGetClass(lower), params);
}

// The arguments must end with a null pointer. They are gathered into an array because IupCreatev
// takes one: (name, a, b, null) gives a count of 2 and an array of three entries, {a, b, null}.
Ihandle* IupCreatep(const char* name, void* first, ...)
{
    if (!first)
        return IupCreatev(name, nullptr);
    va_list args;
    va_start(args, first);
    size_t count = 1;
    {
        // Counting uses up a va_list, so it is done on a copy and args is still at its start for
        // the filling loop.
        va_list copy;
        va_copy(copy, args);
        while (va_arg(copy, void*))
            ++count;
        va_end(copy);
    }
    auto** params = static_cast<void**>(std::malloc((count + 1) * sizeof(void*)));
    if (!params)
        _ZRassert("params != NULL", "iup/icreate", __LINE__);
    params[0] = first;
    for (size_t i = 1; i < count; ++i)
        params[i] = va_arg(args, void*);
    params[count] = nullptr;
    va_end(args);
    Ihandle* self = IupCreatev(name, params);
    // The array is gone after this, so a constructor may keep the entries but not the params
    // pointer itself.
    std::free(params);
    return self;
}
