// Each line of the input is an input name and, as "bind" lines, a binding file: a name that
// resolves must print as a name resolving to the same code; the file, loaded and saved, must
// give a file that loads to the same bindings and pending lines and saves byte for byte the
// same again.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "input/inputmanager.h"
#include "zr/console/command.h"
#include "zr/kernel/zrlog.h"

namespace {

class QuietLog : public GameLog {
public:
    void Write(const char*) override {}
};

std::string Slurp(const char* path)
{
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string LoadAndSave(const std::string& in, const char* out, std::string* pending)
{
    g_commandProcessor = new CommandProcessor;
    new CommandFunc("alias", &CommandProcessor::AliasCommandFunc, nullptr);
    auto* input = new InputManager();
    input->Init();
    {
        std::ofstream f("fuzz_binds.cfg");
        f << in;
    }
    input->LoadBinds("fuzz_binds.cfg");
    for (const PendingBind& p : input->PendingBinds()) *pending += std::to_string(p.code) + "=" + p.text + "\n";
    input->SaveBinds(out);
    delete input;
    delete g_commandProcessor;
    return Slurp(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    static bool inFolder = false;
    if (!inFolder) {
        static char dir[] = "/tmp/kr_fuzz_input_XXXXXX";
        if (!mkdtemp(dir) || chdir(dir) != 0) std::abort();
        inFolder = true;
        // The run's scratch folder goes with the run.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        });
    }
    SetGameLog(&quiet);
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.substr(0, text.find('\0'));

    std::istringstream lines(text);
    std::string line, file;
    while (std::getline(lines, line)) {
        const uint32_t code = InputManager::GetInputCodeByName(line.c_str());
        if (code && (code >> 28) != 1) {
            const std::string name = InputManager::GetNameForInputCode(code);
            if (InputManager::GetInputCodeByName(name.c_str()) != code) std::abort();
        }
        file += "bind " + line + "\n";
    }

    std::string pending1, pending2, pending3;
    const std::string saved1 = LoadAndSave(file, "fuzz_out1.cfg", &pending1);
    const std::string saved2 = LoadAndSave(saved1, "fuzz_out2.cfg", &pending2);
    const std::string saved3 = LoadAndSave(saved2, "fuzz_out3.cfg", &pending3);
    if (pending2 != pending3 || saved1 != saved2 || saved2 != saved3) std::abort();
    (void)pending1;
    std::remove("config.ini");
    return 0;
}
