// Fuzzes the attribute text: any text is parsed into an element; its listing, parsed into a
// second element, must give the same table whenever the names and values can be written
// back unquoted (no blanks, commas, equals signs or quotes in a name, no quote in a value).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "iup_core_fuzz.h"

namespace {

std::map<std::string, std::string> TableOf(Ihandle* e)
{
    std::map<std::string, std::string> t;
    for (const void* k = iupTableFirst(e->env); k; k = iupTableNext(e->env))
        t[static_cast<const char*>(k)] = static_cast<const char*>(iupTableGetCurr(e->env));
    return t;
}

bool Writable(const std::map<std::string, std::string>& t)
{
    for (const auto& [k, v] : t) {
        if (k.empty() || v.find('"') != std::string::npos)
            return false;
        for (unsigned char c : k)
            if (c < 33 || c == ',' || c == '=' || c == '"')
                return false;
        if (static_cast<unsigned char>(k[0]) >= 128)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    OpenIupCoreOnce();
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();  // up to the first zero byte, as a C caller passes it
    Ihandle* e = IupUser();
    IupSetAttributes(e, text.c_str());
    const auto table = TableOf(e);
    for (const auto& [k, v] : table)
        if (k.size() > 255 || v.size() > 255)
            abort();  // a token keeps at most 255 bytes
    const char* listed = IupGetAttributes(e);
    if (!listed || std::strlen(listed) >= 10240)
        abort();
    const std::string copyText = listed;
    if (Writable(table) && copyText.size() < 10000) {
        Ihandle* copy = IupUser();
        IupSetAttributes(copy, copyText.c_str());
        if (TableOf(copy) != table)
            abort();
        IupDestroy(copy);
    }
    IupDestroy(e);
    return 0;
}
