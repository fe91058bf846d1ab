// The clipboard through the window system: the host's 8-bit text leaves as UTF-8 and UTF-8
// arrives as the host's bytes, checked with xclip on the other side.
#include "gl_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

bool HaveXclip() { return system("command -v xclip >/dev/null 2>&1") == 0; }

}  // namespace

class GL4Clipboard : public GL4Test {
protected:
    void SetUp() override
    {
        GL4Test::SetUp();
        if (IsSkipped())
            return;
        if (!HaveXclip())
            GTEST_SKIP() << "xclip is not installed";
        ASSERT_TRUE(Open());
        Pump(50);
    }
    // What another client reads from the clipboard (the window answers while it pumps).
    std::string ReadWithXclip()
    {
        const std::string out = "clip_out.txt";
        remove(out.c_str());
        if (system(("timeout 5 xclip -o -selection clipboard > " + out + " 2>/dev/null &").c_str()) != 0)
            return "";
        std::string text;
        for (int t = 0; t < 3000; t += 50) {
            Pump(50);
            std::ifstream f(out);
            std::stringstream ss;
            ss << f.rdbuf();
            text = ss.str();
            if (!text.empty())
                break;
        }
        Pump(100);
        std::ifstream f(out);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
};

TEST_F(GL4Clipboard, HostTextLeavesAsUTF8)
{
    // "café" with the host's e acute, a curly quote pair, and twelve asterisks.
    const struct {
        std::string host;
        std::string utf8;
    } cases[] = {
        {"caf\x8E", "caf\xC3\xA9"},
        {"\xD2x\xD3", "\xE2\x80\x9Cx\xE2\x80\x9D"},
        {"************", "************"},
    };
    for (const auto& c : cases) {
        drv->SetClipboardText(c.host.c_str(), unsigned(c.host.size()));
        EXPECT_EQ(ReadWithXclip(), c.utf8) << c.host;
    }
    // The text runs to its terminator whatever the length says.
    drv->SetClipboardText("abcdef", 0);
    EXPECT_EQ(ReadWithXclip(), "abcdef");
}

TEST_F(GL4Clipboard, UTF8ArrivesAsHostBytes)
{
    // Another client owns the clipboard for one paste.
    ASSERT_EQ(system("printf 'na\\303\\257ve \\344\\270\\255' | timeout 10 xclip -i -loops 1 -selection clipboard"
                     " >/dev/null 2>&1"),
              0);
    usleep(200000);
    char* text = drv->GetClipboardText();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "na\x95ve ?");
    drv->FreeClipboardText(text);
}
