// Runs arbitrary text as a command line and checks that every name and text the saved-line
// writer accepts splits back into exactly the same single command.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zr/console/command.h"
#include "zr/console/savedline.h"
#include "zr/kernel/zrlog.h"

namespace {

class QuietLog : public GameLog {
public:
    void Write(const char*) override {}
};

void Nothing(const CommandWords&, void*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QuietLog quiet;
    SetGameLog(&quiet);
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.substr(0, text.find('\0'));

    // The processor, with aliases that may run each other.
    g_commandProcessor = new CommandProcessor;
    new CommandFunc("alias", &CommandProcessor::AliasCommandFunc, nullptr);
    new CommandFunc("set", &Nothing, nullptr);
    g_commandProcessor->ProcessCommand(text.c_str());
    g_commandProcessor->ProcessCommand(text.c_str());
    for (BaseEvent* e = GetFirstEvent(); e; e = e->next) {
        if (e->kind == kEventAlias) e->Execute(kCommandPressState, {});
    }
    delete g_commandProcessor;

    // Name and text split at the first '=', written and read back.
    size_t eq = text.find('=');
    std::string name = eq == std::string::npos ? text : text.substr(0, eq);
    std::string value = eq == std::string::npos ? "" : text.substr(eq + 1);
    std::string line;
    if (FormatSavedCommand(line, "alias", name.c_str(), value.c_str())) {
        if (line.size() > static_cast<size_t>(kCommandLineMax) + 1) abort();
        if (line.find_first_of("\r\n") != line.size() - 1) abort();
        std::vector<ParsedCommand> commands = SplitCommandLine(line.c_str());
        if (commands.size() != 1 || commands[0].name != "alias") abort();
        if (commands[0].words != CommandWords{name, value}) abort();
    }
    SetGameLog(nullptr);
    return 0;
}
