// Shared pieces of the widget tests' fixtures: an owner that logs the commands it is sent, a
// parent that keeps the keys that reach it, and a fixture base that makes the sample content, a
// capture supervisor and the dialog lists, and takes them down again.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zr/zriface/afont.h"
#include "zr/zriface/cmdtarget.h"
#include "zr/zriface/dialoglists.h"
#include "zr/zriface/tests/widgettest.h"
#include "zr/zriface/zrwnd.h"

// Logs the commands it keeps as "code/value", separated by spaces.
class CommandLog : public CmdTarget {
public:
    int OnCommand(uint64_t, int code, intptr_t value, float, float) override
    {
        if (Keep(code))
            log += (log.empty() ? "" : " ") + Entry(code, value);
        return 0;
    }
    void OnChar(unsigned char, unsigned) override {}
    int OnKey(int, int, unsigned) override { return 0; }
    int OnMouseMove(unsigned, float, float) override { return 0; }
    int OnMouseButton(unsigned, unsigned, float, float) override { return 0; }
    void OnLoseFocus() override {}
    // The log so far, which starts again empty.
    std::string Take()
    {
        std::string s = log;
        log.clear();
        return s;
    }
    std::string log;

protected:
    virtual bool Keep(int) { return true; }
    virtual std::string Entry(int code, intptr_t value) const
    {
        return std::to_string(code) + "/" + std::to_string(value);
    }
};

// Every command but the focus note (173).
class FocuslessLog : public CommandLog {
protected:
    bool Keep(int code) override { return code != 173; }
};

// Only the selection notes (145 and 146).
class SelectionLog : public CommandLog {
protected:
    bool Keep(int code) override { return code == 145 || code == 146; }
};

// A parent window that takes every key and keeps those pressed.
class KeyParent : public ZRWnd {
public:
    KeyParent() : ZRWnd(nullptr, nullptr) {}
    int OnKey(int key, int down, unsigned) override
    {
        if (down)
            keys.push_back(key);
        return 1;
    }
    std::vector<int> keys;
};

// Makes the widgets' sample content (and the named data parts beside it), a capture supervisor
// and the dialog lists before each test, and ends focus, capture, the lists and the default font
// after it. Skips the test where the content cannot be made.
template <class Supervisor = CaptureSupervisor>
class DialogFixture : public ::testing::Test {
protected:
    explicit DialogFixture(std::vector<const char*> parts = {}) : m_parts(std::move(parts)) {}
    void SetUp() override
    {
        bool made = dir.MakeSampleContent();
        for (const char* part : m_parts)
            made = made && dir.RunPart(part);
        if (!made)
            GTEST_SKIP() << "the sample content needs /usr/bin/python3 with PIL";
        sup = std::make_unique<Supervisor>();
        Place();
        InitDialogLists();
    }
    // Places the test's windows, once the supervisor is up and before the dialog lists.
    virtual void Place() {}
    void TearDown() override
    {
        if (CmdTarget::GetFocus())
            CmdTarget::GetFocus()->KillFocus();
        if (CmdTarget::GetCapture())
            CmdTarget::GetCapture()->ReleaseCapture();
        if (sup) {
            FreeDialogLists();
            AFont::ReleaseDefaultFont();
        }
    }
    QuietLog quiet;
    WidgetTempDir dir;
    std::unique_ptr<Supervisor> sup;

private:
    std::vector<const char*> m_parts;
};

// The sample content and a capture supervisor for the font and text tests; the default font
// goes before the supervisor.
class FontFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!dir.MakeSampleContent())
            GTEST_SKIP() << "the sample content needs /usr/bin/python3 with PIL";
        sup = std::make_unique<CaptureSupervisor>();
        ASSERT_NE(sup->Renderer(), nullptr);
    }
    void TearDown() override
    {
        AFont::ReleaseDefaultFont();
        sup.reset();
    }
    QuietLog quiet;
    WidgetTempDir dir;
    std::unique_ptr<CaptureSupervisor> sup;
};
