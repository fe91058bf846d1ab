// Parses arbitrary bytes as an effect definition file, then walks what was stored and
// exercises the run-time additions on it.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zr/archive/media.h"
#include "zr/fx/fxinfo.h"
#include "zr/kernel/zrlog.h"
#include "zr/kernel/zrmalloc.h"

namespace {
class QuietLog : public GameLog {
public:
    void Write(const char*) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog log;
    // The comma expression runs on the first input only and installs the log and the message table
    // before anything is parsed.
    static bool once = (SetGameLog(&log), SetLogMessageTable(g_LogMessages, kLogMessageCount), true);
    (void)once;

    void* copy = ZRmalloc(size ? size : 1);
    if (size)
        std::memcpy(copy, data, size);
    MediaFile* file = MediaOpenMemory(copy, size);
    FXInfoDatabase db;
    // The result is not acted on: whatever a failed parse leaves in the database is walked and
    // extended like a complete one.
    const int ok = db.Parse(file);
    MediaClose(file);

    size_t total = 0;
    // strlen reads each value up to its NUL, so a value stored without one shows up under the
    // sanitizers.
    for (const auto& e : db.GetItems())
        for (const auto& p : e.second->GetParams())
            total += std::strlen(p.second->value);
    for (const auto& e : db.GetLists()) {
        FXInfoList* list = e.second;
        for (int i = 0; i < list->GetRowCount(); ++i)
            for (int j = 0; j < list->GetRow(i)->GetCount(); ++j)
                total += std::strlen(list->GetRow(i)->GetString(j));
        // The name is already a key of the container being walked, so the loop relies on this call
        // leaving its iterators valid. The rows are read before the addition.
        db.AddDefinition("InfoList", e.first, nullptr, "a b c");
    }
    for (const auto& e : db.GetEffects()) {
        FXInfoEffect* effect = e.second;
        for (int i = 0; i < effect->GetItemCount(); ++i)
            total += effect->GetItem(i)->GetParams().size();
        db.AddDefinition("Effect", e.first, "Key", "Value");
    }
    (void)ok;
    (void)total;
    // Clearing here means the destructor then runs on a database that has already been emptied.
    db.Clear();
    return 0;
}
